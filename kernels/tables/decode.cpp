// The decoding kernels by level, in a source of their own so that a test can
// stand in counting wrappers for them.
#include "kernels/decode_kernel.h"

constinit const decode_kernel decode_kernel_table[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, decode_run_sse2),
    kernel_entry(kernel_level::avx2, decode_run_avx2),
    kernel_entry(kernel_level::avx512, decode_run_avx512),
};
