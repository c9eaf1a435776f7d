// Byte-order and width changes of code units for the pairs on Python's str
// forms: the BIG5 kernels read and write UCS-2BE, so a little-endian or
// one-byte form is brought to it (and back) a cache-sized piece at a time.
// Baseline x86-64 (SSE2); see kernel_level.h for why these sources include
// nothing with inline functions of external linkage.
#ifndef KERNELS_UNIT_ORDER_H
#define KERNELS_UNIT_ORDER_H

#include <cstddef>

// The 16-bit units of `in` with their two bytes swapped, into `out` (which
// may be `in`).
void swap_units16(const unsigned char *in, unsigned char *out, size_t units);

// The UCS-2BE units of `in` as UCS-4LE units into `out` (4 bytes a unit).
void widen_ucs2be_to_ucs4le(const unsigned char *in, unsigned char *out, size_t units);

// How many of the first n bytes are ASCII before the first byte of 0x80 or
// above (or, with nul_ends, the first NUL).
size_t ascii_prefix(const unsigned char *in, size_t n, bool nul_ends);

#endif
