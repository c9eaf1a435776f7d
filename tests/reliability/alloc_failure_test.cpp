// Allocation failures: every allocation that opening a handle or a one-shot
// conversion makes is failed in turn. Only the module's own two allocations
// (the state and the UCS-2 byte-order word) may fail the call, with ENOMEM;
// a failure inside the plug-in load only leaves transliteration unavailable.
// Whatever fails, nothing allocated is left behind, and the conversion calls
// themselves allocate nothing.
#include "alloc_shim.h"
#include "module_api.h"
#include "plugin_param.h"
#include "support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>

namespace {

using test::module_api;
using test::OPEN_FAILED;
using test::ucs2;

// U+00E9 has no BIG5 form; the plug-in approximates it as "e".
const std::string SAMPLE = ucs2({0x41, 0x4E00, 0xE9});
const std::string WITH_PLUGIN = "A\xA4\x40"
                                "e";
const std::string WITHOUT_PLUGIN = "A\xA4\x40?";

// The dynamic loader keeps the message of a failed load until dlerror has
// handed it out and is called again.
void drain_dlerror() {
    dlerror();
    dlerror();
}

// The shim sees the module's calls only if the loader binds every object's
// malloc, calloc and free to the executable's: a definition kept out of the
// dynamic symbols would see the executable's own calls alone.
TEST(AllocShim, IsWhatTheLoaderBindsEveryObjectTo) {
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "malloc"), reinterpret_cast<void *>(&malloc));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "calloc"), reinterpret_cast<void *>(&calloc));
    EXPECT_EQ(dlsym(RTLD_DEFAULT, "free"), reinterpret_cast<void *>(&free));
}

class AllocFailure : public plugin_param_test {
  protected:
    // What the handle writes for SAMPLE: with the plug-in when it was loaded.
    std::string sample_output(void *cd) const {
        const bool loaded = static_cast<conv_state *>(cd)->translit_fn != nullptr;
        EXPECT_TRUE(!loaded || plugin());
        return loaded ? WITH_PLUGIN : WITHOUT_PLUGIN;
    }

    // Allocation calls of one open and close with nothing failing.
    size_t calls_of_open() {
        alloc_shim::arm(0);
        void *cd = api().open_attr(CONV_NON_ID_TRANSLIT, nullptr);
        const size_t calls = alloc_shim::disarm();
        EXPECT_NE(cd, OPEN_FAILED);
        api().close(cd);
        drain_dlerror();
        return calls;
    }

  private:
};

TEST_P(AllocFailure, TheModulesOwnAllocationsComeFirst) {
    const size_t calls = calls_of_open();
    ASSERT_GE(calls, 2u);
    const alloc_shim::call state = alloc_shim::nth_call(1);
    const alloc_shim::call word = alloc_shim::nth_call(2);
    EXPECT_EQ(state.how, alloc_shim::kind::calloc);
    EXPECT_EQ(state.size, sizeof(conv_state));
    EXPECT_EQ(word.how, alloc_shim::kind::malloc);
    EXPECT_EQ(word.size, 8u);
    // The plug-in load allocates too, present or absent.
    EXPECT_GT(calls, 2u);
}

TEST_P(AllocFailure, OpenFailsOnlyWhenTheModuleCannotAllocate) {
    const size_t calls = calls_of_open();
    for (const bool attr : {false, true}) {
        for (size_t n = 1; n <= calls + 1; ++n) {
            alloc_shim::arm(n);
            errno = 0;
            void *cd = attr ? api().open_attr(CONV_NON_ID_TRANSLIT, nullptr) : api().open();
            const int err = errno;
            alloc_shim::disarm();
            if (n <= 2) {
                EXPECT_EQ(cd, OPEN_FAILED) << "allocation " << n;
                EXPECT_EQ(err, ENOMEM) << "allocation " << n;
            } else {
                ASSERT_NE(cd, OPEN_FAILED) << "allocation " << n << " failed the open";
                auto *st = static_cast<conv_state *>(cd);
                st->flags = CONV_NON_ID_TRANSLIT;
                const test::outcome o = test::call_once(api().iconv, cd, &SAMPLE, 64);
                EXPECT_EQ(o.output, sample_output(cd)) << "allocation " << n;
                api().close(cd);
            }
            drain_dlerror();
            EXPECT_EQ(alloc_shim::outstanding(), 0u) << "allocation " << n << " leaked";
        }
    }
}

TEST_P(AllocFailure, OneShotFailsWithENOMEMAndTouchesNothing) {
    const size_t calls = calls_of_open();
    const test::oneshot_outcome expected = test::oneshot(api(), SAMPLE, 64, 0);
    ASSERT_EQ(expected.output, WITHOUT_PLUGIN); // the one-shot flags cannot ask for the plug-in
    for (size_t n = 1; n <= calls + 1; ++n) {
        std::string in = SAMPLE;
        char out[64];
        memset(out, 0x5A, sizeof out);
        size_t in_len = in.size();
        size_t out_len = sizeof out;
        alloc_shim::arm(n);
        errno = 0;
        const size_t result = api().iconvstr(in.data(), &in_len, out, &out_len, 0);
        const int err = errno;
        alloc_shim::disarm();
        drain_dlerror();
        if (n <= 2) {
            EXPECT_EQ(result, test::FAILED) << "allocation " << n;
            EXPECT_EQ(err, ENOMEM) << "allocation " << n;
            EXPECT_EQ(in_len, in.size());
            EXPECT_EQ(out_len, sizeof out);
            EXPECT_EQ(std::string(out, 8), std::string(8, 0x5A));
        } else {
            const test::oneshot_outcome got{result, result == test::FAILED ? err : 0, in_len,
                                            std::string(out, sizeof out - out_len)};
            EXPECT_EQ(got, expected) << "allocation " << n;
        }
        EXPECT_EQ(alloc_shim::outstanding(), 0u) << "allocation " << n << " leaked";
    }
}

