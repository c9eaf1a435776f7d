// BIG5 codec operations. The writer and the forward conversion are inline so
// that a module's own conversion loop can have them without an indirect call.
#ifndef ENCODINGS_BIG5_H
#define ENCODINGS_BIG5_H

#include "BIG5_exports.h"
#include "big5_encode_index.h"
#include "encoding_common.h"
#include "icv/inline_codecs.h"

#include <cerrno>
#include <cstring>

// The first value past ASCII: below it a character is its one byte.
constexpr uint32_t ASCII_END = 0x80;

// The byte ranges of a two-byte character: a lead byte, then a trail byte
// from the low or the high range.
constexpr unsigned char BIG5_LEAD_FIRST = 0xA1;
constexpr unsigned char BIG5_LEAD_LAST = 0xFE;
constexpr unsigned char BIG5_TRAIL_LOW_FIRST = 0x40;
constexpr unsigned char BIG5_TRAIL_LOW_LAST = 0x7E;
constexpr unsigned char BIG5_TRAIL_HIGH_FIRST = 0xA1;
constexpr unsigned char BIG5_TRAIL_HIGH_LAST = 0xFE;

constexpr bool is_big5_lead(unsigned char b) {
    return b >= BIG5_LEAD_FIRST && b <= BIG5_LEAD_LAST;
}

constexpr bool is_big5_trail(unsigned char b) {
    return (b >= BIG5_TRAIL_LOW_FIRST && b <= BIG5_TRAIL_LOW_LAST) ||
           (b >= BIG5_TRAIL_HIGH_FIRST && b <= BIG5_TRAIL_HIGH_LAST);
}

int binsearch(uint32_t key, const map_row *tab, int rows);

// A UCS-4 value to at most two BIG5 bytes; returns their number, 0 when BIG5
// has no equivalent.
inline size_t ucs4_to_big5(uint32_t ucs4, unsigned char *mb) {
    if (ucs4 < ASCII_END) {
        mb[0] = static_cast<unsigned char>(ucs4);
        return 1;
    }
    // The index answers what binsearch over unicode_big5_tab would.
    const uint16_t code = big5_index_lookup(ucs4);
    if (code == 0) {
        return 0;
    }
    mb[0] = static_cast<unsigned char>(code >> 8);
    mb[1] = static_cast<unsigned char>(code);
    return 2;
}

inline int ucs4_to_big5_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t /*ucs4_len*/) {
    unsigned char mb[2];
    const size_t len = ucs4_to_big5(*ucs4, mb);
    if (len == 0) {
        return 0;
    }
    *inc = mb_to_inc(mb, len);
    return ICV_VALUE_BYTES;
}

inline int output_big5_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    return output_packed_char(st, inc, out, outbytesleft);
}

size_t read_big5_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                      uint32_t *inc);
int big5_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc);

// BIG5 as a pair's target (icv/kit.h). A run is written straight into the
// caller's buffer and taken back when a character of it does not fit; BIG5
// has no private data to roll back.
using big5_writer = generic_loop::run_writer<&big5_desc, ucs4_to_big5_inc, output_big5_char>;

// Wide-character operations of the descriptor (dense BIG5 form).
size_t read_big5_wchar(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                       uint32_t *inc);
int output_big5_wchar(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft);

#endif
