// The decode lookup of big5_decode_tab in constant time: the Unicode value of
// every lead byte 0xA1-0xFE with every trail byte, 0 where the pair is no
// character (an illegal trail byte, or a code without a row). The compiler
// builds it from the table itself, which stays the one source of truth.
#ifndef BIG5_DECODE_INDEX_H
#define BIG5_DECODE_INDEX_H

#include "BIG5.h"
#include "icv/icv_module.h"

#include <cstddef>
#include <cstdint>

// One row of 256 trail bytes for every lead byte.
constexpr size_t BIG5_DECODE_INDEX_SIZE = (BIG5_LEAD_LAST - BIG5_LEAD_FIRST + 1) * 256;

struct big5_decode_index_t {
    uint16_t unit[BIG5_DECODE_INDEX_SIZE];
};

extern const big5_decode_index_t big5_decode_index;

// Not constexpr: reaching it stops the compile-time build of the index.
void big5_decode_tab_cannot_be_indexed();

// Every key is a legal two-byte code, given once, and every value a non-zero
// 16-bit code unit, so that 0 can mean "no character"; a table that breaks
// this does not compile.
template <size_t N> consteval big5_decode_index_t make_big5_decode_index(const map_row (&tab)[N]) {
    big5_decode_index_t index{};
    for (const map_row &row : tab) {
        const uint32_t lead = row.key >> 8;
        const uint32_t trail = row.key & 0xFF;
        if (row.key > 0xFFFF || !is_big5_lead(static_cast<unsigned char>(lead)) ||
            !is_big5_trail(static_cast<unsigned char>(trail)) || row.value == 0 ||
            row.value > 0xFFFF) {
            big5_decode_tab_cannot_be_indexed();
        }
        uint16_t &slot = index.unit[(lead - BIG5_LEAD_FIRST) * 256 + trail];
        if (slot != 0) {
            big5_decode_tab_cannot_be_indexed();
        }
        slot = static_cast<uint16_t>(row.value);
    }
    return index;
}

// The Unicode value of a lead byte (0xA1-0xFE) and the byte after it, or 0.
inline uint16_t big5_decode_lookup(unsigned lead, unsigned trail) {
    return big5_decode_index.unit[(lead - BIG5_LEAD_FIRST) * 256 + trail];
}

#endif
