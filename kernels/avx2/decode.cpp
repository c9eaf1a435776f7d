// The AVX2 decoding kernel (compiled with -mavx2 -mpopcnt). A block of 64
// bytes of ASCII is widened in four steps, a block of 32 pairs looked up
// without a test of where its characters begin. In a block of mixed text the
// characters' places come from bit masks: the keys of every eight bytes'
// characters are put side by side with one byte shuffle (AVX2 has it where
// the baseline has not), their pairs' entries gathered and the ASCII units
// taken from the keys. A block with a character for the full step is taken
// again more slowly, the ASCII units shuffled into place and the pairs
// looked up one by one up to that character. The tail goes through the
// baseline's windows.
#include "kernels/decode_blocks.h"
#include "kernels/decode_kernel.h"

#include <immintrin.h>

#include <cstring>

namespace {

using decode_blocks::stored_at;

constexpr ptrdiff_t BLOCK = DECODE_BLOCK;
constexpr uint64_t EVEN = 0x5555555555555555ULL;

inline uint64_t below64(unsigned n) {
    return n >= 64 ? ~0ULL : (1ULL << n) - 1;
}

inline unsigned count(uint64_t bits) {
    return static_cast<unsigned>(__builtin_popcountll(bits));
}

// For the characters that begin within eight bytes (bit i for byte i), the
// byte shuffle that makes byte i the high byte of the unit of the character
// that begins there, the low byte 0: an ASCII character's whole unit.
struct placement_table {
    alignas(16) unsigned char of[256][16];
};

consteval placement_table make_placements() {
    placement_table t{};
    for (unsigned starts = 0; starts < 256; ++starts) {
        unsigned lane = 0;
        for (unsigned pos = 0; pos < 8; ++pos) {
            if (starts >> pos & 1) {
                t.of[starts][2 * lane] = 0x80;
                t.of[starts][2 * lane + 1] = static_cast<unsigned char>(pos);
                ++lane;
            }
        }
        for (; lane < 8; ++lane) {
            t.of[starts][2 * lane] = 0x80;
            t.of[starts][2 * lane + 1] = 0x80;
        }
    }
    return t;
}

constexpr placement_table PLACEMENTS = make_placements();

// For the characters that begin within eight bytes, the byte shuffle that
// takes the 16-bit key (b0 << 8 | b1) of each from the keys of every place.
consteval placement_table make_key_placements() {
    placement_table t{};
    for (unsigned starts = 0; starts < 256; ++starts) {
        unsigned lane = 0;
        for (unsigned pos = 0; pos < 8; ++pos) {
            if (starts >> pos & 1) {
                t.of[starts][2 * lane] = static_cast<unsigned char>(2 * pos);
                t.of[starts][2 * lane + 1] = static_cast<unsigned char>(2 * pos + 1);
                ++lane;
            }
        }
        for (; lane < 8; ++lane) {
            t.of[starts][2 * lane] = 0x80;
            t.of[starts][2 * lane + 1] = 0x80;
        }
    }
    return t;
}

constexpr placement_table KEY_PLACEMENTS = make_key_placements();

inline __m128i load16(const unsigned char *in) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
}

inline __m256i load32(const unsigned char *in) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(in));
}

// The ASCII units of 64 bytes without NUL, 00 nn as a little-endian word
// being nn << 8.
inline void widen_ascii(const unsigned char *in, unsigned char *out) {
    for (int i = 0; i < 4; ++i) {
        const __m256i units = _mm256_slli_epi16(_mm256_cvtepu8_epi16(load16(in + 16 * i)), 8);
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32 * i), units);
    }
}

// The entries of the four pairs at in[0..7], as four lanes.
inline long long four_pairs(const big5_decode_index_t &index, const unsigned char *in) {
    return static_cast<long long>(
        uint64_t{stored_at(index, in)} | uint64_t{stored_at(index, in + 2)} << 16 |
        uint64_t{stored_at(index, in + 4)} << 32 | uint64_t{stored_at(index, in + 6)} << 48);
}

