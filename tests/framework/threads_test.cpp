// Many conversions at once on many threads: opening and closing the same
// modules races with their loading and unloading, and every conversion must
// still give its own correct result. Run under ThreadSanitizer by
// `make check-tsan`.
#include <atomic>
#include <cerrno>
#include <dlfcn.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "icv/framework.h"
#include "sample_text.h"
#include "subprocess.h"

namespace {

// Keep the thread count even and at least 2, because both tests split their work by the parity of
// the thread number.
constexpr int THREADS = 16;
constexpr int ROUNDS = 150;

struct job {
    const char *tocode;
    const char *fromcode;
    const char *dir;
    std::string in;
    std::string expected;
};

// Returns the converted bytes, or "error N" on failure, which matches no expected text here, so
// callers need a single comparison. The input is copied because icv_iconv takes a non-const
// pointer and the job's string is shared by all threads. For the 11-byte TEST input the buffer is
// 38 bytes; 27 left over means 11 were written.
std::string convert(icv_t cd, const std::string &in) {
    std::string input = in;
    std::string out(in.size() * 2 + 16, '\0');
    char *from = input.data();
    size_t left = input.size();
    char *to = out.data();
    size_t room = out.size();
    if (icv_iconv(cd, &from, &left, &to, &room) == static_cast<size_t>(-1)) {
        return "error " + std::to_string(errno);
    }
    out.resize(out.size() - room);
    return out;
}

bool loaded(const std::string &path) {
    // RTLD_NOLOAD yields a handle only if the module is already in the process. That handle counts
    // as a reference, so without the dlclose the probe itself would keep the module loaded.
    void *h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr) {
        dlclose(h);
    }
    return h != nullptr;
}

TEST(FrameworkThreads, ManyConversionsOnManyThreadsAtOnce) {
    const std::string text = fwtest::make_ucs2be_text(4000, fwtest::WITH_NON_IDENTICAL);
    // The BIG5 result is computed here on one thread, before the others start, and serves as their
    // reference. The TEST literal is split after \x80 because the letters b, a and c would be read
    // as more hex digits. The threads only read the jobs, so they need no lock.
    const std::vector<job> jobs = {
        {"TEST", "TEST", FW_FIXTURE_DIR,
         "loop\x80"
         "back\xFE\x01",
         "loop?back\xFE\x01"},
        {"BIG5", "UCS-2BE", FW_MODULE_DIR, text, fwtest::convert_in_one_call(text, 0).out},
    };
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < ROUNDS; ++round) {
                // For one thread, a given case always meets the same job: case 0 falls on even
                // rounds, so thread 2 runs it with TEST and thread 3 with BIG5. Only even and odd
                // threads together cover both jobs.
                const job &j = jobs[static_cast<std::size_t>(t + round) % jobs.size()];
                switch (round % 4) {
                case 0: { // two conversions of one module held open together
                    icv_t a = icv_open_attr(j.tocode, j.fromcode, 0, j.dir);
                    icv_t b = icv_open_attr(j.tocode, j.fromcode, 0, j.dir);
                    if (a == ICV_OPEN_FAILED || b == ICV_OPEN_FAILED ||
                        convert(a, j.in) != j.expected || convert(b, j.in) != j.expected) {
                        ++failures;
                    }
                    icv_close(a);
                    icv_close(b);
                    break;
                }
                case 1: { // a one-shot conversion
                    std::string out(j.in.size() * 2 + 16, '\0');
                    size_t in_len = j.in.size();
                    size_t out_len = out.size();
                    // out_len goes in as the buffer's size and is read afterwards as the room
                    // left, so the difference is the length written. The failure test comes first,
                    // so substr runs only on success.
                    if (icv_iconvstr_dir(j.tocode, j.fromcode, j.in.data(), &in_len, out.data(),
                                         &out_len, 0, j.dir) == static_cast<size_t>(-1) ||
                        out.substr(0, out.size() - out_len) != j.expected) {
                        ++failures;
                    }
                    break;
                }
                case 2: { // a failing open: its reason belongs to this thread
                    // Thread 5 asks for NOSUCH5 and must find TEST%NOSUCH5.so in its message; a
                    // reason shared between threads could name another's.
                    const std::string name = "NOSUCH" + std::to_string(t);
                    if (icv_open_attr(name.c_str(), "TEST", 0, FW_FIXTURE_DIR) != ICV_OPEN_FAILED ||
                        errno != EINVAL ||
                        std::string(icv_open_error()).find("TEST%" + name + ".so") ==
                            std::string::npos) {
                        ++failures;
                    }
                    break;
                }
                default: { // one conversion, its flags changed while others convert
                    icv_t cd = icv_open_attr(j.tocode, j.fromcode, 0, j.dir);
                    int flags = CONV_ILLEGAL_SUBST;
                    int back = 0;
                    if (cd == ICV_OPEN_FAILED || icv_iconvctl(cd, REQ_SET_FLAGS, &flags) != 0 ||
                        icv_iconvctl(cd, REQ_GET_FLAGS, &back) != 0 || back != flags) {
                        ++failures;
                    }
                    icv_close(cd);
                    break;
                }
                }
            }
        });
    }
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    // File names put the source code first, the reverse of the job's order. This is checked after
    // the joins, when every handle has been closed. Keep the paths in step with the jobs, since a
    // path nobody opened passes too.
    EXPECT_FALSE(loaded(std::string(FW_FIXTURE_DIR) + "/TEST%TEST.so"));
    EXPECT_FALSE(loaded(std::string(FW_MODULE_DIR) + "/UCS-2BE%BIG5.so"));
}

// Threads that look names up in a directory at once, before any has read its
// alias files: the files are read once, and every thread sees all they say.
TEST(FrameworkThreads, AliasFilesAreReadOnceForThreadsThatAskAtOnce) {
    // A fresh directory is needed so that nothing earlier in the process has read its alias files.
    fwtest::temp_dir dir;
    ASSERT_EQ(symlink(FW_FIXTURE_DIR "/TEST%TEST.so", dir.file("TEST%TEST.so").c_str()), 0);
    fwtest::write_file(dir.file("loop.aliases"), "alias LOOP TEST\nalias RING TEST\n");
    std::atomic<int> failures{0};
    // Holds the threads in a spin until all are started; otherwise the first could finish its
    // lookup before the last exists.
    std::atomic<bool> go{false};
    // Sized up front and never resized, so each thread can write its own element without a lock.
    std::vector<const char *const *> lists(THREADS);
    std::vector<std::thread> threads;
    for (int t = 0; t < THREADS; ++t) {
        threads.emplace_back([&, t] {
            while (!go.load()) {
            }
            icv_t cd = icv_open_attr(t % 2 ? "LOOP" : "RING", "TEST", 0, dir.path().c_str());
            if (cd == ICV_OPEN_FAILED || convert(cd, "ab") != "ab") {
                ++failures;
            }
            icv_close(cd);
            lists[static_cast<std::size_t>(t)] = icv_aliases_dir("TEST", dir.path().c_str());
        });
    }
    go = true;
    for (auto &thread : threads) {
        thread.join();
    }
    EXPECT_EQ(failures.load(), 0);
    for (const char *const *list : lists) {
        // Addresses are compared, not text: a second reading could produce equal names in another
        // array.
        EXPECT_EQ(list, lists[0]) << "read more than once";
    }
    ASSERT_NE(lists[0][0], nullptr);
    EXPECT_STREQ(lists[0][0], "LOOP");
    EXPECT_STREQ(lists[0][1], "RING");
}

} // namespace
