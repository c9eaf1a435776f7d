// The pair's loop converts through the block kernel it is held to, and that
// kernel does the bulk of the work: counting wrappers stand in for the
// module's kernel table (kernels/tables/forward.cpp, an archive member
// the linker leaves out once this source defines the table).
#include "kernels/bulk_kernel.h"
#include "support.h"

#include <gtest/gtest.h>

#include <atomic>

namespace {

// Calls of each kernel, and the input bytes it converted.
std::atomic<size_t> calls[KERNEL_LEVELS];
std::atomic<size_t> converted[KERNEL_LEVELS];

template <int Level, kernel_fn Run> void counted(kernel_cursor *c, kernel_policy policy) {
    const unsigned char *const before = c->in;
    Run(c, policy);
    calls[Level].fetch_add(1);
    converted[Level].fetch_add(static_cast<size_t>(c->in - before));
}

} // namespace

const bulk_kernel kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", counted<0, kernel_run_sse2>},
    {kernel_level::avx2, "avx2", counted<1, kernel_run_avx2>},
    {kernel_level::avx512, "avx512vbmi2", counted<2, kernel_run_avx512>},
};

namespace {

// Mixed text: ASCII words, ideographs and a character BIG5 lacks.
test::bytes text() {
    test::bytes in;
    for (uint32_t i = 0; i < 400; ++i) {
        in += i % 7 < 3 ? test::ucs2({'a' + i % 26}) : test::ucs2({unicode_big5_tab[500 + i].key});
    }
    in += test::ucs2({0x00E9});
    return in;
}

TEST(KernelUse, EachKernelServesThePairWhenHeldToIt) {
    const test::bytes in = text();
    for (int level = 0; level <= static_cast<int>(kernel_best_level()); ++level) {
        ASSERT_EQ(kernel_limit(static_cast<kernel_level>(level)), static_cast<kernel_level>(level));
        size_t before[KERNEL_LEVELS];
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            before[k] = converted[k].load();
        }
        void *cd = _icv_open();
        ASSERT_NE(cd, reinterpret_cast<void *>(-1));
        const test::outcome o = test::iconv_once(cd, in);
        _icv_close(cd);
        EXPECT_EQ(o.result, 1u);
        EXPECT_EQ(o.consumed, in.size());
        for (int k = 0; k < KERNEL_LEVELS; ++k) {
            const size_t done = converted[k].load() - before[k];
            if (k == level) {
                // All but the first character (the full step settles the
                // byte order) and the tail after the last whole block.
                EXPECT_GE(done, in.size() - 2 - 2 * 64) << kernel_table[k].name;
            } else {
                EXPECT_EQ(done, 0u) << kernel_table[k].name << " while held to level " << level;
            }
        }
    }
    kernel_limit(kernel_level::avx512);
}

TEST(KernelUse, TheDefaultIsTheBestKernel) {
    const size_t before = calls[static_cast<int>(kernel_best_level())].load();
    void *cd = _icv_open();
    ASSERT_NE(cd, reinterpret_cast<void *>(-1));
    test::iconv_once(cd, text());
    _icv_close(cd);
    EXPECT_GT(calls[static_cast<int>(kernel_best_level())].load(), before);
}

} // namespace
