// The ISO-8859-7 writer: a character is one byte, its inc the byte's value.
#ifndef GREEK_H
#define GREEK_H

#include "iso8859_7_table.h"

#include <icv/inline_codecs.h>
#include <icv/kit.h>

#include <algorithm>
#include <cerrno>
#include <iterator>

// Turns a UCS-4 character into a one-byte inc, then writes that inc out; greek_writer binds both
// functions and the descriptor at compile time.
extern const encoding_desc greek_desc;

inline int ucs4_to_greek_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t /*ucs4_len*/) {
    // Values below 0xA0 map to themselves, so 0x41 gives 0x41 without a search.
    if (*ucs4 < 0xA0) {
        *inc = *ucs4;
        return ICV_VALUE_BYTES;
    }
    // The binary search needs greek_tab sorted by ascending unicode; it yields the first row not
    // below *ucs4, which may be a different character or the end.
    const auto *row =
        std::lower_bound(std::begin(greek_tab), std::end(greek_tab), *ucs4,
                         [](const greek_row &r, uint32_t u) { return r.unicode < u; });
    if (row == std::end(greek_tab) || row->unicode != *ucs4) {
        return 0; // a character ISO-8859-7 lacks
    }
    *inc = row->byte;
    return ICV_VALUE_BYTES;
}

inline int output_greek_char(conv_state *st, uint32_t inc, unsigned char *out,
                             size_t outbytesleft) {
    // With no room left, nothing is written: E2BIG goes into st->status and 0 is returned.
    if (outbytesleft < 1) {
        st->status = E2BIG;
        return 0;
    }
    *out = static_cast<unsigned char>(inc);
    return 1;
}

using greek_writer = generic_loop::run_writer<&greek_desc, ucs4_to_greek_inc, output_greek_char>;

#endif
