// The decode lookup of big5_decode_tab in constant time, by the two bytes a
// character begins with, b0 and b1: for a lead byte b0 the Unicode value of
// the pair, 0 where it is no character (an illegal trail byte, or a code
// without a row); for an ASCII byte b0 other than NUL the byte itself, the
// whole character (b1 begins the next one); 0 for NUL and for the bytes that
// begin no character. One load thus tells a conversion loop both the value
// of the next character and, by b0, its length. The key is b0 * 256 + b1,
// so that a lead byte's characters lie together (a text's characters then
// share cache lines); each value is kept with its bytes as UCS-2BE has them,
// so that a loop stores it without a byte swap. The compiler builds it from
// the table itself, which stays the one source of truth.
#ifndef BIG5_DECODE_INDEX_H
#define BIG5_DECODE_INDEX_H

#include "BIG5.h"
#include "BIG5_exports.h"
#include "big5_decode_index_data.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

// Not constexpr: reaching it stops the compile-time build of the index.
void big5_decode_tab_cannot_be_indexed();

// Every key is a legal two-byte code, given once, and every value a non-zero
// 16-bit code unit, so that 0 can mean "no character"; a table that breaks
// this does not compile.
// The index's key of the bytes b0 b1, and a value as the index keeps it.
constexpr uint32_t big5_decode_key(uint32_t b0, uint32_t b1) {
    return b0 << 8 | b1;
}
constexpr uint16_t big5_decode_swap(uint32_t value) {
    return static_cast<uint16_t>((value & 0xFF) << 8 | (value >> 8 & 0xFF));
}

template <size_t N> consteval big5_decode_index_t make_big5_decode_index(const map_row (&tab)[N]) {
    big5_decode_index_t index{};
    for (uint32_t b0 = 1; b0 < ASCII_END; ++b0) {
        for (uint32_t b1 = 0; b1 < 256; ++b1) {
            index.stored[big5_decode_key(b0, b1)] = big5_decode_swap(b0);
        }
    }
    for (const map_row &row : tab) {
        const uint32_t lead = row.key >> 8;
        const uint32_t trail = row.key & 0xFF;
        if (row.key > 0xFFFF || !is_big5_lead(static_cast<unsigned char>(lead)) ||
            !is_big5_trail(static_cast<unsigned char>(trail)) || row.value == 0 ||
            row.value > 0xFFFF) {
            big5_decode_tab_cannot_be_indexed();
        }
        uint16_t &slot = index.stored[big5_decode_key(lead, trail)];
        if (slot != 0) {
            big5_decode_tab_cannot_be_indexed();
        }
        slot = big5_decode_swap(row.value);
    }
    return index;
}

// The value of the character that begins with the bytes b0 b1, or 0.
inline uint16_t big5_decode_lookup(unsigned b0, unsigned b1) {
    return big5_decode_swap(big5_decode_index.stored[big5_decode_key(b0, b1)]);
}

static_assert(std::endian::native == std::endian::little, "keys are little-endian loads");

// The character that begins at `in` (two bytes readable) as UCS-2BE bytes
// ready to store, or 0.
inline uint16_t big5_decode_stored(const unsigned char *in) {
    uint16_t bytes;
    memcpy(&bytes, in, sizeof bytes); // b0 | b1 << 8 on this little-endian target
    return big5_decode_index.stored[big5_decode_swap(bytes)];
}

#endif
