// The BIG5 -> UTF-8 kernels by level, in a source of their own so that a
// test can stand in counting wrappers for them.
#include "kernels/utf8_kernel.h"

constinit const bulk_kernel big5_utf8_kernel_table[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, big5_utf8_run_sse2),
    kernel_entry(kernel_level::avx2, big5_utf8_run_avx2),
    kernel_entry(kernel_level::avx512, big5_utf8_run_avx512),
};
