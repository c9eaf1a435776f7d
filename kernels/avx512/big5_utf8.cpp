// BIG5 -> UTF-8 at the AVX-512 level (big5_utf8.h).
#include "big5_utf8.h"
#include "kernels/utf8_kernel.h"

void big5_utf8_run_avx512(kernel_cursor *c, kernel_policy policy) {
    big5_utf8_on<big5_decode_index>(c, policy);
}
