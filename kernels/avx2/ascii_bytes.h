// The AVX2 UTF-8 kernels' ASCII blocks, both directions: 32 bytes at once.
// Internal linkage (see kernel_level.h).
#ifndef KERNELS_AVX2_ASCII_BYTES_H
#define KERNELS_AVX2_ASCII_BYTES_H

#include <cstddef>

#include <immintrin.h>

namespace {

constexpr ptrdiff_t ASCII_BYTES = 32;
// Characters taken one by one before ASCII blocks are tried again.
constexpr int STEP_CHARS = 32;

// 32 ASCII bytes (NUL among them only when it is text) copied; false, with
// nothing written, when a byte is something else.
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

} // namespace

#endif
