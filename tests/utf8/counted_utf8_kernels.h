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

const bulk_kernel utf8_big5_kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", test::counted_kernel<0, test::from_utf8, utf8_big5_run_sse2>},
    {kernel_level::avx2, "avx2", test::counted_kernel<1, test::from_utf8, utf8_big5_run_avx2>},
    {kernel_level::avx512, "avx512vbmi2",
     test::counted_kernel<2, test::from_utf8, utf8_big5_run_avx512>},
};

const bulk_kernel big5_utf8_kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", test::counted_kernel<0, test::to_utf8, big5_utf8_run_sse2>},
    {kernel_level::avx2, "avx2", test::counted_kernel<1, test::to_utf8, big5_utf8_run_avx2>},
    {kernel_level::avx512, "avx512vbmi2",
     test::counted_kernel<2, test::to_utf8, big5_utf8_run_avx512>},
};

#endif
