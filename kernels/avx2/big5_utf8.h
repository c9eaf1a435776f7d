// The AVX2 BIG5 -> UTF-8 kernel, a template over the decode index: 32 ASCII
// bytes at once, other characters one at a time (big5_utf8_steps.h).
#ifndef KERNELS_AVX2_BIG5_UTF8_H
#define KERNELS_AVX2_BIG5_UTF8_H

#include "ascii_bytes.h"
#include "kernels/big5_utf8_steps.h"

namespace {

template <const big5_decode_index_t &Index>
void big5_utf8_on(kernel_cursor *c, kernel_policy policy) {
    big5_utf8_by_steps<ascii32, ASCII_BYTES, STEP_CHARS, Index>(c, policy);
}

} // namespace

#endif
