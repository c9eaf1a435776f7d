// The BIG5-HKSCS lookups, built by the compiler from the generated tables
// (big5hkscs_table.cpp), which stay the one source of truth:
//   decode: by WHATWG pointer, the code point of the code, 0 where the
//           index has none;
//   encode: by BMP code point, the code the encoder writes, 0 where none;
//   store:  the same codes in big5_store_index's layout, for the UTF-8
//           kernels; U+00CA and U+00EA, which may begin a two-code-point
//           sequence, take the full step there;
//   kernel decode: in big5_decode_index's layout, for the decoding kernels:
//           the codes of BMP code points; 0, the full step's, for the rest
//           (the codes beyond the BMP, the four codes of two code points);
//   beyond the BMP the encoder searches the sorted end of the encode table.
#ifndef BIG5HKSCS_INDEX_H
#define BIG5HKSCS_INDEX_H

#include "big5_decode_index_data.h"
#include "big5_store_index.h"
#include "icv/icv_types.h"

#include <cstddef>
#include <cstdint>

constexpr uint32_t BIG5HKSCS_DECODE_ROWS = 18590;
constexpr uint32_t BIG5HKSCS_ENCODE_ROWS = 18490;
constexpr uint32_t BIG5HKSCS_BMP_ROWS = 16777; // encode rows below U+10000

constexpr unsigned char BIG5HKSCS_LEAD_FIRST = 0x81;
constexpr unsigned char BIG5HKSCS_LEAD_LAST = 0xFE;
constexpr uint32_t BIG5HKSCS_TRAILS = 157; // 0x40-0x7E and 0xA1-0xFE
constexpr uint32_t BIG5HKSCS_POINTERS =
    (BIG5HKSCS_LEAD_LAST - BIG5HKSCS_LEAD_FIRST + 1) * BIG5HKSCS_TRAILS;

constexpr bool is_big5hkscs_lead(unsigned char b) {
    return b >= BIG5HKSCS_LEAD_FIRST && b <= BIG5HKSCS_LEAD_LAST;
}

constexpr bool is_big5hkscs_trail(unsigned char b) {
    return (b >= 0x40 && b <= 0x7E) || (b >= 0xA1 && b <= 0xFE);
}

// The index pointer of a lead and a trail byte (both legal).
constexpr uint32_t big5hkscs_pointer(unsigned lead, unsigned trail) {
    return (lead - BIG5HKSCS_LEAD_FIRST) * BIG5HKSCS_TRAILS +
           (trail - (trail < 0x7F ? 0x40 : 0x62));
}

struct big5hkscs_decode_index_t {
    uint32_t value[BIG5HKSCS_POINTERS];
};
struct big5hkscs_encode_index_t {
    uint16_t code[0x10000];
};

// Hidden, so that code in the same object reaches them without the GOT.
extern const map_row big5hkscs_encode_tab [[gnu::visibility("hidden")]][BIG5HKSCS_ENCODE_ROWS];
extern const big5hkscs_decode_index_t big5hkscs_decode_index [[gnu::visibility("hidden")]];
extern const big5hkscs_encode_index_t big5hkscs_encode_index [[gnu::visibility("hidden")]];
extern const big5_store_index_t big5hkscs_store_index [[gnu::visibility("hidden")]];
extern const big5_decode_index_t big5hkscs_kernel_decode_index [[gnu::visibility("hidden")]];

// Not constexpr: reaching it stops the compile-time build of an index.
void big5hkscs_table_cannot_be_indexed();

// Every key is a legal code given once, every value a code point above ASCII.
template <size_t N>
consteval big5hkscs_decode_index_t make_big5hkscs_decode_index(const map_row (&tab)[N]) {
    big5hkscs_decode_index_t index{};
    for (const map_row &row : tab) {
        const auto lead = static_cast<unsigned char>(row.key >> 8);
        const auto trail = static_cast<unsigned char>(row.key);
        if (row.key > 0xFFFF || !is_big5hkscs_lead(lead) || !is_big5hkscs_trail(trail) ||
            row.value < 0x80 || row.value > 0x10FFFF ||
            index.value[big5hkscs_pointer(lead, trail)] != 0) {
            big5hkscs_table_cannot_be_indexed();
        }
        index.value[big5hkscs_pointer(lead, trail)] = row.value;
    }
    return index;
}

