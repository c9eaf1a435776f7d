// The kernels of CP950 -> UTF-8's bulk path, one per instruction-set level:
// BIG5 -> UTF-8's (utf8_kernel.h) over CP950's decode index, which has the
// layout of BIG5's. The level is that of the forward kernels.
#ifndef KERNELS_CP950_UTF8_KERNEL_H
#define KERNELS_CP950_UTF8_KERNEL_H

#include "big5_decode_index_data.h"
#include "bulk_kernel.h"

// cp950_index.h's, declared here without its inline functions (see
// bulk_kernel.h).
extern const big5_decode_index_t cp950_decode_index [[gnu::visibility("hidden")]];

void cp950_utf8_run_sse2(kernel_cursor *c, kernel_policy policy);
void cp950_utf8_run_avx2(kernel_cursor *c, kernel_policy policy);
void cp950_utf8_run_avx512(kernel_cursor *c, kernel_policy policy);

// The kernel of kernel_active()'s level (cp950_utf8_kernel_table.cpp).
kernel_fn cp950_utf8_kernel_active();

#endif
