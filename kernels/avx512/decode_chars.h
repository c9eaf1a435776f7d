// The AVX-512 part of decoding that every reader of BIG5 shares (compiled
// with AVX-512 BW, VBMI2 and BMI2): where a 64-byte block's characters
// begin, and the values of a half block's characters as 16-bit units,
// looked up in an index of big5_decode_index's layout. Each reader adds only
// its output encoding (decode_avx512.cpp writes the units as UCS-2BE,
// big5_utf8.h as UTF-8). Compiled into each AVX-512 source with
// internal linkage (see kernel_level.h).
#ifndef KERNELS_AVX512_DECODE_CHARS_H
#define KERNELS_AVX512_DECODE_CHARS_H

#include "big5_decode_index_data.h"
#include "kernels/decode_kernel.h"

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace decode_chars {
namespace {

constexpr int HALF = 32; // bytes of a half block, and lanes of its units

inline uint32_t below(unsigned n) {
    return n >= 32 ? ~0U : (1U << n) - 1;
}

// The bytes of in[0..31] as 16-bit lanes.
inline __m512i bytes_as_lanes(const unsigned char *in) {
    return _mm512_cvtepu8_epi16(_mm256_loadu_si256(reinterpret_cast<const __m256i *>(in)));
}

// The 16-bit key (b0 << 8 | b1) of every byte place of in[0..31].
inline __m512i keys_of(const unsigned char *in) {
    return _mm512_or_si512(_mm512_slli_epi16(bytes_as_lanes(in), 8), bytes_as_lanes(in + 1));
}

// Where the characters of a block begin (bit i for byte i), for a block that
// begins with a character; *leads gets its lead bytes, *high its bytes of
// 0x80 or above.
inline uint64_t block_starts(__m512i bytes, uint64_t *leads, uint64_t *high) {
    *high = _mm512_movepi8_mask(bytes);
    *leads = decode_lead_bytes(*high);
    return ~(*leads << 1);
}

// Four index entries by keys[0..3], as four lanes.
inline uint64_t four_entries(const uint16_t *index, const uint16_t *keys) {
    return uint64_t{index[keys[0]]} | uint64_t{index[keys[1]]} << 16 |
           uint64_t{index[keys[2]]} << 32 | uint64_t{index[keys[3]]} << 48;
}

// The index entries of the first `count` keys (at most 16), built in
// registers (a vector stored in parts and loaded whole would wait for the
// parts). Scalar loads measured faster here than gathers; half blocks of
// real text mostly hold eight pairs or fewer, which take half the loads.
inline __m512i entries_of(const big5_decode_index_t &index, __m512i keys, unsigned count) {
    alignas(64) uint16_t k[HALF];
    _mm512_store_si512(k, keys);
    const auto q = [&index, &k](int i) {
        return static_cast<long long>(four_entries(index.stored, k + 4 * i));
    };
    if (count <= 8) {
        return _mm512_set_epi64(0, 0, 0, 0, 0, 0, q(1), q(0));
    }
    return _mm512_set_epi64(0, 0, 0, 0, q(3), q(2), q(1), q(0));
}

// The characters that begin in one half (bits of `starts`; 16 or more, as a
// half's are) as 16-bit units, UCS-2BE bytes as a little-endian load reads
// them, in the first *chars lanes; *stop gets the lanes of those the full
// step must take (NUL, illegal input, a pair without a character). Only the
// pairs are looked up (a half begins at most 16); an ASCII byte's unit is
// its key's high byte.
inline __m512i half_units(const big5_decode_index_t &index, const unsigned char *half,
                          uint32_t starts, uint32_t leads, unsigned *chars, uint32_t *stop) {
    const auto n = static_cast<unsigned>(__builtin_popcount(starts));
    const __m512i all_keys = keys_of(half);
    const __m512i keys = _mm512_maskz_compress_epi16(starts, all_keys);
    // Which characters are pairs, in the order of the characters; the pairs'
    // keys compressed from the keys of every place, beside the characters'.
    const __mmask32 pairs = _pext_u32(leads, starts);
    const __m512i pair_keys = _mm512_maskz_compress_epi16(leads, all_keys);
    const __m512i pair_units =
        entries_of(index, pair_keys, static_cast<unsigned>(__builtin_popcount(pairs)));
    const __m512i ascii_units =
        _mm512_and_si512(keys, _mm512_set1_epi16(static_cast<short>(0xFF00)));
    const __m512i units = _mm512_mask_expand_epi16(ascii_units, pairs, pair_units);
    *chars = n;
    *stop = _mm512_testn_epi16_mask(units, units) & below(n);
    return units;
}

// The lead bytes of a block of 32 pairs at fixed places.
constexpr uint64_t PAIRS_ONLY = 0x5555555555555555ULL;

// The entry of the pair at `in`, read straight from the input.
inline uint64_t pair_entry(const big5_decode_index_t &index, const unsigned char *in) {
    uint16_t bytes;
    memcpy(&bytes, in, sizeof bytes); // b0 | b1 << 8 on this little-endian target
    return index.stored[static_cast<uint16_t>(bytes << 8 | bytes >> 8)];
}

// The units of a block of 32 pairs (lead bytes PAIRS_ONLY), their keys read
// from the input and their entries built in registers, without the work of
// finding the characters; *stop gets the lanes of those that are no
// character.
inline __m512i pair_units(const big5_decode_index_t &index, const unsigned char *in,
                          uint32_t *stop) {
    const auto q = [&index, in](int i) {
        const unsigned char *const p = in + 8 * i;
        return static_cast<long long>(pair_entry(index, p) | pair_entry(index, p + 2) << 16 |
                                      pair_entry(index, p + 4) << 32 |
                                      pair_entry(index, p + 6) << 48);
    };
    const __m512i units = _mm512_set_epi64(q(7), q(6), q(5), q(4), q(3), q(2), q(1), q(0));
    *stop = _mm512_testn_epi16_mask(units, units);
    return units;
}

} // namespace
} // namespace decode_chars

#endif
