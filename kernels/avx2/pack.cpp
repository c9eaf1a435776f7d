// The AVX2 packing kernel (compiled with -mavx2): sixteen values at a time,
// the rest as the baseline packs them.
#include "kernels/pack_kernel.h"

#include <immintrin.h>

size_t pack_ucs4_avx2(const unsigned char *in, size_t most, unsigned char *units) {
    const __m256i swap = _mm256_setr_epi8(1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14, 1,
                                          0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
    size_t n = 0;
    for (; n + 16 <= most; n += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + n * 4));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in + n * 4 + 32));
        const __m256i above = _mm256_or_si256(_mm256_srli_epi32(a, 16), _mm256_srli_epi32(b, 16));
        if (!_mm256_testz_si256(above, above)) {
            break;
        }
        // Packing works within 128-bit lanes: the permutation puts the
        // quarters back in order before the bytes of each unit are swapped.
        const __m256i words = _mm256_permute4x64_epi64(_mm256_packus_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(units + n * 2),
                            _mm256_shuffle_epi8(words, swap));
    }
    return n + pack_ucs4_sse2(in + n * 4, most - n, units + n * 2);
}
