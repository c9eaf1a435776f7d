// The CP950 -> UTF-8 kernels by level, in a source of their own: only the
// modules on CP950 link them (and CP950's decode index).
#include "kernels/utf8_kernel.h"

constinit const bulk_kernel cp950_utf8_kernel_table[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, cp950_utf8_run_sse2),
    kernel_entry(kernel_level::avx2, cp950_utf8_run_avx2),
    kernel_entry(kernel_level::avx512, cp950_utf8_run_avx512),
};
