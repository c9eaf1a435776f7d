// What the AVX-512 kernel sources share: masks of the low bytes, 32-bit lane
// shifts and constants in the zero-masked forms, and the copy of a block of
// 64 ASCII bytes. Each kernel source compiled with the AVX-512 flags includes
// it, each its own copy (internal linkage, see bulk_kernel.h).
#ifndef KERNELS_AVX512_BLOCKS_H
#define KERNELS_AVX512_BLOCKS_H

#include <cstdint>

#include <immintrin.h>

namespace {

// The low n bits of a 64-bit mask.
inline uint64_t below64(unsigned n) {
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

// The zero-masked forms with every lane: gcc 12 warns on the plain ones'
// undefined operand.
constexpr __mmask16 ALL16 = 0xFFFF;

inline __m512i shl(__m512i v, unsigned n) {
    return _mm512_maskz_slli_epi32(ALL16, v, n);
}
inline __m512i shr(__m512i v, unsigned n) {
    return _mm512_maskz_srli_epi32(ALL16, v, n);
}
inline __m512i set1(int v) {
    return _mm512_set1_epi32(v);
}

// 64 ASCII bytes (NUL among them only when it is text) copied; false, with
// nothing written, when a byte is something else.
inline bool ascii64(const unsigned char *in, unsigned char *out, bool nul_ends) {
    const __m512i bytes = _mm512_loadu_si512(in);
    __mmask64 other = _mm512_movepi8_mask(bytes);
    if (nul_ends) {
        other |= _mm512_testn_epi8_mask(bytes, bytes);
    }
    if (other != 0) {
        return false;
    }
    _mm512_storeu_si512(out, bytes);
    return true;
}

} // namespace

#endif
