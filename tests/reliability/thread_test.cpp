// Many handles and one-shot conversions on many threads at once, with and
// without the transliteration plug-in: every result must be the one a
// single-threaded run gives. Built with ThreadSanitizer, this also shows that
// the module shares no mutable data between handles.
#include "module_api.h"
#include "plugin_param.h"
#include "support.h"

#include <gtest/gtest.h>

#include <latch>
#include <memory>
#include <random>
#include <thread>

namespace {

using test::module_api;
using test::OPEN_FAILED;
using test::ucs2;

constexpr int THREADS = 8;
constexpr int ROUNDS = 20;

struct job {
    int flags;
    std::string text;
};

// Text that takes every path a handle can: identical and non-identical
// characters, illegal units, escapes whole and split, a byte-order mark.
std::vector<job> jobs() {
    const std::string mixed = ucs2({0x41, 0x4E00, 0xE9, 0x2460, 0xD800, 0xFEFF, 0x3000, 0x20AC});
    const std::string escapes = ucs2("IL--41xNI--e9IL--8GIL-");
    std::string long_text;
    for (int i = 0; i < 64; ++i) {
        long_text += mixed + escapes;
    }
    return {
        {CONV_ILLEGAL_DISCARD, long_text},
        {CONV_ILLEGAL_SUBST | CONV_NON_ID_TRANSLIT, long_text},
        {CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX, long_text},
        {CONV_ILLEGAL_SUBST | CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX, long_text},
        {CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD | CONV_NON_ID_TRANSLIT, long_text},
        {0, mixed}, // stops at the surrogate
    };
}

// What a stream of calls produced in all.
struct stream_result {
    std::string output;
    size_t consumed = 0;
    int error = 0;
    bool operator==(const stream_result &) const = default;
};

// Converts on a fresh handle in random pieces ending on code units with random
// output room, going on after E2BIG, then flushes; without `rng`, in one call
// with room enough.
stream_result convert(const module_api &api, const job &j, std::mt19937 *rng) {
    void *cd = api.open_attr(j.flags, nullptr);
    if (cd == OPEN_FAILED) {
        return {"", 0, ENOMEM};
    }
    stream_result r;
    std::uniform_int_distribution<size_t> units(1, 40);
    std::uniform_int_distribution<size_t> rooms(1, 64);
    while (r.consumed < j.text.size()) {
        const size_t len = rng ? units(*rng) * 2 : j.text.size();
        const size_t room = rng ? rooms(*rng) : j.text.size() * 8;
        const std::string piece = j.text.substr(r.consumed, len);
        const test::outcome o = test::call_once(api.iconv, cd, &piece, room);
        r.consumed += o.consumed;
        r.output += o.output;
        if (o.result == test::FAILED && o.error != E2BIG) {
            r.error = o.error;
            break;
        }
    }
    for (;;) {
        const test::outcome f = test::call_once(api.iconv, cd, nullptr, rng ? rooms(*rng) : 64);
        r.output += f.output;
        if (f.result != test::FAILED) {
            break;
        }
    }
    api.close(cd);
    return r;
}

test::oneshot_outcome oneshot(const module_api &api, const job &j) {
    const int str_flags = (j.flags & CONV_ILLEGAL_SUBST) ? ICONVSTR_ILLEGAL_SUBST : 0;
    return test::oneshot(api, j.text, j.text.size() * 8, str_flags);
}

class Threads : public plugin_param_test {};

// Everything one thread does: each job in pieces of its own random sizes and
// as a one-shot conversion, round after round.
struct thread_results {
    std::vector<stream_result> streams;
    std::vector<test::oneshot_outcome> oneshots;
    bool operator==(const thread_results &) const = default;
};

thread_results thread_body(const module_api &api, const std::vector<job> &all, int t) {
    thread_results r;
    std::mt19937 rng(static_cast<unsigned>(t));
    for (int round = 0; round < ROUNDS; ++round) {
        for (size_t k = 0; k < all.size(); ++k) {
            const job &j = all[(k + static_cast<size_t>(t)) % all.size()];
            r.streams.push_back(convert(api, j, &rng));
            r.oneshots.push_back(oneshot(api, j));
        }
    }
    return r;
}

TEST_P(Threads, EveryResultIsTheSingleThreadedOne) {
    const module_api a = api();
    // The plug-in is really there, or really absent.
    const job e_acute{CONV_NON_ID_TRANSLIT, ucs2({0xE9})};
    ASSERT_EQ(convert(a, e_acute, nullptr).output, GetParam() == 1 ? "e" : "?");

    const std::vector<job> all = jobs();
    std::vector<thread_results> expected;
    for (int t = 0; t < THREADS; ++t) {
        expected.push_back(thread_body(a, all, t));
    }
    std::vector<thread_results> got(THREADS);
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            got[static_cast<size_t>(t)] = thread_body(a, all, t);
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_TRUE(got[static_cast<size_t>(t)] == expected[static_cast<size_t>(t)])
            << "thread " << t;
    }
}

// Threads that all ask for the plug-in at once on a module that has not loaded
// it yet, at open and by a control request, while others open and close
// handles without it: every handle gets the one load, or none when absent.
TEST_P(Threads, HandlesRacingForThePluginShareOneLoad) {
    const module_api a = api();
    const std::string e_acute = ucs2({0xE9});
    const std::string expected = GetParam() == 1 ? "e" : "?";
    std::vector<void *> libs(THREADS);
    std::vector<int> wrong(THREADS);
    std::latch start(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < ROUNDS; ++round) {
                void *cd = a.open_attr(t % 2 == 0 ? CONV_NON_ID_TRANSLIT : 0, nullptr);
                void *plain = a.open_attr(0, nullptr);
                int on = 1;
                a.iconvctl(cd, REQ_SET_TRANSLIT, &on);
                libs[static_cast<size_t>(t)] = static_cast<conv_state *>(cd)->translit_lib;
                if (test::call_once(a.iconv, cd, &e_acute, 8).output != expected ||
                    test::call_once(a.iconv, plain, &e_acute, 8).output != "?") {
                    ++wrong[static_cast<size_t>(t)];
                }
                a.close(plain);
                a.close(cd);
            }
        });
    }
    for (std::thread &th : threads) {
        th.join();
    }
    for (int t = 0; t < THREADS; ++t) {
        EXPECT_EQ(wrong[static_cast<size_t>(t)], 0) << "thread " << t;
        EXPECT_EQ(libs[static_cast<size_t>(t)], libs[0]) << "thread " << t;
    }
    EXPECT_EQ(libs[0] != nullptr, GetParam() == 1);
}

INSTANTIATE_TEST_SUITE_P(Plugin, Threads, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param ? "Present" : "Absent";
                         });

} // namespace
