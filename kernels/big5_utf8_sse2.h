// The baseline BIG5 -> UTF-8 kernel, a template over the decode index: 16
// ASCII bytes at once with SSE2, other characters one at a time
// (big5_utf8_steps.h).
#ifndef KERNELS_BIG5_UTF8_SSE2_H
#define KERNELS_BIG5_UTF8_SSE2_H

#include "big5_utf8_steps.h"

#include <emmintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 16;

inline bool ascii16(const unsigned char *in, unsigned char *out, bool nul_ends) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    int other = _mm_movemask_epi8(bytes);
    if (nul_ends) {
        other |= _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128()));
    }
    if (other != 0) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), bytes);
    return true;
}

template <const big5_decode_index_t &Index>
void big5_utf8_sse2_on(kernel_cursor *c, kernel_policy policy) {
    big5_utf8_by_steps<ascii16, ASCII_BYTES, 16, Index>(c, policy);
}

} // namespace

#endif
