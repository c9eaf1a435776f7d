// The UTF-8 -> BIG5 (or variant) kernels by level, in a source of their own
// so that a test can stand in counting wrappers for them.
#include "kernels/utf8_kernel.h"

constinit const bulk_kernel utf8_big5_kernel_table[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, utf8_big5_run_sse2),
    kernel_entry(kernel_level::avx2, utf8_big5_run_avx2),
    kernel_entry(kernel_level::avx512, utf8_big5_run_avx512),
};
