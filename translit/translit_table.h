// The approximation tables of the transliteration plug-in, one for each target
// encoding. The data is generated into translit_table.cpp by
// tools/gen_translit_table.py; this header is not.
#ifndef CJKV_TRANSLIT_TABLE_H
#define CJKV_TRANSLIT_TABLE_H

#include <cstdint>

namespace cjkv_translit {

// Where a row's approximation comes from (tools/translit_coverage.txt counts them).
enum class Source : uint8_t {
    decomposition,      // UnicodeData.txt, combining diacritics dropped
    cldr,               // CLDR's Latin-ASCII and Fullwidth-Halfwidth transforms
    unihan_traditional, // Unihan's kTraditionalVariant
    unihan_semantic,    // Unihan's kSemanticVariant
    curated,            // tools/translit_curated.txt, with its reason
};

// One approximation: the code point `key` becomes the `length` values of the
// table's pool that start at `offset` (length 0: the character is dropped).
struct Row {
    uint32_t key;
    uint16_t offset;
    uint8_t length;
    Source source;
};

// The approximations for one target: every output value is ASCII or a
// character the target's table holds. `rows` is strictly ascending by key.
struct Table {
    const char *target;
    const Row *rows;
    uint32_t row_count;
    const uint16_t *pool;
};

// At most this many output values a row: the module's buffer holds 8.
constexpr int MAX_VALUES = 8;

// TRANSLIT_TABLES[0] is BIG5's, the table `transliterate` answers from.
// TRANSLIT_TABLES[1] is ASCII's, which every target can write: the table
// `transliterate_generic` answers from, for the characters where BIG5's answer
// may not serve another target (those BIG5 writes itself, such as “ and —, and
// those BIG5 approximates with more than ASCII). It holds no character that
// BIG5 lacks and has no answer for.
extern const Table TRANSLIT_TABLES[];
extern const uint32_t TRANSLIT_TABLE_COUNT;

} // namespace cjkv_translit

#endif // CJKV_TRANSLIT_TABLE_H
