// The baseline packing kernel (SSE2, part of the x86-64 baseline).
#include "kernels/pack_kernel.h"

#include <cstdint>
#include <cstring>

#include <emmintrin.h>

namespace {

constexpr size_t VALUE_BYTES = 4;
constexpr size_t UNIT_BYTES = 2;

// Eight values as UCS-2BE units when none is above the BMP; false otherwise.
bool pack_eight(const unsigned char *in, unsigned char *units) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in + 16));
    const __m128i above = _mm_or_si128(_mm_srli_epi32(lo, 16), _mm_srli_epi32(hi, 16));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(above, _mm_setzero_si128())) != 0xFFFF) {
        return false;
    }
    // Signed packing keeps 16 bits once the values are moved into its range.
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i words = _mm_add_epi16(
        _mm_packs_epi32(_mm_sub_epi32(lo, bias), _mm_sub_epi32(hi, bias)), _mm_set1_epi16(-0x8000));
    const __m128i swapped = _mm_or_si128(_mm_slli_epi16(words, 8), _mm_srli_epi16(words, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(units), swapped);
    return true;
}

} // namespace

size_t pack_ucs4_sse2(const unsigned char *in, size_t most, unsigned char *units) {
    size_t n = 0;
    while (n + 8 <= most && pack_eight(in + n * VALUE_BYTES, units + n * UNIT_BYTES)) {
        n += 8;
    }
    for (; n < most; ++n) {
        uint32_t value;
        memcpy(&value, in + n * VALUE_BYTES, sizeof value);
        if (value > 0xFFFF) {
            break;
        }
        units[n * UNIT_BYTES] = static_cast<unsigned char>(value >> 8);
        units[n * UNIT_BYTES + 1] = static_cast<unsigned char>(value);
    }
    return n;
}
