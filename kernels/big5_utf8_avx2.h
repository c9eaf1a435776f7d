// The AVX2 BIG5 -> UTF-8 kernel, a template over the decode index (its
// sources are compiled with -mavx2 -mpopcnt): 32 ASCII bytes at once, other
// characters one at a time (big5_utf8_steps.h).
#ifndef KERNELS_BIG5_UTF8_AVX2_H
#define KERNELS_BIG5_UTF8_AVX2_H

#include "big5_utf8_steps.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 32;

inline bool ascii32(const unsigned char *in, unsigned char *out, bool nul_ends) {
    const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
    unsigned other = static_cast<unsigned>(_mm256_movemask_epi8(bytes));
    if (nul_ends) {
        other |= static_cast<unsigned>(
            _mm256_movemask_epi8(_mm256_cmpeq_epi8(bytes, _mm256_setzero_si256())));
    }
    if (other != 0) {
        return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), bytes);
    return true;
}

template <const big5_decode_index_t &Index>
void big5_utf8_avx2_on(kernel_cursor *c, kernel_policy policy) {
    big5_utf8_by_steps<ascii32, ASCII_BYTES, 32, Index>(c, policy);
}

} // namespace

#endif
