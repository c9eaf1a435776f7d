// The CP950 bytes of every UCS-2BE code unit, ready to store, in
// big5_store_index's layout (see big5_store_index.h), so that the forward
// block kernels serve CP950 too. The compiler builds it from cp950_encode_tab
// (cp950_table.cpp), which stays the one source of truth.
//
// The entries differ from BIG5's only in the characters: a pair of the round-
// trip mappings is tt << 8 | ll with lead byte ll >= 0x81 and trail byte tt
// below 0xFF. CP950's two single bytes above ASCII (U+0080 -> 0x80, U+F8F8
// -> 0xFF) have no entry of their own, as a low byte with its top bit means a
// second byte: they are full-step entries, left to the scalar path.
#ifndef CP950_STORE_INDEX_H
#define CP950_STORE_INDEX_H

#include "big5_store_index.h"
#include "cp950_index.h"

#include <cstddef>
#include <cstdint>

// Hidden, so that code in the same object reaches it without the GOT.
extern const big5_store_index_t cp950_store_index [[gnu::visibility("hidden")]];

// Whether a code is one of the single bytes above ASCII.
constexpr bool is_cp950_single_byte(uint32_t code) {
    return code == 0x80 || code == 0xFF;
}

// Every key is a BMP value above ASCII given once, every code a single byte
// above ASCII or a legal pair; a table that breaks this does not compile.
template <size_t N> consteval big5_store_index_t make_cp950_store_index(const map_row (&tab)[N]) {
    // The encode lookup again, built here: clang 14 refuses a call of
    // another consteval builder from within this one.
    uint16_t code[CP950_INDEX_SIZE]{};
    for (const map_row &row : tab) {
        const bool pair = row.value <= 0xFFFF &&
                          is_cp950_lead(static_cast<unsigned char>(row.value >> 8)) &&
                          is_cp950_trail(static_cast<unsigned char>(row.value));
        if (row.key < 0x80 || row.key >= CP950_INDEX_SIZE ||
            !(pair || is_cp950_single_byte(row.value)) || code[row.key] != 0) {
            cp950_table_cannot_be_indexed();
        }
        code[row.key] = static_cast<uint16_t>(row.value);
    }
    big5_store_index_t index{};
    for (uint32_t unit = 0; unit < CP950_INDEX_SIZE; ++unit) {
        uint16_t entry = BIG5_STORE_LACKING;
        if (unit == 0xFEFF || unit >= 0xFFFE || (unit >= 0xD800 && unit <= 0xDFFF) ||
            is_cp950_single_byte(code[unit])) {
            entry = BIG5_STORE_FULL_STEP;
        } else if (unit < 0x80) {
            entry = static_cast<uint16_t>(unit);
        } else if (code[unit] != 0) {
            // A lead byte has its top bit and no trail byte is 0xFF, so the
            // entry is no special one.
            entry = static_cast<uint16_t>(code[unit] >> 8 | (code[unit] & 0xFF) << 8);
        }
        index.entry[big5_store_slot(unit)] = entry;
    }
    return index;
}

#endif
