// The baseline blocks of the decoding kernels (SSE2, part of the x86-64
// baseline): sixteen ASCII bytes at once, eight two-byte characters at fixed
// places, eight-byte windows of mixed text, and single characters whose
// length is taken without a branch. Each block looks characters up in an
// index of big5_decode_index's layout (a variant's table has the same). Every
// kernel source includes them, each its own copy (internal linkage: a copy
// compiled for a newer CPU must not be the one the linker keeps).
#ifndef KERNELS_DECODE_BLOCKS_H
#define KERNELS_DECODE_BLOCKS_H

#include "big5_decode_index_data.h"
#include "decode_kernel.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <emmintrin.h> // SSE2, part of the x86-64 baseline

namespace decode_blocks {
namespace {

constexpr size_t UNIT = 2; // output bytes of one character

// The entry of `index` for the character that begins at `in` (two bytes
// readable): its UCS-2BE bytes as a little-endian load reads them, or 0.
inline uint16_t stored_at(const big5_decode_index_t &index, const unsigned char *in) {
    uint16_t bytes;
    memcpy(&bytes, in, sizeof bytes); // b0 | b1 << 8 on this little-endian target
    return index.stored[static_cast<uint16_t>(bytes << 8 | bytes >> 8)];
}

constexpr size_t ASCII_BLOCK = 16;

// Sixteen ASCII bytes at once, none of them NUL, as sixteen code units
// 00 nn. False, with nothing written, when the block holds anything else.
inline bool ascii_block(const unsigned char *in, unsigned char *out) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    const __m128i zero = _mm_setzero_si128();
    if ((_mm_movemask_epi8(bytes) | _mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero))) != 0) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi8(zero, bytes));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 16), _mm_unpackhi_epi8(zero, bytes));
    return true;
}

constexpr size_t PAIR_BLOCK_CHARS = 8;

// Sixteen bytes that begin with a byte of 0x80 or above at every even
// offset: eight two-byte characters at fixed places, found with eight
// independent loads of the index. False, with nothing written, when the
// block is not such or one of its pairs is no character.
inline bool pair_block(const unsigned char *in, unsigned char *out,
                       const big5_decode_index_t &index) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
    if ((_mm_movemask_epi8(bytes) & 0x5555) != 0x5555) {
        return false;
    }
    // Eight values held in registers, then one store: no store of parts
    // that a wider load would have to wait for.
    auto unit = [in, &index](int i) { return stored_at(index, in + 2 * i); };
    const uint16_t u0 = unit(0), u1 = unit(1), u2 = unit(2), u3 = unit(3);
    const uint16_t u4 = unit(4), u5 = unit(5), u6 = unit(6), u7 = unit(7);
    if ((u0 == 0) | (u1 == 0) | (u2 == 0) | (u3 == 0) | (u4 == 0) | (u5 == 0) | (u6 == 0) |
        (u7 == 0)) {
        return false;
    }
    const __m128i units =
        _mm_set_epi16(static_cast<short>(u7), static_cast<short>(u6), static_cast<short>(u5),
                      static_cast<short>(u4), static_cast<short>(u3), static_cast<short>(u2),
                      static_cast<short>(u1), static_cast<short>(u0));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), units);
    return true;
}

// Where the characters of eight bytes begin, by which of the bytes are 0x80
// or above (bit i for byte i), for eight bytes that begin with a character:
// an ASCII byte is one character, a byte of 0x80 or above begins a pair.
struct window_parse {
    uint8_t chars = 0;      // characters whose bytes lie all within the eight
    uint8_t consumed = 0;   // their bytes
    uint16_t out_bytes = 0; // a bit for each output byte they write
    uint8_t start[8] = {};  // where each begins; 0 for the slots beyond them
};

struct window_table {
    window_parse of[256];
};

consteval window_table make_window_table() {
    window_table t{};
    for (unsigned mask = 0; mask < 256; ++mask) {
        window_parse &w = t.of[mask];
        unsigned pos = 0;
        while (pos < 8 && !((mask >> pos & 1) && pos == 7)) {
            w.start[w.chars++] = static_cast<uint8_t>(pos);
            pos += (mask >> pos & 1) ? 2 : 1;
        }
        w.consumed = static_cast<uint8_t>(pos);
        w.out_bytes = static_cast<uint16_t>((1u << (2 * w.chars)) - 1);
    }
    return t;
}