// The encode table ascends by code point, its first BIG5HKSCS_BMP_ROWS rows
// in the BMP, every code a legal one.
template <size_t N>
consteval big5hkscs_encode_index_t make_big5hkscs_encode_index(const map_row (&tab)[N]) {
    big5hkscs_encode_index_t index{};
    for (size_t i = 0; i < N; ++i) {
        const map_row &row = tab[i];
        const bool in_bmp = i < BIG5HKSCS_BMP_ROWS;
        if ((i > 0 && tab[i - 1].key >= row.key) || in_bmp != (row.key < 0x10000) ||
            row.key < 0x80 || row.value > 0xFFFF ||
            !is_big5hkscs_lead(static_cast<unsigned char>(row.value >> 8)) ||
            !is_big5hkscs_trail(static_cast<unsigned char>(row.value))) {
            big5hkscs_table_cannot_be_indexed();
        }
        if (in_bmp) {
            index.code[row.key] = static_cast<uint16_t>(row.value);
        }
    }
    return index;
}

// The BMP rows of the encode table (checked by make_big5hkscs_encode_index) as
// store entries.
template <size_t N>
consteval big5_store_index_t make_big5hkscs_store_index(const map_row (&tab)[N]) {
    big5_store_index_t index{};
    for (uint32_t unit = 0; unit < BIG5_INDEX_SIZE; ++unit) {
        index.entry[big5_store_slot(unit)] = big5_store_entry_without_code(unit);
    }
    for (size_t i = 0; i < BIG5HKSCS_BMP_ROWS; ++i) {
        const map_row &row = tab[i];
        const bool sequence_letter = row.key == 0x00CA || row.key == 0x00EA;
        if (!sequence_letter && !big5_store_takes_full_step(row.key)) {
            index.entry[big5_store_slot(row.key)] = big5_store_entry_of_code(row.value);
        }
    }
    index.entry[big5_store_slot(0x00CA)] = BIG5_STORE_FULL_STEP;
    index.entry[big5_store_slot(0x00EA)] = BIG5_STORE_FULL_STEP;
    return index;
}

// The decode rows (checked by make_big5hkscs_decode_index) whose code points
// lie in the BMP, as big5_decode_index stores them: by lead * 256 + trail,
// the value's UCS-2BE bytes; an ASCII byte other than NUL with any byte
// after it, the byte itself.
template <size_t N>
consteval big5_decode_index_t make_big5hkscs_kernel_decode_index(const map_row (&tab)[N]) {
    big5_decode_index_t index{};
    for (uint32_t b0 = 1; b0 < 0x80; ++b0) {
        for (uint32_t b1 = 0; b1 < 0x100; ++b1) {
            index.stored[b0 << 8 | b1] = static_cast<uint16_t>(b0 << 8);
        }
    }
    for (const map_row &row : tab) {
        if (row.key <= 0xFFFF && row.value < 0x10000) {
            index.stored[row.key] = static_cast<uint16_t>(row.value >> 8 | (row.value & 0xFF) << 8);
        }
    }
    return index;
}

// The code point of the code lead trail (both legal), or 0.
inline uint32_t big5hkscs_decode_lookup(unsigned lead, unsigned trail) {
    return big5hkscs_decode_index.value[big5hkscs_pointer(lead, trail)];
}

// The code the encoder writes for a code point above ASCII, or 0.
inline uint32_t big5hkscs_encode_lookup(uint32_t cp) {
    if (cp < 0x10000) {
        return big5hkscs_encode_index.code[cp];
    }
    uint32_t lo = BIG5HKSCS_BMP_ROWS;
    uint32_t hi = BIG5HKSCS_ENCODE_ROWS;
    while (lo < hi) {
        const uint32_t mid = lo + (hi - lo) / 2;
        if (big5hkscs_encode_tab[mid].key < cp) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo < BIG5HKSCS_ENCODE_ROWS && big5hkscs_encode_tab[lo].key == cp
               ? big5hkscs_encode_tab[lo].value
               : 0;
}

#endif
