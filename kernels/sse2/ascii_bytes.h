// The baseline UTF-8 kernels' ASCII blocks, both directions: 16 bytes at
// once with SSE2. Internal linkage (see kernel_level.h).
#ifndef KERNELS_SSE2_ASCII_BYTES_H
#define KERNELS_SSE2_ASCII_BYTES_H

#include <cstddef>

#include <emmintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 16;
// Characters taken one by one before ASCII blocks are tried again: in text
// that mixes ASCII with other characters, trying at every ASCII byte would
// mostly fail.
constexpr int STEP_CHARS = 16;

// 16 ASCII bytes (NUL among them only when it is text) copied; false, with
// nothing written, when a byte is something else.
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

} // namespace

#endif
