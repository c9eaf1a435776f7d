// The encode index of unicode_big5_tab, in constant time: the BIG5 code of
// every value below 0x10000, 0 where the table has no row. The compiler
// builds it from the table itself, which stays the one source of truth.
#ifndef BIG5_ENCODE_INDEX_H
#define BIG5_ENCODE_INDEX_H

#include "BIG5_exports.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t BIG5_INDEX_SIZE = 0x10000;

struct big5_encode_index_t {
    uint16_t code[BIG5_INDEX_SIZE];
};

extern const big5_encode_index_t big5_encode_index;

// Not constexpr: reaching it stops the compile-time build of the index.
void unicode_big5_tab_cannot_be_indexed();

// Every key fits the index and every code is non-zero and 16 bits wide, so
// that 0 can mean "no row"; a table that breaks this does not compile.
template <size_t N> consteval big5_encode_index_t make_big5_encode_index(const map_row (&tab)[N]) {
    big5_encode_index_t index{};
    for (const map_row &row : tab) {
        if (row.key >= BIG5_INDEX_SIZE || row.value == 0 || row.value > 0xFFFF ||
            index.code[row.key] != 0) {
            unicode_big5_tab_cannot_be_indexed();
        }
        index.code[row.key] = static_cast<uint16_t>(row.value);
    }
    return index;
}

// The BIG5 code of a UCS-4 value, or 0 when BIG5 has none.
inline uint16_t big5_index_lookup(uint32_t ucs4) {
    return ucs4 < BIG5_INDEX_SIZE ? big5_encode_index.code[ucs4] : 0;
}

#endif