// 32 pairs at fixed places, their entries built in registers; false, with
// nothing counted, when one of them is no character.
inline bool pair_block(const big5_decode_index_t &index, const unsigned char *in,
                       unsigned char *out) {
    __m256i units[2];
    __m256i zero = _mm256_setzero_si256();
    for (int i = 0; i < 2; ++i) {
        const unsigned char *const p = in + 32 * i;
        units[i] = _mm256_set_epi64x(four_pairs(index, p + 24), four_pairs(index, p + 16),
                                     four_pairs(index, p + 8), four_pairs(index, p));
        zero = _mm256_or_si256(zero, _mm256_cmpeq_epi16(units[i], _mm256_setzero_si256()));
    }
    if (_mm256_movemask_epi8(zero) != 0) {
        return false;
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out), units[0]);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(out + 32), units[1]);
    return true;
}

// The ASCII units of a block's characters put in place, eight bytes with
// one shuffle; the pairs' places get scratch. Writes at most 128 bytes.
inline void place_ascii(const unsigned char *in, uint64_t starts, unsigned char *out) {
    const __m128i second = _mm_set1_epi8(8); // the shuffle of a chunk's second eight bytes
    for (int i = 0; i < 4; ++i) {
        const __m128i chunk = load16(in + 16 * i);
        const auto first_starts = static_cast<unsigned>(starts >> (16 * i) & 0xFF);
        const auto second_starts = static_cast<unsigned>(starts >> (16 * i + 8) & 0xFF);
        const __m128i first_shuffle =
            _mm_load_si128(reinterpret_cast<const __m128i *>(PLACEMENTS.of[first_starts]));
        const __m128i second_shuffle = _mm_add_epi8(
            _mm_load_si128(reinterpret_cast<const __m128i *>(PLACEMENTS.of[second_starts])),
            second);
        unsigned char *const first_out = out + 2 * count(starts & below64(16 * i));
        unsigned char *const second_out = first_out + 2 * count(first_starts);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(first_out),
                         _mm_shuffle_epi8(chunk, first_shuffle));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(second_out),
                         _mm_shuffle_epi8(chunk, second_shuffle));
    }
}

// The units of the characters that begin within eight bytes, whose keys at
// every place are `keys`: the pairs' entries gathered, the ASCII units taken
// from the keys. *stop gets the lanes that are no character (NUL among them).
inline __m128i window_units(const big5_decode_index_t &index, __m128i keys, unsigned starts,
                            int *stop) {
    const __m128i chars = _mm_shuffle_epi8(
        keys, _mm_load_si128(reinterpret_cast<const __m128i *>(KEY_PLACEMENTS.of[starts])));
    const __m256i wide = _mm256_cvtepu16_epi32(chars);
    const __m256i pair = _mm256_cmpgt_epi32(wide, _mm256_set1_epi32(0x7FFF));
    // A key of the byte FF is no character: not loaded, so that no 32-bit
    // load of the last entries reads past the index.
    const __m256i load =
        _mm256_andnot_si256(_mm256_cmpgt_epi32(wide, _mm256_set1_epi32(0xFEFF)), pair);
    const __m256i ascii =
        _mm256_andnot_si256(pair, _mm256_and_si256(wide, _mm256_set1_epi32(0xFF00)));
    const __m256i entries =
        _mm256_and_si256(_mm256_mask_i32gather_epi32(
                             ascii, reinterpret_cast<const int *>(index.stored), wide, load, 2),
                         _mm256_set1_epi32(0xFFFF));
    const __m128i units =
        _mm_packus_epi32(_mm256_castsi256_si128(entries), _mm256_extracti128_si256(entries, 1));
    const int lanes = (1 << (2 * __builtin_popcount(starts))) - 1;
    *stop = _mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128())) & lanes;
    return units;
}

