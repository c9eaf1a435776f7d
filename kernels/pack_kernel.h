// The packing kernels of the gconv module's step from glibc's internal form:
// UCS-4 values in the host's order packed as UCS-2BE code units, so that the
// forward block kernels can take them. A kernel packs up to `most` values,
// stopping before the first above the BMP, and returns how many it packed.
// One per instruction-set level up to AVX2 (kernel_level.h): the AVX-512
// level uses AVX2's.
#ifndef KERNELS_PACK_KERNEL_H
#define KERNELS_PACK_KERNEL_H

#include "bulk_kernel.h"

#include <cstddef>

using pack_fn = size_t (*)(const unsigned char *in, size_t most, unsigned char *units);

// Baseline: eight values at a time with SSE2, then one by one.
size_t pack_ucs4_sse2(const unsigned char *in, size_t most, unsigned char *units);
// AVX2: sixteen at a time, then as the baseline.
size_t pack_ucs4_avx2(const unsigned char *in, size_t most, unsigned char *units);

using pack_kernel = level_kernel<pack_fn>;

// The kernels by level (tables/pack.cpp).
extern const pack_kernel pack_kernel_table[KERNEL_LEVELS];
// The kernel conversions use.
inline pack_fn pack_kernel_active() {
    return kernel_in_use(pack_kernel_table).run;
}

#endif
