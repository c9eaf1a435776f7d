// The decoding pair's loop converts through the decoding kernel of the level
// it is held to, and that kernel does the bulk of the work, on ASCII, on
// runs of pairs and on mixed text alike: counting wrappers stand in for the
// kernel table (kernels/tables/decode.cpp, an archive member the
// linker leaves out once this source defines the table).
#include "kernels/decode_kernel.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Calls of each kernel, and the input bytes it converted.
std::atomic<size_t> calls[KERNEL_LEVELS];
std::atomic<size_t> converted[KERNEL_LEVELS];

template <int Level, decode_fn Run> bool counted(decode_cursor *c) {
    const unsigned char *const before = c->in;
    const bool more = Run(c);
    calls[Level].fetch_add(1);
    converted[Level].fetch_add(static_cast<size_t>(c->in - before));
    return more;
}

} // namespace

const decode_kernel decode_kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", counted<0, decode_run_sse2>},
    {kernel_level::avx2, "avx2", counted<1, decode_run_avx2>},
    {kernel_level::avx512, "avx512vbmi2", counted<2, decode_run_avx512>},
};

namespace {

using test::bytes;

// 2000 bytes of each kind the kernels take in their own way: ASCII, pairs,
// and the two in short runs; then a pair the full step must take.
std::vector<bytes> texts() {
    bytes ascii, pairs, mixed;
    for (int i = 0; i < 1000; ++i) {
        ascii += static_cast<char>('a' + i % 26);
        ascii += static_cast<char>('A' + i % 26);
        pairs += test::hex_bytes({0xA4, 0x40 + i % 0x3F});
        mixed += i % 5 < 2 ? test::hex_bytes({0xA5, 0xA1 + i % 0x5E})
                           : bytes(1, static_cast<char>('0' + i % 10));
    }
    std::vector<bytes> all = {ascii, pairs, mixed};
    for (bytes &text : all) {
        text += test::hex_bytes({0xA1, 0x0A});
    }
    return all;
}

TEST(DecodeKernelUse, EachKernelServesThePairWhenHeldToIt) {
    for (int level = 0; level <= static_cast<int>(kernel_best_level()); ++level) {
        ASSERT_EQ(kernel_limit(static_cast<kernel_level>(level)), static_cast<kernel_level>(level));
        ASSERT_EQ(static_cast<int>(decode_kernel_in_use()), level);
        for (const bytes &in : texts()) {
            size_t before[KERNEL_LEVELS];
            for (int k = 0; k < KERNEL_LEVELS; ++k) {
                before[k] = converted[k].load();
            }
            test::handle h(CONV_ILLEGAL_SUBST);
            ASSERT_TRUE(h.ok());
            const test::outcome o = test::iconv_once(h.cd(), in);
            EXPECT_EQ(o.consumed, in.size());
            for (int k = 0; k < KERNEL_LEVELS; ++k) {
                const size_t done = converted[k].load() - before[k];
                if (k == level) {
                    // All but the first character (the full step settles the
                    // byte order), the tail of fewer than nine bytes, and the
                    // illegal pair.
                    EXPECT_GE(done, in.size() - 2 - 8 - 2) << decode_kernel_table[k].name;
                } else {
                    EXPECT_EQ(done, 0u)
                        << decode_kernel_table[k].name << " while held to " << level;
                }
            }
        }
    }
    kernel_limit(kernel_level::avx512);
}

TEST(DecodeKernelUse, TheDefaultIsTheBestKernel) {
    const int best = static_cast<int>(decode_kernel_in_use());
    const size_t before = calls[best].load();
    test::handle h(0);
    ASSERT_TRUE(h.ok());
    test::iconv_once(h.cd(), texts()[2]);
    EXPECT_GT(calls[best].load(), before);
}

} // namespace
