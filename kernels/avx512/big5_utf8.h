// The AVX-512 BIG5 -> UTF-8 kernel, a template over the decode index (its
// sources are compiled with -mavx512f -mavx512bw -mavx512vbmi2 -mpopcnt):
// 64-byte blocks. ASCII blocks are copied whole. In other blocks the
// characters are found and looked up as the decoding kernel finds and looks
// them up (decode_chars.h); their values are encoded 16 to a vector,
// the output bytes compressed into place (VBMI2) and written with a masked
// store, which touches no byte past the output. A block that holds anything
// else (NUL, illegal input, a pair without a character) is left to the
// characters one by one, which stop where the full step must take over.
#ifndef KERNELS_AVX512_BIG5_UTF8_H
#define KERNELS_AVX512_BIG5_UTF8_H

#include "blocks.h"
#include "decode_chars.h"
#include "kernels/big5_utf8_steps.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t BLOCK = 64;
constexpr int LANES = 16;
// Characters taken one by one after a block the vectors did not take.
constexpr int STEP_CHARS = 64;
// A block's input (one byte more for a pair that ends past it) and its
// worst case of output (a pair's three bytes for its two).
constexpr ptrdiff_t BLOCK_INPUT = BLOCK + 1;
constexpr ptrdiff_t BLOCK_ROOM = 3 * BLOCK / 2 + 1;

// The UTF-8 of 16 values below 0x10000, one lane each, first byte lowest,
// and a mask of the bytes that belong to it.
inline __m512i utf8_of(__m512i cp, uint64_t *bytes) {
    const __m512i low6 = set1(0x3F);
    const __m512i top = set1(0x80);
    const __m512i two = _mm512_or_si512(_mm512_or_si512(set1(0xC0), shr(cp, 6)),
                                        shl(_mm512_or_si512(top, _mm512_and_si512(cp, low6)), 8));
    const __m512i three = _mm512_or_si512(
        _mm512_or_si512(_mm512_or_si512(set1(0xE0), shr(cp, 12)),
                        shl(_mm512_or_si512(top, _mm512_and_si512(shr(cp, 6), low6)), 8)),
        shl(_mm512_or_si512(top, _mm512_and_si512(cp, low6)), 16));
    const __mmask16 multi = _mm512_cmpge_epu32_mask(cp, set1(0x80));
    const __mmask16 long3 = _mm512_cmpge_epu32_mask(cp, set1(0x800));
    __m512i out = _mm512_mask_mov_epi32(cp, multi, two);
    out = _mm512_mask_mov_epi32(out, long3, three);
    __m512i len_bytes = _mm512_mask_mov_epi32(set1(0xFF), multi, set1(0xFFFF));
    len_bytes = _mm512_mask_mov_epi32(len_bytes, long3, set1(0xFFFFFF));
    *bytes = _mm512_movepi8_mask(len_bytes);
    return out;
}

// The UTF-8 of the values of up to 16 characters (`count` of them and
// beyond) compressed into place at out; returns the bytes written.
inline unsigned store_utf8(unsigned char *out, __m512i cp, unsigned count) {
    uint64_t bytes = 0;
    const __m512i utf8 = utf8_of(cp, &bytes);
    // Bytes of lanes past the characters are not kept.
    bytes &= below64(4 * (count < LANES ? count : LANES));
    const auto len = static_cast<unsigned>(__builtin_popcountll(bytes));
    _mm512_mask_storeu_epi8(out, below64(len), _mm512_maskz_compress_epi8(bytes, utf8));
    return len;
}

// The UTF-8 of the first `count` units of 32 (16 or more) at out; returns
// the bytes written.
inline unsigned store_half(unsigned char *out, __m512i units, unsigned count) {
    // The units hold UCS-2BE bytes: swapped into values.
    const __m512i swap = _mm512_set4_epi32(0x0E0F0C0D, 0x0A0B0809, 0x06070405, 0x02030001);
    const __m512i values = _mm512_shuffle_epi8(units, swap);
    const __m512i first =
        _mm512_maskz_cvtepu16_epi32(ALL16, _mm512_maskz_extracti64x4_epi64(0xF, values, 0));
    const __m512i second =
        _mm512_maskz_cvtepu16_epi32(ALL16, _mm512_maskz_extracti64x4_epi64(0xF, values, 1));
    const unsigned len = store_utf8(out, first, count);
    return len + store_utf8(out + len, second, count - LANES);
}

// One block of 64 bytes that is not all ASCII; false, with nothing written,
// when the characters one by one must take it. Needs BLOCK_INPUT bytes of
// input and BLOCK_ROOM of room.
template <const big5_decode_index_t &Index>
[[gnu::always_inline]] inline bool big5_utf8_block(kernel_position &p) {
    using namespace decode_chars;
    const __m512i bytes = _mm512_loadu_si512(p.in);
    uint64_t leads = 0;
    uint64_t high = 0;
    const uint64_t starts = block_starts(bytes, &leads, &high);
    if (leads == PAIRS_ONLY) {
        uint32_t stop = 0;
        const __m512i units = pair_units(Index, p.in, &stop);
        if (stop != 0) {
            return false;
        }
        p.out += store_half(p.out, units, 2 * LANES);
        p.in += BLOCK;
        return true;
    }
    unsigned first_count = 0;
    unsigned second_count = 0;
    uint32_t first_stop = 0;
    uint32_t second_stop = 0;
    const __m512i first = half_units(Index, p.in, static_cast<uint32_t>(starts),
                                     static_cast<uint32_t>(leads), &first_count, &first_stop);
    const __m512i second =
        half_units(Index, p.in + HALF, static_cast<uint32_t>(starts >> 32),
                   static_cast<uint32_t>(leads >> 32), &second_count, &second_stop);
    if ((first_stop | second_stop) != 0) {
        return false;
    }
    unsigned char *out = p.out;
    out += store_half(out, first, first_count);
    out += store_half(out, second, second_count);
    p.out = out;
    p.in += BLOCK + static_cast<ptrdiff_t>(leads >> 63);
    return true;
}

template <const big5_decode_index_t &Index>
void big5_utf8_on(kernel_cursor *c, kernel_policy policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    for (;;) {
        while (in_end - p.in >= BLOCK_INPUT && out_end - p.out >= BLOCK_ROOM) {
            if (ascii64(p.in, p.out, policy.nul_ends_block)) {
                p.in += BLOCK;
                p.out += BLOCK;
            } else if (!big5_utf8_block<Index>(p)) {
                break;
            }
        }
        if (p.in == in_end ||
            !steps<big5_utf8_step<Index>>(p, in_end, out_end, policy, STEP_CHARS)) {
            break;
        }
        if (in_end - p.in < BLOCK_INPUT || out_end - p.out < BLOCK_ROOM) {
            // Too little left for a block: the rest one by one.
            while (p.in != in_end && big5_utf8_step<Index>(p, in_end, out_end, policy)) {
            }
            break;
        }
    }
    give_back(p, c);
}

} // namespace

#endif
