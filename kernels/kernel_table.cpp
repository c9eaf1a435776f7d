// The kernels by level, in a source of their own so that a test can stand in
// counting wrappers for them (tests/engine/kernel_use_test.cpp).
#include "bulk_kernel.h"

const bulk_kernel kernel_table[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", kernel_run_sse2},
    {kernel_level::avx2, "avx2", kernel_run_avx2},
    {kernel_level::avx512, "avx512vbmi2", kernel_run_avx512},
};
