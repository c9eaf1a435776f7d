// The forward kernels by level, in a source of their own so that a test can
// stand in counting wrappers for them (tests/engine/kernel_use_test.cpp).
#include "kernels/bulk_kernel.h"

constinit const bulk_kernel kernel_table[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, kernel_run_sse2),
    kernel_entry(kernel_level::avx2, kernel_run_avx2),
    kernel_entry(kernel_level::avx512, kernel_run_avx512),
};
