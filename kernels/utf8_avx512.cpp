// The AVX-512 UTF-8 kernels (compiled with -mavx512f -mavx512bw
// -mavx512vbmi2 -mpopcnt): 64-byte blocks. ASCII blocks are copied whole.
// In other blocks every byte is classed at once (ASCII, continuation, lead
// of two or three bytes), the block's structure checked against its lead
// bytes, and the bytes of each character compressed into one lane per
// character (VBMI2), 16 characters a vector; their table entries are
// gathered and the output bytes compressed into place and written with a
// masked store, which touches no byte past the output. A block that holds
// anything else (ill-formed or four-byte sequences, NUL that ends a one-shot
// conversion, a character for the full step) is left to the characters one
// by one, which stop where the full step must take over.
#include "utf8_kernel.h"
#include "utf8_steps.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t BLOCK = 64;
constexpr int LANES = 16;
// Characters taken one by one after a block the vectors did not take.
constexpr int STEP_CHARS = 64;

inline uint64_t below64(unsigned n) {
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

// The zero-masked forms with every lane: gcc 12 warns on the plain ones'
// undefined operand.
constexpr __mmask16 ALL16 = 0xFFFF;

// Bytes 16 * G to 16 * G + 15 of `packed`, one 32-bit lane each.
template <int G> inline __m512i bytes_to_lanes(__m512i packed) {
    return _mm512_maskz_cvtepu8_epi32(ALL16, _mm512_maskz_extracti32x4_epi32(0xF, packed, G));
}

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

// ---- UTF-8 -> BIG5 ----------------------------------------------------

// The store entries of 16 characters whose bytes are lanes of b0, b1, b2;
// lanes outside `lanes` get the full step's entry.
inline __m512i utf8_entries(__m512i b0, __m512i b1, __m512i b2, __mmask16 lanes) {
    const __m512i low6 = set1(0x3F);
    const __m512i cp2 =
        _mm512_or_si512(shl(_mm512_and_si512(b0, set1(0x1F)), 6), _mm512_and_si512(b1, low6));
    const __m512i cp3 = _mm512_or_si512(_mm512_or_si512(shl(_mm512_and_si512(b0, set1(0x0F)), 12),
                                                        shl(_mm512_and_si512(b1, low6), 6)),
                                        _mm512_and_si512(b2, low6));
    const __mmask16 two = _mm512_cmpge_epu32_mask(b0, set1(0xC0));
    const __mmask16 three = _mm512_cmpge_epu32_mask(b0, set1(0xE0));
    __m512i cp = _mm512_mask_mov_epi32(b0, two, cp2);
    cp = _mm512_mask_mov_epi32(cp, three, cp3);
    const __m512i slot = _mm512_or_si512(shl(_mm512_and_si512(cp, set1(0xFF)), 8), shr(cp, 8));
    // A 32-bit load reads the entry after the slot's too: the last slot,
    // U+FFFF's, which the full step takes anyway, is not loaded.
    const __mmask16 load = lanes & _mm512_cmpneq_epu32_mask(slot, set1(0xFFFF));
    const __m512i gathered = _mm512_mask_i32gather_epi32(set1(BIG5_STORE_FULL_STEP), load, slot,
                                                         big5_store_index.entry, 2);
    return _mm512_and_si512(gathered, set1(0xFFFF));
}

// The masks of a block of UTF-8: where its characters begin, and how many
// of its bytes the characters that end within it take; false when it holds
// anything but ASCII and well-formed two- and three-byte characters (and,
// when NUL ends the block, a NUL).
inline bool utf8_block_starts(const unsigned char *in, bool nul_ends, uint64_t *starts,
                              unsigned *taken, __m512i *v0, __m512i *v1, __m512i *v2) {
    *v0 = _mm512_loadu_si512(in);
    *v1 = _mm512_loadu_si512(in + 1);
    *v2 = _mm512_loadu_si512(in + 2);
    const __m512i b = *v0;
    const uint64_t ascii = ~_mm512_movepi8_mask(b);
    const uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(b, _mm512_set1_epi8(-64)),
                                                 _mm512_set1_epi8(static_cast<char>(0x80)));
    const uint64_t lead2 = _mm512_cmple_epu8_mask(
        _mm512_sub_epi8(b, _mm512_set1_epi8(static_cast<char>(0xC2))), _mm512_set1_epi8(0x1D));
    const uint64_t lead3 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(b, _mm512_set1_epi8(-16)),
                                                  _mm512_set1_epi8(static_cast<char>(0xE0)));
    // A character cut by the block's end is left for the next block.
    unsigned len = BLOCK;
    if (lead3 >> 62 & 1) {
        len = 62;
    } else if ((lead2 | lead3) >> 63) {
        len = 63;
    }
    const uint64_t within = below64(len);
    // The continuation bytes the block's leads need: all of them lie within
    // the block, so those beyond `len` are bytes the leads lack.
    const uint64_t needed =
        ((lead2 & within) << 1) | ((lead3 & within) << 1) | ((lead3 & within) << 2);
    uint64_t bad = ((cont & within) ^ needed) | (~(ascii | cont | lead2 | lead3) & within);
    // Overlong three-byte forms and surrogates, by the byte after E0 or ED.
    const __m512i next = *v1;
    uint64_t bad_second =
        _mm512_mask_cmplt_epu8_mask(_mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(-32)), next,
                                    _mm512_set1_epi8(static_cast<char>(0xA0)));
    bad_second |= _mm512_mask_cmpgt_epu8_mask(
        _mm512_cmpeq_epi8_mask(b, _mm512_set1_epi8(static_cast<char>(0xED))), next,
        _mm512_set1_epi8(static_cast<char>(0x9F)));
    if (nul_ends) {
        bad_second |= _mm512_testn_epi8_mask(b, b);
    }
    if ((bad | (bad_second & within)) != 0) {
        return false;
    }
    *starts = ~cont & within;
    *taken = len;
    return true;
}

