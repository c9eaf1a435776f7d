// The kernels of BIG5-HKSCS -> UTF-8's bulk path, one per instruction-set
// level: BIG5 -> UTF-8's (utf8_kernel.h) over BIG5-HKSCS's kernel decode
// index, which has the layout of BIG5's and holds the codes of BMP code
// points only. The level is that of the forward kernels.
#ifndef KERNELS_BIG5HKSCS_UTF8_KERNEL_H
#define KERNELS_BIG5HKSCS_UTF8_KERNEL_H

#include "big5_decode_index_data.h"
#include "bulk_kernel.h"

// big5hkscs_index.h's, declared here without its inline functions (see
// bulk_kernel.h).
extern const big5_decode_index_t big5hkscs_kernel_decode_index [[gnu::visibility("hidden")]];

void big5hkscs_utf8_run_sse2(kernel_cursor *c, kernel_policy policy);
void big5hkscs_utf8_run_avx2(kernel_cursor *c, kernel_policy policy);
void big5hkscs_utf8_run_avx512(kernel_cursor *c, kernel_policy policy);

// The kernel of kernel_active()'s level (big5hkscs_utf8_kernel_table.cpp).
kernel_fn big5hkscs_utf8_kernel_active();

#endif
