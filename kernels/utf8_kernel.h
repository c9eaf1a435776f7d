// The kernels of the UTF-8 pairs' bulk paths, one pair of them per
// instruction-set level: UTF-8 -> BIG5 (validation and decoding fused with
// the lookup of the store index the policy names: BIG5's, CP950's or
// BIG5-HKSCS's) and BIG5 -> UTF-8 (the lookup of big5_decode_index fused
// with encoding; big5_utf8_*.h serve the variants' decode indexes). A kernel converts from c->in as
// far as it can and stops at the first character the engine's full step
// must take (see utf8_steps.h), at one that does not fit the room, or at the
// end of the input; it writes every character whole and nothing past
// c->out_end. The level is that of the forward kernels (bulk_kernel.h),
// chosen at first use from what the CPU supports.
#ifndef KERNELS_UTF8_KERNEL_H
#define KERNELS_UTF8_KERNEL_H

#include "bulk_kernel.h"

struct utf8_kernels {
    kernel_level level;
    const char *name;
    kernel_fn utf8_big5; // policy: NUL, characters the target lacks, the target's index
    kernel_fn big5_utf8; // policy: NUL only
};

// Baseline x86-64: 16 ASCII bytes at once with SSE2, other characters one by one.
void utf8_big5_run_sse2(kernel_cursor *c, kernel_policy policy);
void big5_utf8_run_sse2(kernel_cursor *c, kernel_policy policy);
// AVX2: 32 ASCII bytes at once; into BIG5 also runs of 8 three-byte
// characters; other characters one by one.
void utf8_big5_run_avx2(kernel_cursor *c, kernel_policy policy);
void big5_utf8_run_avx2(kernel_cursor *c, kernel_policy policy);
// AVX-512 BW, VBMI and VBMI2: 64-byte blocks, their characters' bytes
// compressed or permuted into lanes, looked up and the output compressed
// into place.
void utf8_big5_run_avx512(kernel_cursor *c, kernel_policy policy);
void big5_utf8_run_avx512(kernel_cursor *c, kernel_policy policy);

// The kernels by level (utf8_kernel_table.cpp).
extern const utf8_kernels utf8_kernel_table[KERNEL_LEVELS];

// The kernels conversions use now: those of kernel_active()'s level.
const utf8_kernels &utf8_kernels_active();

#endif