// The output of 32 entries (16-bit lanes) compressed to the front: the low
// byte of each entry in `lanes`, the high byte too where the low byte has
// its top bit. Returns the bytes written.
inline unsigned store_big5(unsigned char *out, __m512i entries16, uint32_t lanes) {
    const uint32_t two = _mm512_test_epi16_mask(entries16, _mm512_set1_epi16(0x80)) & lanes;
    const __m512i keep_bytes =
        _mm512_or_si512(_mm512_maskz_mov_epi16(lanes, _mm512_set1_epi16(0x00FF)),
                        _mm512_maskz_mov_epi16(two, _mm512_set1_epi16(static_cast<short>(0xFF00))));
    const uint64_t keep = _mm512_movepi8_mask(keep_bytes);
    const auto len = static_cast<unsigned>(__builtin_popcountll(keep));
    _mm512_mask_storeu_epi8(out, below64(len), _mm512_maskz_compress_epi8(keep, entries16));
    return len;
}

// The low 16 bits of the 32-bit lanes of lo, then of hi, as 32 16-bit lanes.
inline __m512i pack_entries(__m512i lo, __m512i hi) {
    const __m512i even =
        _mm512_set_epi16(62, 60, 58, 56, 54, 52, 50, 48, 46, 44, 42, 40, 38, 36, 34, 32, 30, 28, 26,
                         24, 22, 20, 18, 16, 14, 12, 10, 8, 6, 4, 2, 0);
    return _mm512_permutex2var_epi16(lo, even, hi);
}

// The entries of characters 16 * G to 16 * G + 15 of a block into e[G], and
// which of them BIG5 lacks into lacking[G]; false when one needs the full step.
template <int G>
inline bool utf8_group(__m512i b0, __m512i b1, __m512i b2, uint64_t lanes, bool lacking_full_step,
                       __m512i *e, __mmask16 *lacking) {
    const auto in_group = static_cast<__mmask16>(lanes >> (LANES * G));
    e[G] =
        utf8_entries(bytes_to_lanes<G>(b0), bytes_to_lanes<G>(b1), bytes_to_lanes<G>(b2), in_group);
    const __mmask16 special =
        _mm512_mask_cmpge_epu32_mask(in_group, e[G], set1(BIG5_STORE_SPECIAL));
    const __mmask16 full = _mm512_mask_cmpeq_epu32_mask(special, e[G], set1(BIG5_STORE_FULL_STEP));
    lacking[G] = special;
    return full == 0 && (special == 0 || !lacking_full_step);
}

