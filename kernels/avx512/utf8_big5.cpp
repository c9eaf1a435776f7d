// The AVX-512 UTF-8 kernels (compiled with -mavx512f -mavx512bw -mavx512vbmi
// -mavx512vbmi2 -mpopcnt -mbmi2): 64-byte blocks. ASCII blocks are copied
// whole. A run of 16 three-byte characters (CJK text) is checked against the
// fixed pattern of its lead bytes and its bytes permuted into lanes at once.
// In other blocks every byte is classed (ASCII, continuation, lead of two or
// three bytes) and the block's structure checked against its lead bytes; the
// bytes of each character of two or three bytes are compressed into one lane
// per character (VBMI2), 16 characters a vector, and their table entries
// gathered; the entries are expanded back to their lead bytes' places beside
// the ASCII bytes, and the output bytes compressed into place and written
// with a masked store, which touches no byte past the output. A block that
// holds anything else (ill-formed or four-byte sequences, NUL that ends a
// one-shot conversion, a character for the full step) is left to the
// characters one by one, which stop where the full step must take over.
#include "blocks.h"
#include "kernels/utf8_kernel.h"
#include "kernels/utf8_steps.h"

#include <immintrin.h>

namespace {

constexpr ptrdiff_t BLOCK = 64;
constexpr int LANES = 16;
// Characters taken one by one after a block the vectors did not take.
constexpr int STEP_CHARS = 64;

// Bytes 16 * G to 16 * G + 15 of `packed`, one 32-bit lane each.
template <int G> inline __m512i bytes_to_lanes(__m512i packed) {
    return _mm512_maskz_cvtepu8_epi32(ALL16, _mm512_maskz_extracti32x4_epi32(0xF, packed, G));
}

// ---- UTF-8 -> BIG5 ----------------------------------------------------

// The store entries of 16 characters whose bytes are lanes of b0, b1, b2;
// lanes outside `lanes` get the full step's entry.
inline __m512i utf8_entries(__m512i b0, __m512i b1, __m512i b2, __mmask16 lanes,
                            const big5_store_index_t &store) {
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
    const __m512i gathered =
        _mm512_mask_i32gather_epi32(set1(BIG5_STORE_FULL_STEP), load, slot, store.entry, 2);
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
inline bool utf8_group(__m512i b0, __m512i b1, __m512i b2, uint64_t lanes,
                       const kernel_policy &policy, __m512i *e, __mmask16 *lacking) {
    const auto in_group = static_cast<__mmask16>(lanes >> (LANES * G));
    e[G] = utf8_entries(bytes_to_lanes<G>(b0), bytes_to_lanes<G>(b1), bytes_to_lanes<G>(b2),
                        in_group, *policy.index);
    const __mmask16 special =
        _mm512_mask_cmpge_epu32_mask(in_group, e[G], set1(BIG5_STORE_SPECIAL));
    const __mmask16 full = _mm512_mask_cmpeq_epu32_mask(special, e[G], set1(BIG5_STORE_FULL_STEP));
    lacking[G] = special;
    return full == 0 && (special == 0 || policy.lacking != kernel_lacking::full_step);
}

// ---- runs of three-byte characters ---------------------------------------

// The bytes of 16 three-byte characters, one lane each: b0 | b1 << 8 | b2 << 16.
inline __m512i three_byte_lanes(__m512i v) {
    const __m512i index = _mm512_set_epi32(
        0x2F2E2D, 0x2C2B2A, 0x292827, 0x262524, 0x232221, 0x201F1E, 0x1D1C1B, 0x1A1918, 0x171615,
        0x141312, 0x11100F, 0x0E0D0C, 0x0B0A09, 0x080706, 0x050403, 0x020100);
    return _mm512_maskz_permutexvar_epi8(0x7777777777777777ULL, index, v);
}

// 16 three-byte characters of the table at p.in (48 bytes, 64 readable),
// written as 32 bytes; false, with nothing written, when the bytes are
// anything else or a character is not one of the table's.
[[gnu::always_inline]] inline bool three_byte_run(kernel_position &p, const kernel_policy &policy) {
    const __m512i v = _mm512_loadu_si512(p.in);
    constexpr uint64_t BYTES48 = (1ULL << 48) - 1;
    constexpr uint64_t LEADS = 0x249249249249ULL;
    const uint64_t lead3 = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(-16)),
                                                  _mm512_set1_epi8(static_cast<char>(0xE0)));
    const uint64_t cont = _mm512_cmpeq_epi8_mask(_mm512_and_si512(v, _mm512_set1_epi8(-64)),
                                                 _mm512_set1_epi8(static_cast<char>(0x80)));
    // E0 and ED may begin overlong forms or surrogates: left to the blocks.
    const uint64_t edge = _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xE0))) |
                          _mm512_cmpeq_epi8_mask(v, _mm512_set1_epi8(static_cast<char>(0xED)));
    if (((lead3 & BYTES48) ^ LEADS) | ((cont & BYTES48) ^ (BYTES48 & ~LEADS)) | (edge & LEADS)) {
        return false;
    }
    const __m512i w = three_byte_lanes(v);
    // The slot is the value with its bytes swapped: (b1 & 3) << 14 | (b2 & 0x3F) << 8 |
    // (b0 & 0x0F) << 4 | (b1 & 0x3F) >> 2.
    const __m512i hi = _mm512_or_si512(shl(_mm512_and_si512(w, set1(0x0300)), 6),
                                       _mm512_and_si512(shr(w, 8), set1(0x3F00)));
    const __m512i lo = _mm512_or_si512(shl(_mm512_and_si512(w, set1(0x0F)), 4),
                                       _mm512_and_si512(shr(w, 10), set1(0x0F)));
    const __m512i slot = _mm512_or_si512(hi, lo);
    // A 32-bit load reads the entry after the slot's too: U+FFFF's, the last, is not loaded.
    const __m512i entries = _mm512_mask_i32gather_epi32(
        set1(BIG5_STORE_FULL_STEP), _mm512_cmpneq_epu32_mask(slot, set1(0xFFFF)), slot,
        policy.index->entry, 2);
    // Every entry a two-byte code: no special one, and the first byte's top bit set.
    const __mmask16 two = _mm512_test_epi32_mask(entries, set1(0x80));
    const __mmask16 special =
        _mm512_cmpge_epu32_mask(_mm512_and_si512(entries, set1(0xFFFF)), set1(BIG5_STORE_SPECIAL));
    if (two != 0xFFFF || special != 0) {
        return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(p.out),
                        _mm512_maskz_cvtepi32_epi16(ALL16, entries));
    p.in += 48;
    p.out += 32;
    return true;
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
    // Only the characters of two and three bytes are looked up; ASCII bytes
    // are their own output.
    const uint64_t ascii = starts & ~_mm512_movepi8_mask(v0);
    const uint64_t leads = starts & ~ascii;
    const auto chars = static_cast<unsigned>(__builtin_popcountll(leads));
    if (chars > 32) {
        return false;
    }
    const __m512i b0 = _mm512_maskz_compress_epi8(leads, v0);
    const __m512i b1 = _mm512_maskz_compress_epi8(leads, v1);
    const __m512i b2 = _mm512_maskz_compress_epi8(leads, v2);
    const uint64_t lanes = below64(chars);
    __m512i e[2] = {_mm512_setzero_si512(), _mm512_setzero_si512()};
    __mmask16 lacking[2] = {0, 0};
    if (chars != 0 && (!utf8_group<0>(b0, b1, b2, lanes, policy, e, lacking) ||
                       (chars > 16 && !utf8_group<1>(b0, b1, b2, lanes, policy, e, lacking)))) {
        return false;
    }
    uint64_t lacking_at = 0; // the lead bytes of the characters the table lacks
    if (lacking[0] | lacking[1]) {
        lacking_at = _pdep_u64(uint64_t{lacking[0]} | uint64_t{lacking[1]} << 16, leads);
        p.non_identical += static_cast<unsigned>(__builtin_popcountll(lacking_at));
    }
    uint64_t kept = starts;
    if (policy.lacking == kernel_lacking::discard) {
        kept &= ~lacking_at;
    }
    // Each input byte's output as one 16-bit lane: an ASCII byte, the entry
    // of a character at its lead byte, nothing at continuation bytes.
    const __m512i entries = pack_entries(e[0], e[1]);
    const auto leads_lo = static_cast<uint32_t>(leads);
    const __m512i shift = _mm512_add_epi16(
        _mm512_set_epi16(31, 30, 29, 28, 27, 26, 25, 24, 23, 22, 21, 20, 19, 18, 17, 16, 15, 14, 13,
                         12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0),
        _mm512_set1_epi16(static_cast<short>(__builtin_popcount(leads_lo))));
    const __m512i entries_hi = _mm512_permutexvar_epi16(shift, entries);
    const __m512i words_lo = _mm512_mask_mov_epi16(
        _mm512_maskz_expand_epi16(leads_lo, entries), static_cast<uint32_t>(ascii),
        _mm512_maskz_cvtepu8_epi16(~__mmask32{0}, _mm512_maskz_extracti64x4_epi64(0xF, v0, 0)));
    const __m512i words_hi = _mm512_mask_mov_epi16(
        _mm512_maskz_expand_epi16(static_cast<uint32_t>(leads >> 32), entries_hi),
        static_cast<uint32_t>(ascii >> 32),
        _mm512_maskz_cvtepu8_epi16(~__mmask32{0}, _mm512_maskz_extracti64x4_epi64(0xF, v0, 1)));
    constexpr uint64_t EVEN = 0x5555555555555555ULL;
    const uint64_t two_lo = _mm512_test_epi16_mask(words_lo, _mm512_set1_epi16(0x80));
    const uint64_t two_hi = _mm512_test_epi16_mask(words_hi, _mm512_set1_epi16(0x80));
    const auto kept_lo = static_cast<uint32_t>(kept);
    const auto kept_hi = static_cast<uint32_t>(kept >> 32);
    const uint64_t keep_lo = _pdep_u64(kept_lo, EVEN) | _pdep_u64(two_lo & kept_lo, EVEN) << 1;
    const uint64_t keep_hi = _pdep_u64(kept_hi, EVEN) | _pdep_u64(two_hi & kept_hi, EVEN) << 1;
    const auto len_lo = static_cast<unsigned>(__builtin_popcountll(keep_lo));
    const auto len_hi = static_cast<unsigned>(__builtin_popcountll(keep_hi));
    _mm512_mask_storeu_epi8(p.out, below64(len_lo), _mm512_maskz_compress_epi8(keep_lo, words_lo));
    _mm512_mask_storeu_epi8(p.out + len_lo, below64(len_hi),
                            _mm512_maskz_compress_epi8(keep_hi, words_hi));
    p.out += len_lo + len_hi;
    p.in += taken;
    return true;
}

