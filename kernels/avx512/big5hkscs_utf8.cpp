// BIG5-HKSCS -> UTF-8 at the AVX-512 level: the BIG5 kernel (big5_utf8.h)
// over BIG5-HKSCS's kernel decode index.
#include "big5_utf8.h"
#include "kernels/utf8_kernel.h"

void big5hkscs_utf8_run_avx512(kernel_cursor *c, kernel_policy policy) {
    big5_utf8_on<big5hkscs_kernel_decode_index>(c, policy);
}
