// The packing kernels by level: AVX2's serves the AVX-512 level too.
#include "kernels/pack_kernel.h"

constinit const pack_kernel pack_kernel_table[KERNEL_LEVELS] = {
    kernel_entry(kernel_level::sse2, pack_ucs4_sse2),
    kernel_entry(kernel_level::avx2, pack_ucs4_avx2),
    kernel_entry(kernel_level::avx2, pack_ucs4_avx2),
};
