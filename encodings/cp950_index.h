// The CP950 lookups in constant time, built by the compiler from the
// generated tables (cp950_table.cpp), which stay the one source of truth:
//   decode: in big5_decode_index's layout, so that the decoding blocks serve
//           CP950 too: by b0 * 256 + b1, the UCS-2BE bytes of the pair of a
//           lead byte b0, 0 where the pair is no character; for an ASCII
//           byte b0 other than NUL the byte itself; 0 for the rest (NUL and
//           the single bytes 0x80 and 0xFF, which the full step takes);
//   encode: by BMP code point, the CP950 code of its round-trip mapping (a
//           code below 0x100 is one byte; ASCII other than NUL is itself),
//           0 where CP950 has none.
#ifndef CP950_INDEX_H
#define CP950_INDEX_H

#include "big5_decode_index_data.h"
#include "icv/icv_types.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t CP950_INDEX_SIZE = 0x10000;

// The byte ranges: a lead byte, then a trail byte. A pair whose trail byte
// is in range but that has no character is illegal as a whole; any other
// byte after a lead byte begins the next character.
constexpr unsigned char CP950_LEAD_FIRST = 0x81;
constexpr unsigned char CP950_LEAD_LAST = 0xFE;

constexpr bool is_cp950_lead(unsigned char b) {
    return b >= CP950_LEAD_FIRST && b <= CP950_LEAD_LAST;
}

constexpr bool is_cp950_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFE);
}

// The two single bytes above ASCII, which Windows decodes to these values.
constexpr uint32_t CP950_BYTE_80_VALUE = 0x0080;
constexpr uint32_t CP950_BYTE_FF_VALUE = 0xF8F8;

struct cp950_encode_index_t {
    uint16_t code[CP950_INDEX_SIZE];
};

// Hidden, so that code in the same object reaches them without the GOT.
extern const big5_decode_index_t cp950_decode_index [[gnu::visibility("hidden")]];
extern const cp950_encode_index_t cp950_encode_index [[gnu::visibility("hidden")]];

// Not constexpr: reaching it stops the compile-time build of an index.
void cp950_table_cannot_be_indexed();

// A value with its two bytes swapped: as a little-endian load of its UCS-2BE
// bytes reads it.
constexpr uint16_t cp950_swap(uint32_t value) {
    return static_cast<uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF));
}

// Every key is a legal pair given once, every value a non-zero BMP value.
template <size_t N> consteval big5_decode_index_t make_cp950_decode_index(const map_row (&tab)[N]) {
    big5_decode_index_t index{};
    for (uint32_t b0 = 1; b0 < 0x80; ++b0) {
        for (uint32_t b1 = 0; b1 < 256; ++b1) {
            index.stored[b0 << 8 | b1] = cp950_swap(b0);
        }
    }
    for (const map_row &row : tab) {
        if (row.key > 0xFFFF || !is_cp950_lead(static_cast<unsigned char>(row.key >> 8)) ||
            !is_cp950_trail(static_cast<unsigned char>(row.key)) || row.value == 0 ||
            row.value > 0xFFFF || index.stored[row.key] != 0) {
            cp950_table_cannot_be_indexed();
        }
        index.stored[row.key] = cp950_swap(row.value);
    }
    return index;
}

// Every key is a BMP value above ASCII given once; every code one of the two
// single bytes or a legal pair.
template <size_t N>
consteval cp950_encode_index_t make_cp950_encode_index(const map_row (&tab)[N]) {
    cp950_encode_index_t index{};
    for (uint32_t unit = 1; unit < 0x80; ++unit) {
        index.code[unit] = static_cast<uint16_t>(unit); // ASCII, for the bulk path's one load
    }
    for (const map_row &row : tab) {
        const bool single = row.value == 0x80 || row.value == 0xFF;
        const bool pair = row.value <= 0xFFFF &&
                          is_cp950_lead(static_cast<unsigned char>(row.value >> 8)) &&
                          is_cp950_trail(static_cast<unsigned char>(row.value));
        if (row.key < 0x80 || row.key >= CP950_INDEX_SIZE || !(single || pair) ||
            index.code[row.key] != 0) {
            cp950_table_cannot_be_indexed();
        }
        index.code[row.key] = static_cast<uint16_t>(row.value);
    }
    return index;
}

// The value of the pair b0 b1 (b0 a lead byte), or 0.
inline uint32_t cp950_decode_lookup(unsigned b0, unsigned b1) {
    return cp950_swap(cp950_decode_index.stored[b0 << 8 | b1]);
}

// The CP950 code of a UCS-4 value above ASCII, or 0.
inline uint32_t cp950_encode_lookup(uint32_t ucs4) {
    return ucs4 < CP950_INDEX_SIZE ? cp950_encode_index.code[ucs4] : 0;
}

#endif
