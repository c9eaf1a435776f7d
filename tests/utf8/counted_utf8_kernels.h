// Counting stand-ins for the UTF-8 kernel tables: each table is an archive
// member of its own (kernels/tables/), which the linker leaves out once a
// test program defines it, so that a test can see which level's kernel
// converted how many bytes and fail when a kernel is bypassed. Include it in one source per
// program.
#ifndef TEST_COUNTED_UTF8_KERNELS_H
#define TEST_COUNTED_UTF8_KERNELS_H

#include "kernels/utf8_kernel.h"

#include <atomic>

namespace test {

enum kernel_direction { from_utf8 = 0, to_utf8 = 1 };

// Input bytes each kernel converted, by level and direction.
inline std::atomic<size_t> kernel_converted[KERNEL_LEVELS][2];

template <int Level, int Dir, kernel_fn Run>
void counted_kernel(kernel_cursor *c, kernel_policy policy) {
    const unsigned char *const before = c->in;
    Run(c, policy);
    kernel_converted[Level][Dir].fetch_add(static_cast<size_t>(c->in - before));
}

} // namespace test

// The counting stand-in for the table of `family`'s kernels (utf8_big5,
// big5_utf8, cp950_utf8, big5hkscs_utf8), which convert in direction `dir`.
#define COUNTED_UTF8_KERNEL_TABLE(family, dir)                                                     \
    const bulk_kernel family##_kernel_table[KERNEL_LEVELS] = {                                     \
        kernel_entry(kernel_level::sse2, test::counted_kernel<0, dir, family##_run_sse2>),         \
        kernel_entry(kernel_level::avx2, test::counted_kernel<1, dir, family##_run_avx2>),         \
        kernel_entry(kernel_level::avx512, test::counted_kernel<2, dir, family##_run_avx512>),     \
    }

COUNTED_UTF8_KERNEL_TABLE(utf8_big5, test::from_utf8);
COUNTED_UTF8_KERNEL_TABLE(big5_utf8, test::to_utf8);

#endif
