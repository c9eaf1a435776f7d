// The packing kernel conversions use.
#include "pack_kernel.h"

pack_fn pack_kernel_active() {
    return pack_kernel_in_use() == kernel_level::avx2 ? pack_ucs4_avx2 : pack_ucs4_sse2;
}
