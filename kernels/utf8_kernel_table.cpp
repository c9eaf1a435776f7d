// The UTF-8 kernels by level, in a source of their own so that a test can
// stand in counting wrappers for them; the choice follows the forward
// kernels' level, which tests and benchmarks may hold lower.
#include "utf8_kernel.h"

const utf8_kernels utf8_kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", utf8_big5_run_sse2, big5_utf8_run_sse2},
    {kernel_level::avx2, "avx2", utf8_big5_run_avx2, big5_utf8_run_avx2},
    {kernel_level::avx512, "avx512vbmi2", utf8_big5_run_avx512, big5_utf8_run_avx512},
};
