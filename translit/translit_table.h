// The approximation table of the transliteration plug-in. The data is generated
// into translit_table.cpp by tools/gen_translit_table.py; this header is not.
#ifndef CJKV_TRANSLIT_TABLE_H
#define CJKV_TRANSLIT_TABLE_H

#include <cstdint>

namespace cjkv_translit {

// One approximation: the code point `key` becomes the `length` values of kPool
// that start at `offset` (length 0: the character is dropped).
struct Row {
    uint32_t key;
    uint16_t offset;
    uint16_t length;
};

// At most this many output values a row: the module's buffer holds 8.
constexpr int kMaxValues = 8;

extern const uint16_t kPool[];
extern const Row kRows[]; // strictly ascending by key
extern const uint32_t kRowCount;

} // namespace cjkv_translit

#endif // CJKV_TRANSLIT_TABLE_H
