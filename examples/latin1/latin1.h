// The ISO-8859-1 codec: its descriptor, and the writer a pair's compiled loop
// inlines (icv/kit.h). A character is one byte, its inc the byte's value.
#ifndef LATIN1_H
#define LATIN1_H

#include "latin1_table.h"

#include <icv/inline_codecs.h>
#include <icv/kit.h>

#include <algorithm>
#include <cerrno>

extern const encoding_desc latin1_desc;

// The byte of a Unicode value, or -1 when ISO-8859-1 has none.
inline int latin1_byte(uint32_t ucs4) {
    const auto *row =
        std::lower_bound(latin1_tab.begin(), latin1_tab.end(), ucs4,
                         [](const latin1_row &r, uint32_t u) { return r.unicode < u; });
    return row != latin1_tab.end() && row->unicode == ucs4 ? row->byte : -1;
}

inline int ucs4_to_latin1_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t /*ucs4_len*/) {
    const int byte = latin1_byte(*ucs4);
    if (byte < 0) {
        return 0; // the engine treats the character as one the target lacks
    }
    *inc = static_cast<uint32_t>(byte);
    return ICV_VALUE_BYTES;
}

inline int output_latin1_char(conv_state *st, uint32_t inc, unsigned char *out,
                              size_t outbytesleft) {
    if (outbytesleft < 1) {
        st->status = E2BIG;
        return 0;
    }
    *out = static_cast<unsigned char>(inc);
    return 1;
}

// The writer of a pair's compiled loop: the same two operations inlined.
using latin1_writer =
    generic_loop::run_writer<&latin1_desc, ucs4_to_latin1_inc, output_latin1_char>;

#endif
