// The kernels of the UTF-8 pairs' bulk paths, one of each family per
// instruction-set level (kernel_level.h): UTF-8 -> BIG5 (validation and
// decoding fused with the lookup of the store index the policy names:
// BIG5's, CP950's or BIG5-HKSCS's) and BIG5 -> UTF-8 (the lookup of a decode
// index fused with encoding), the latter once over each decode index:
// big5_decode_index, CP950's and BIG5-HKSCS's kernel index (which holds the
// codes of BMP code points only). A kernel converts from c->in as far as it
// can and stops at the first character the engine's full step must take
// (see utf8_steps.h), at one that does not fit the room, or at the end of
// the input; it writes every character whole and nothing past c->out_end.
#ifndef KERNELS_UTF8_KERNEL_H
#define KERNELS_UTF8_KERNEL_H

#include "bulk_kernel.h"

// Baseline x86-64: 16 ASCII bytes at once with SSE2, other characters one by one.
kernel_run utf8_big5_run_sse2, big5_utf8_run_sse2, cp950_utf8_run_sse2, big5hkscs_utf8_run_sse2;
// AVX2: 32 ASCII bytes at once; into BIG5 also runs of 8 three-byte
// characters; other characters one by one.
kernel_run utf8_big5_run_avx2, big5_utf8_run_avx2, cp950_utf8_run_avx2, big5hkscs_utf8_run_avx2;
// AVX-512 BW, VBMI and VBMI2: 64-byte blocks, their characters' bytes
// compressed or permuted into lanes, looked up and the output compressed
// into place.
kernel_run utf8_big5_run_avx512, big5_utf8_run_avx512, cp950_utf8_run_avx512,
    big5hkscs_utf8_run_avx512;

// The kernels by level, each family's table a source of its own (tables/):
// a module links only the families it calls.
extern const bulk_kernel utf8_big5_kernel_table[KERNEL_LEVELS]; // policy: NUL, lacking, index
extern const bulk_kernel big5_utf8_kernel_table[KERNEL_LEVELS]; // policy: NUL only
extern const bulk_kernel cp950_utf8_kernel_table[KERNEL_LEVELS];
extern const bulk_kernel big5hkscs_utf8_kernel_table[KERNEL_LEVELS];

// The kernels conversions use.
inline kernel_fn utf8_big5_kernel_active() {
    return kernel_in_use(utf8_big5_kernel_table).run;
}
inline kernel_fn big5_utf8_kernel_active() {
    return kernel_in_use(big5_utf8_kernel_table).run;
}
inline kernel_fn cp950_utf8_kernel_active() {
    return kernel_in_use(cp950_utf8_kernel_table).run;
}
inline kernel_fn big5hkscs_utf8_kernel_active() {
    return kernel_in_use(big5hkscs_utf8_kernel_table).run;
}

#endif