// ---- the run ----------------------------------------------------------

constexpr ptrdiff_t BLOCK_INPUT = BLOCK + 2;
constexpr ptrdiff_t BLOCK_ROOM = BLOCK;

// Blocks of ASCII, runs of three-byte characters and other blocks, the kind
// of block that came last tried first: text holds long stretches of one
// kind. Then the characters one by one, as far as they go, and blocks again.
void run(kernel_cursor *c, const kernel_policy &policy) {
    kernel_position p{c->in, c->out, 0, true};
    const unsigned char *const in_end = c->in_end;
    const unsigned char *const out_end = c->out_end;
    bool ascii_last = true;
    for (;;) {
        while (in_end - p.in >= BLOCK_INPUT && out_end - p.out >= BLOCK_ROOM) {
            if (ascii_last && ascii64(p.in, p.out, policy.nul_ends_block)) {
                p.in += BLOCK;
                p.out += BLOCK;
            } else if (three_byte_run(p, policy)) {
                ascii_last = false;
            } else if (!ascii_last && ascii64(p.in, p.out, policy.nul_ends_block)) {
                p.in += BLOCK;
                p.out += BLOCK;
                ascii_last = true;
            } else if (utf8_big5_block(p, policy)) {
                ascii_last = false;
            } else {
                break;
            }
        }
        if (p.in == in_end || !steps<utf8_big5_step>(p, in_end, out_end, policy, STEP_CHARS)) {
            break;
        }
        if (in_end - p.in < BLOCK_INPUT || out_end - p.out < BLOCK_ROOM) {
            // Too little left for a block: the rest one by one.
            while (p.in != in_end && utf8_big5_step(p, in_end, out_end, policy)) {
            }
            break;
        }
    }
    give_back(p, c);
}

} // namespace

void utf8_big5_run_avx512(kernel_cursor *c, kernel_policy policy) {
    run(c, policy);
}
