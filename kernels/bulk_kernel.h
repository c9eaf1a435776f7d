// The forward block kernels of the pairs' bulk paths, one per instruction-set
// level (kernel_level.h). A kernel converts whole fixed blocks of UCS-2 code
// units (UCS-2BE, or UCS-2LE for the pair on a Python str's storage) to
// BIG5, or to a variant, through the store index its policy names while a
// block's input is there and its worst case fits in the room; it ends early
// at a unit that needs the engine's full step, after the units before it.
// What is left (the tail, or that unit) goes back to the caller. It writes
// every character whole, never past out_end, and leaves the bytes past its
// output as they were.
#ifndef KERNELS_BULK_KERNEL_H
#define KERNELS_BULK_KERNEL_H

#include "big5_store_index.h"
#include "kernel_level.h"

#include <cstddef>
#include <cstdint>

struct kernel_cursor {
    const unsigned char *in;
    const unsigned char *in_end; // whole code units only
    unsigned char *out;
    unsigned char *out_end;
    size_t non_identical; // characters BIG5 lacks, replaced or discarded
};

// What a kernel does with a character BIG5 lacks.
enum class kernel_lacking : uint8_t {
    full_step, // end the block there
    discard,   // drop it and count it
    replace,   // write the entry's replacement byte and count it
};

struct kernel_policy {
    bool nul_ends_block; // a one-shot conversion: NUL needs the full step
    kernel_lacking lacking;
    // The entries the kernel stores (big5_store_index.h): BIG5's, or a
    // variant's in the same layout.
    const big5_store_index_t *index = &big5_store_index;
};

// A kernel of this shape (the UTF-8 kernels have it too): as it is declared,
// as a table's entry calls it, and that entry.
using kernel_run = void(kernel_cursor *c, kernel_policy policy);
using kernel_fn = kernel_run *;
using bulk_kernel = level_kernel<kernel_fn>;

// The byte order of the code units a kernel reads.
enum class unit_order { big, little };

// Each level's kernel on UCS-2BE units, and (_le) on UCS-2LE units.
// Baseline x86-64: SSE2 ASCII blocks and 8-unit scalar blocks.
kernel_run kernel_run_sse2, kernel_run_sse2_le;
// AVX2: 32-unit ASCII blocks, 8 units compacted with a byte shuffle.
kernel_run kernel_run_avx2, kernel_run_avx2_le;
// AVX-512 BW and VBMI2: 32 units compressed and stored under a mask.
kernel_run kernel_run_avx512, kernel_run_avx512_le;

// The input and the room, in bytes, that the smallest block of each level
// needs (the kernel sources' block sizes). With less of either a kernel
// converts nothing, so the caller need not call it: a short string saves the
// call. A figure too low only costs that call.
inline constexpr ptrdiff_t kernel_min_block_bytes[KERNEL_LEVELS] = {16, 16, 64};

// The kernels by level (tables/forward.cpp), and those on UCS-2LE units
// (tables/forward_le.cpp).
extern const bulk_kernel kernel_table[KERNEL_LEVELS];
extern const bulk_kernel kernel_table_le[KERNEL_LEVELS];

// The kernel of a level.
inline const bulk_kernel &kernel_of(kernel_level level) {
    return kernel_table[static_cast<int>(level)];
}
// The kernel conversions use, and the one of its level on UCS-2LE units.
inline const bulk_kernel &kernel_active() {
    return kernel_in_use(kernel_table);
}
inline const bulk_kernel &kernel_active_le() {
    return kernel_in_use(kernel_table_le);
}

#endif
