// CP950 -> UTF-8 at the AVX-512 level: the BIG5 kernel (big5_utf8.h)
// over CP950's decode index.
#include "big5_utf8.h"
#include "kernels/utf8_kernel.h"

void cp950_utf8_run_avx512(kernel_cursor *c, kernel_policy policy) {
    big5_utf8_on<cp950_decode_index>(c, policy);
}
