// The forward kernels on UCS-2LE units by level, for the pair on a Python
// str's storage (modules/str_form_pairs.h).
#include "kernels/bulk_kernel.h"

constinit const bulk_kernel kernel_table_le[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, kernel_run_sse2_le),
    kernel_entry(kernel_level::avx2, kernel_run_avx2_le),
    kernel_entry(kernel_level::avx512, kernel_run_avx512_le),
};
