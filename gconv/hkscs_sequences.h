// The four letter and mark sequences that BIG5-HKSCS writes as one code
// each, as the module's step from glibc's internal form writes them
// (BIG5-HKSCS.h has the sequences).
#ifndef GCONV_HKSCS_SEQUENCES_H
#define GCONV_HKSCS_SEQUENCES_H

#include "BIG5-HKSCS.h"

#include <cstdint>

// The code written for a letter and the value after it: their sequence's,
// with *joined set, or the letter's own.
inline uint32_t hkscs_letter_code(uint32_t letter, uint32_t next, bool *joined) {
    const int i = hkscs_sequence_index(letter, next);
    *joined = i >= 0;
    return *joined ? BIG5HKSCS_SEQUENCES[i].code : big5hkscs_encode_lookup(letter);
}

#endif