constexpr window_table WINDOWS = make_window_table();

// The characters that begin within eight bytes of mixed text, found with
// eight independent loads of the index at the places one table load gives,
// and written with one store. Reads nine bytes and writes sixteen (only the
// characters' bytes count as written), which the caller makes sure there
// are. False, with nothing counted, when one of the characters is something
// the full step must take.
inline bool mixed_window(const unsigned char **inp, unsigned char **outp,
                         const big5_decode_index_t &index) {
    const unsigned char *in = *inp;
    const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(in));
    const window_parse &w = WINDOWS.of[_mm_movemask_epi8(bytes) & 0xFF];
    auto unit = [in, &w, &index](int i) {
        const unsigned char *c = in + w.start[i];
        return static_cast<short>(stored_at(index, c));
    };
    const __m128i units =
        _mm_set_epi16(unit(7), unit(6), unit(5), unit(4), unit(3), unit(2), unit(1), unit(0));
    const int zero = _mm_movemask_epi8(_mm_cmpeq_epi16(units, _mm_setzero_si128()));
    if (zero & w.out_bytes) {
        return false;
    }
    _mm_storeu_si128(reinterpret_cast<__m128i *>(*outp), units);
    *inp = in + w.consumed;
    *outp += w.chars * UNIT;
    return true;
}

// Sixteen ASCII bytes at once where they come, else eight-byte windows of
// mixed text, as far as input and room allow; false when they stopped at
// something the full step must take.
inline bool mixed_windows(const unsigned char **inp, const unsigned char *in_end,
                          unsigned char **outp, const unsigned char *out_end,
                          const big5_decode_index_t &index) {
    while (in_end - *inp >= 9 && out_end - *outp >= 16) {
        if (in_end - *inp >= static_cast<ptrdiff_t>(ASCII_BLOCK) &&
            out_end - *outp >= static_cast<ptrdiff_t>(ASCII_BLOCK * UNIT) &&
            ascii_block(*inp, *outp)) {
            *inp += ASCII_BLOCK;
            *outp += ASCII_BLOCK * UNIT;
        } else if (!mixed_window(inp, outp, index)) {
            return false;
        }
    }
    return true;
}

// Up to `count` characters, each found with one load of the index by the two
// bytes it begins with, its length taken from its first byte without a
// branch. Every step reads two input bytes and writes two; the caller makes
// sure that `count` steps have them. False when it stopped at something the
// full step must take (NUL, illegal input, a pair without a character).
inline bool char_steps(const unsigned char **inp, unsigned char **outp, size_t count,
                       const big5_decode_index_t &index) {
    const unsigned char *in = *inp;
    unsigned char *out = *outp;
    bool more = true;
    for (; count != 0; --count) {
        const uint16_t stored = stored_at(index, in);
        if (stored == 0) {
            more = false;
            break;
        }
        memcpy(out, &stored, sizeof stored);
        out += UNIT;
        in += 1 + (in[0] >> 7); // an ASCII byte alone, a lead byte with its trail
    }
    *inp = in;
    *outp = out;
    return more;
}

// A decoding kernel's run: `Block` (one block of DECODE_BLOCK bytes
// decoded, or false where it stopped at a character for the full step) while
// a block and one more byte of input and the block's worst case of room are
// there, then the eight-byte windows. The ends are held in locals, not read
// again through the cursor after every block's stores.
template <bool (*Block)(const big5_decode_index_t &, const unsigned char **, unsigned char **)>
inline bool run_blocks(decode_cursor *c) {
    const big5_decode_index_t &index = *c->index;
    const unsigned char *in = c->in;
    const unsigned char *const in_end = c->in_end;
    unsigned char *out = c->out;
    unsigned char *const out_end = c->out_end;
    bool more = true;
    while (more && in_end - in > DECODE_BLOCK && out_end - out >= DECODE_BLOCK_ROOM) {
        more = Block(index, &in, &out);
    }
    if (more) {
        more = mixed_windows(&in, in_end, &out, out_end, index);
    }
    c->in = in;
    c->out = out;
    return more;
}

} // namespace
} // namespace decode_blocks

#endif