// One conversion call on the first `in_len` bytes of `in` into `room` bytes
// of a stack buffer: the test itself must allocate nothing while armed.
void convert_without_allocating(const module_api &api, void *cd, const std::string &in,
                                size_t in_len, size_t room) {
    char out[256];
    char *inp = const_cast<char *>(in.data());
    char *outp = out;
    size_t outleft = std::min(room, sizeof out);
    api.iconv(cd, &inp, &in_len, &outp, &outleft);
}

TEST_P(AllocFailure, ConversionAndControlCallsAllocateNothing) {
    const std::string text = ucs2({0x41, 0xD800, 0x4E00, 0xE9, 0xFEFF}) + ucs2("IL--41NI--e9IL-");
    for (const int flags :
         {0, CONV_ILLEGAL_REPLACE_HEX | CONV_NON_ID_REPLACE_HEX,
          CONV_ILLEGAL_SUBST | CONV_NON_ID_TRANSLIT,
          CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_RESTORE_HEX | CONV_NON_ID_RESTORE_HEX}) {
        void *cd = api().open_attr(flags, nullptr);
        ASSERT_NE(cd, OPEN_FAILED);
        int value = 0;
        char out[64];
        char *outp = out;
        size_t outleft = 1;
        alloc_shim::arm(1); // any allocation would fail, and be counted
        convert_without_allocating(api(), cd, text, 7, 64);          // cut inside a code unit
        convert_without_allocating(api(), cd, text, text.size(), 3); // E2BIG
        convert_without_allocating(api(), cd, text, text.size(), 256);
        api().iconvctl(cd, REQ_GET_FLAGS, &value);
        int off = 0; // switching transliteration on may load the plug-in (below)
        api().iconvctl(cd, REQ_SET_TRANSLIT, &off);
        api().iconvctl(cd, 0, &value);
        api().iconv(cd, nullptr, nullptr, &outp, &outleft); // E2BIG for IL-
        outleft = sizeof out;
        api().iconv(cd, nullptr, nullptr, &outp, &outleft);
        api().iconv(cd, nullptr, nullptr, nullptr, nullptr);
        const size_t converting = alloc_shim::disarm();
        const bool restoring = (flags & CONV_ILLEGAL_RESTORE_HEX) != 0;
        EXPECT_EQ(std::string(out, static_cast<size_t>(outp - out)), restoring ? "IL-" : "")
            << "flags " << flags;
        alloc_shim::arm(1);
        api().close(cd);
        const size_t closing = alloc_shim::disarm();
        EXPECT_EQ(converting, 0u) << "flags " << flags;
        EXPECT_EQ(closing, 0u) << "flags " << flags;
    }
}

// Switching transliteration on, at open or by a control request, is where the
// plug-in is loaded. Once one handle holds it, others that ask for it make the
// module's own two allocations and nothing else; an absent plug-in is looked
// for again by every handle that asks.
TEST_P(AllocFailure, APluginLoadedOnceIsNotLoadedAgain) {
    void *holder = api().open_attr(CONV_NON_ID_TRANSLIT, nullptr);
    ASSERT_NE(holder, OPEN_FAILED);
    drain_dlerror();
    alloc_shim::arm(0);
    void *cd = api().open_attr(CONV_NON_ID_TRANSLIT, nullptr);
    const size_t at_open = alloc_shim::disarm();
    ASSERT_NE(cd, OPEN_FAILED);
    int on = 1;
    alloc_shim::arm(0);
    api().iconvctl(cd, REQ_SET_TRANSLIT, &on);
    const size_t by_request = alloc_shim::disarm();
    drain_dlerror();
    if (plugin()) {
        EXPECT_EQ(at_open, 2u);
        EXPECT_EQ(by_request, 0u);
    } else {
        EXPECT_GT(at_open, 2u);
        EXPECT_GT(by_request, 0u);
    }
    api().close(cd);
    api().close(holder);
}

// A load that failed for want of memory is not remembered: the next handle
// that asks for the plug-in loads it.
TEST_P(AllocFailure, ALoadThatFailedIsTriedAgain) {
    alloc_shim::arm(3); // the first allocation past the module's own two
    void *unlucky = api().open_attr(CONV_NON_ID_TRANSLIT, nullptr);
    alloc_shim::disarm();
    drain_dlerror();
    ASSERT_NE(unlucky, OPEN_FAILED);
    EXPECT_EQ(static_cast<conv_state *>(unlucky)->translit_fn, nullptr);
    EXPECT_EQ(test::call_once(api().iconv, unlucky, &SAMPLE, 64).output, WITHOUT_PLUGIN);
    void *next = api().open_attr(CONV_NON_ID_TRANSLIT, nullptr);
    ASSERT_NE(next, OPEN_FAILED);
    EXPECT_EQ(test::call_once(api().iconv, next, &SAMPLE, 64).output,
              plugin() ? WITH_PLUGIN : WITHOUT_PLUGIN);
    api().close(next);
    api().close(unlucky);
    drain_dlerror();
    EXPECT_EQ(alloc_shim::outstanding(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Plugin, AllocFailure, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int> &info) {
                             return info.param ? "Present" : "Absent";
                         });

} // namespace