// A block of mixed text that begins with a character, eight bytes at a
// time with one gather of their pairs' entries; false, with nothing
// counted, when one of its characters is for the full step.
inline bool gathered_block(const big5_decode_index_t &index, const unsigned char **inp,
                           unsigned char **outp, uint64_t leads) {
    const unsigned char *const in = *inp;
    unsigned char *const out = *outp;
    const uint64_t starts = ~(leads << 1);
    int stop = 0;
    for (int i = 0; i < 4; ++i) {
        // The key (b0 << 8 | b1) of every place of sixteen bytes.
        const __m128i bytes = load16(in + 16 * i);
        const __m128i next = load16(in + 16 * i + 1);
        const auto first_starts = static_cast<unsigned>(starts >> (16 * i) & 0xFF);
        const auto second_starts = static_cast<unsigned>(starts >> (16 * i + 8) & 0xFF);
        int first_stop = 0;
        int second_stop = 0;
        const __m128i first =
            window_units(index, _mm_unpacklo_epi8(next, bytes), first_starts, &first_stop);
        const __m128i second =
            window_units(index, _mm_unpackhi_epi8(next, bytes), second_starts, &second_stop);
        unsigned char *const first_out = out + 2 * count(starts & below64(16 * i));
        unsigned char *const second_out = first_out + 2 * count(first_starts);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(first_out), first);
        _mm_storeu_si128(reinterpret_cast<__m128i *>(second_out), second);
        stop |= first_stop | second_stop;
    }
    if (stop != 0) {
        return false;
    }
    *inp = in + BLOCK + static_cast<ptrdiff_t>(leads >> 63);
    *outp = out + 2 * count(starts);
    return true;
}

// A block of mixed text that begins with a character; false when it
// stopped, with `in` at the character the full step must take and `out`
// past the ones before it.
inline bool mixed_block(const big5_decode_index_t &index, const unsigned char **inp,
                        unsigned char **outp, uint64_t leads, uint64_t nul) {
    const unsigned char *const in = *inp;
    unsigned char *const out = *outp;
    const uint64_t starts = ~(leads << 1);
    unsigned stop = 64;
    if (const uint64_t nul_chars = nul & starts; nul_chars != 0) {
        stop = static_cast<unsigned>(__builtin_ctzll(nul_chars));
    }
    place_ascii(in, starts, out);
    for (uint64_t pairs = leads & below64(stop); pairs != 0; pairs &= pairs - 1) {
        const auto pos = static_cast<unsigned>(__builtin_ctzll(pairs));
        const uint16_t unit = stored_at(index, in + pos);
        if (unit == 0) {
            stop = pos;
            break;
        }
        memcpy(out + 2 * count(starts & below64(pos)), &unit, sizeof unit);
    }
    if (stop != 64) {
        *inp = in + stop;
        *outp = out + 2 * count(starts & below64(stop));
        return false;
    }
    *inp = in + BLOCK + static_cast<ptrdiff_t>(leads >> 63);
    *outp = out + 2 * count(starts);
    return true;
}

// One block that begins with a character; false when it stopped.
inline bool block(const big5_decode_index_t &index, const unsigned char **in, unsigned char **out) {
    const unsigned char *const b = *in;
    const __m256i low = load32(b);
    const __m256i high_half = load32(b + 32);
    const uint64_t high = static_cast<uint32_t>(_mm256_movemask_epi8(low)) |
                          uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(high_half))} << 32;
    const __m256i zero = _mm256_setzero_si256();
    const uint64_t nul =
        static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, zero))) |
        uint64_t{static_cast<uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high_half, zero)))}
            << 32;
    if ((high | nul) == 0) {
        widen_ascii(b, *out);
        *in = b + BLOCK;
        *out += DECODE_BLOCK_ROOM;
        return true;
    }
    const uint64_t leads = decode_lead_bytes(high);
    if (leads == EVEN && pair_block(index, b, *out)) {
        *in = b + BLOCK;
        *out += BLOCK;
        return true;
    }
    return gathered_block(index, in, out, leads) || mixed_block(index, in, out, leads, nul);
}

} // namespace

bool decode_run_avx2(decode_cursor *c) {
    return decode_blocks::run_blocks<block>(c);
}