// One block of 64 bytes that is not all ASCII; false, with nothing written,
// when the characters one by one must take it. Needs 66 bytes of input and
// 64 of room.
// Inline, so that the position stays in registers: handed through memory, a
// block's scalar stores of it would stall the next block's vector load.
[[gnu::always_inline]] inline bool utf8_big5_block(kernel_position &p,
                                                   const kernel_policy &policy) {
    uint64_t starts = 0;
    unsigned taken = 0;
    __m512i v0, v1, v2;
    if (!utf8_block_starts(p.in, policy.nul_ends_block, &starts, &taken, &v0, &v1, &v2)) {
        return false;
    }
    const auto chars = static_cast<unsigned>(__builtin_popcountll(starts));
    const __m512i b0 = _mm512_maskz_compress_epi8(starts, v0);
    const __m512i b1 = _mm512_maskz_compress_epi8(starts, v1);
    const __m512i b2 = _mm512_maskz_compress_epi8(starts, v2);
    const uint64_t lanes = below64(chars);
    __m512i e[4] = {};
    __mmask16 lacking[4] = {0, 0, 0, 0};
    // Groups of 16 characters as far as the block has them; a group that
    // needs the full step leaves the block to it.
    const bool full_step = policy.lacking == kernel_lacking::full_step;
    if (!utf8_group<0>(b0, b1, b2, lanes, full_step, e, lacking) ||
        (chars > 16 && !utf8_group<1>(b0, b1, b2, lanes, full_step, e, lacking)) ||
        (chars > 32 && !utf8_group<2>(b0, b1, b2, lanes, full_step, e, lacking)) ||
        (chars > 48 && !utf8_group<3>(b0, b1, b2, lanes, full_step, e, lacking))) {
        return false;
    }
    uint64_t keep = lanes;
    if (policy.lacking == kernel_lacking::discard) {
        keep &= ~(uint64_t{lacking[0]} | uint64_t{lacking[1]} << 16 | uint64_t{lacking[2]} << 32 |
                  uint64_t{lacking[3]} << 48);
    }
    unsigned char *out = p.out;
    out += store_big5(out, pack_entries(e[0], e[1]), static_cast<uint32_t>(keep));
    if (chars > 32) {
        out += store_big5(out, pack_entries(e[2], e[3]), static_cast<uint32_t>(keep >> 32));
    }
    p.out = out;
    p.non_identical +=
        static_cast<unsigned>(__builtin_popcount(lacking[0]) + __builtin_popcount(lacking[1]) +
                              __builtin_popcount(lacking[2]) + __builtin_popcount(lacking[3]));
    p.in += taken;
    return true;
}

// ---- the runs ---------------------------------------------------------

template <bool (*Block)(kernel_position &, const kernel_policy &),
          bool (*Step)(kernel_position &, const unsigned char *, const unsigned char *,
                       const kernel_policy &)>
void run(kernel_cursor *c, kernel_policy policy, ptrdiff_t block_input, ptrdiff_t block_room) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    for (;;) {
        while (in_end - p.in >= block_input && out_end - p.out >= block_room) {
            if (ascii64(p.in, p.out, policy.nul_ends_block)) {
                p.in += BLOCK;
                p.out += BLOCK;
            } else if (!Block(p, policy)) {
                break;
            }
        }
        if (p.in == in_end || !steps<Step>(p, in_end, out_end, policy, STEP_CHARS)) {
            break;
        }
        if (in_end - p.in < block_input || out_end - p.out < block_room) {
            // Too little left for a block: the rest one by one.
            while (p.in != in_end && Step(p, in_end, out_end, policy)) {
            }
            break;
        }
    }
    give_back(p, c);
}

} // namespace

void utf8_big5_run_avx512(kernel_cursor *c, kernel_policy policy) {
    run<utf8_big5_block, utf8_big5_step>(c, policy, BLOCK + 2, BLOCK);
}
