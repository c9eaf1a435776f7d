// The four letter and mark sequences that BIG5-HKSCS writes as one code
// each, as the module's step from glibc's internal form reads them: a letter
// (U+00CA, U+00EA) and the mark after it are one character.
#ifndef GCONV_HKSCS_SEQUENCES_H
#define GCONV_HKSCS_SEQUENCES_H

#include "BIG5-HKSCS.h"

#include <cstdint>
#include <iterator>

// The inc of BIG5HKSCS_SEQUENCES[i] is HKSCS_SEQUENCE_INC + i: above every
// scalar value, so that nothing else reads as one.
constexpr uint32_t HKSCS_SEQUENCE_INC = 0x110000;

// Whether a sequence begins with `value`.
constexpr bool is_hkscs_sequence_letter(uint32_t value) {
    return value == 0x00CA || value == 0x00EA;
}

// The sequence of a letter and a mark, or -1.
inline int hkscs_sequence_index(uint32_t letter, uint32_t mark) {
    for (size_t i = 0; i < std::size(BIG5HKSCS_SEQUENCES); ++i) {
        if (BIG5HKSCS_SEQUENCES[i].base == letter && BIG5HKSCS_SEQUENCES[i].mark == mark) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The code written for a letter and the value after it: their sequence's,
// with *joined set, or the letter's own.
inline uint32_t hkscs_letter_code(uint32_t letter, uint32_t next, bool *joined) {
    const int i = hkscs_sequence_index(letter, next);
    *joined = i >= 0;
    return *joined ? BIG5HKSCS_SEQUENCES[i].code : big5hkscs_encode_lookup(letter);
}

#endif
