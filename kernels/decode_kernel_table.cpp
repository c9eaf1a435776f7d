// The decoding kernels by level, in a source of their own so that a test can
// stand in counting wrappers for them.
#include "decode_kernel.h"

const decode_kernel decode_kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", decode_run_sse2},
    {kernel_level::avx2, "avx2", decode_run_avx2},
    {kernel_level::avx512, "avx512vbmi2", decode_run_avx512},
};
