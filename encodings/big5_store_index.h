// The BIG5 bytes of every UCS-2BE code unit, ready to store, for the pair's
// block kernels. The compiler builds it from unicode_big5_tab, which stays
// the one source of truth.
//
// The index is the code unit as a little-endian 16-bit load of its two bytes
// reads it (high and low byte swapped), so vector code needs no byte swap on
// input. An entry stored as a little-endian 16-bit value puts its first
// output byte first:
//   0x0000-0x007F  one byte, the unit itself (ASCII, and NUL)
//   tt << 8 | ll   two bytes ll tt, ll >= 0x80: a character of the table
//   0xFF3F         a character BIG5 lacks: one replacement byte '?', counted
//   0xFFFF         the full step: U+FEFF, surrogates, U+FFFE and U+FFFF
// No BIG5 trail byte is 0xFF, so the entries 0xFF00 and above are exactly
// the two special ones; the low byte's top bit says whether a second byte
// follows.
#ifndef BIG5_STORE_INDEX_H
#define BIG5_STORE_INDEX_H

#include "big5_encode_index.h"

#include <cstddef>
#include <cstdint>

constexpr uint16_t BIG5_STORE_REPLACEMENT = 0x3F; // '?'
constexpr uint16_t BIG5_STORE_LACKING = 0xFF00 | BIG5_STORE_REPLACEMENT;
constexpr uint16_t BIG5_STORE_FULL_STEP = 0xFFFF;
constexpr uint16_t BIG5_STORE_SPECIAL = 0xFF00; // entries from here on

struct alignas(64) big5_store_index_t {
    uint16_t entry[BIG5_INDEX_SIZE];
};

// Hidden, so that code in the same object reaches it without the GOT.
extern const big5_store_index_t big5_store_index [[gnu::visibility("hidden")]];

// The index of a code unit whose bytes are in[0] in[1].
constexpr uint16_t big5_store_slot(uint32_t unit) {
    return static_cast<uint16_t>((unit & 0xFF) << 8 | unit >> 8);
}

// The units every target's index gives the full step.
constexpr bool big5_store_takes_full_step(uint32_t unit) {
    return unit == 0xFEFF || unit >= 0xFFFE || (unit >= 0xD800 && unit <= 0xDFFF);
}

// The entry of a unit whose code the target does not give: itself below
// 0x80, the full step's, or the lacking one.
constexpr uint16_t big5_store_entry_without_code(uint32_t unit) {
    if (big5_store_takes_full_step(unit)) {
        return BIG5_STORE_FULL_STEP;
    }
    return unit < 0x80 ? static_cast<uint16_t>(unit) : BIG5_STORE_LACKING;
}

// The entry of a two-byte code (lead byte 0x80 or above, trail byte not 0xFF).
constexpr uint16_t big5_store_entry_of_code(uint32_t code) {
    return static_cast<uint16_t>(code >> 8 | (code & 0xFF) << 8);
}

template <size_t N> consteval big5_store_index_t make_big5_store_index(const map_row (&tab)[N]) {
    // The forward lookup again, built here: clang 14 refuses a call of the
    // consteval builder of big5_encode_index from within another one.
    big5_encode_index_t forward{};
    for (const map_row &row : tab) {
        if (row.key >= BIG5_INDEX_SIZE || row.value == 0 || row.value > 0xFFFF) {
            unicode_big5_tab_cannot_be_indexed();
        }
        forward.code[row.key] = static_cast<uint16_t>(row.value);
    }
    big5_store_index_t index{};
    for (uint32_t unit = 0; unit < BIG5_INDEX_SIZE; ++unit) {
        const uint16_t code = forward.code[unit];
        uint16_t entry = 0;
        if (unit == 0xFEFF || unit >= 0xFFFE || (unit >= 0xD800 && unit <= 0xDFFF)) {
            entry = BIG5_STORE_FULL_STEP;
        } else if (unit < 0x80) {
            entry = static_cast<uint16_t>(unit);
        } else if (code != 0) {
            // A lead byte below 0x80 or a trail byte 0xFF would break the
            // encoding of the entries.
            if (code >> 8 < 0x80 || (code & 0xFF) == 0xFF) {
                unicode_big5_tab_cannot_be_indexed();
            }
            entry = static_cast<uint16_t>(code >> 8 | (code & 0xFF) << 8);
        } else {
            entry = BIG5_STORE_LACKING;
        }
        index.entry[big5_store_slot(unit)] = entry;
    }
    return index;
}

#endif
