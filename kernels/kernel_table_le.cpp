// The kernels on UCS-2LE units by level, for the pair on a Python str's
// storage (modules/str_form_pairs.h).
#include "bulk_kernel.h"

const bulk_kernel kernel_table_le[KERNEL_LEVELS] = {
    {kernel_level::sse2, "sse2", kernel_run_sse2_le},
    {kernel_level::avx2, "avx2", kernel_run_avx2_le},
    {kernel_level::avx512, "avx512vbmi2", kernel_run_avx512_le},
};
