// BIG5 read for decoding: the reader and the conversion to UCS-4 of the
// descriptor big5_decode_desc, over the full decode table. They are inline so
// that a module's own conversion loop can have them without an indirect call.
//
// The reader differs from read_big5_char (big5_desc), which takes an illegal
// trail byte together with its lead byte: here a lead byte followed by an
// ASCII byte (0x00-0x7F) is illegal on its own, and the ASCII byte is read
// again as a character, so that a line feed, "<" or '"' after a broken lead
// byte survives. The same holds for a well-formed pair that decodes to
// nothing, which this reader reports as illegal itself.
#ifndef ENCODINGS_BIG5_DECODE_H
#define ENCODINGS_BIG5_DECODE_H

#include "BIG5.h"
#include "big5_decode_index.h"

inline size_t read_big5_decode_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                                    uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    const unsigned char b0 = inbuf[0];
    if (b0 < ASCII_END) {
        if (st->status == 0) {
            *inc = b0;
        }
        return 1;
    }
    if (!is_big5_lead(b0)) {
        st->status = EILSEQ;
        return 1;
    }
    if (inbytesleft < 2) {
        st->status = EINVAL;
        return 0;
    }
    const unsigned char b1 = inbuf[1];
    if (big5_decode_lookup(b0, b1) == 0) {
        // An ASCII byte after the lead byte is not part of the illegal unit.
        st->status = EILSEQ;
        return b1 < ASCII_END ? 1 : 2;
    }
    if (st->status == 0) {
        *inc = b0 << 8 | b1;
    }
    return 2;
}

// One BIG5 inc to its UCS-4 value; 0 when the inc is no character of the
// decode table (any inc, whoever made it, gets an answer).
inline int big5_decode_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    uint32_t value = inc;
    if (inc >= ASCII_END) {
        const uint32_t lead = inc >> 8;
        if (inc > 0xFFFF || !is_big5_lead(static_cast<unsigned char>(lead))) {
            return 0;
        }
        value = big5_decode_lookup(lead, inc & 0xFF);
        if (value == 0) {
            return 0;
        }
    }
    *ucs4 = value;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

// BIG5 as the decoding pair's source (icv/kit.h), with no private data.
using big5_decode_reader =
    generic_loop::plain_reader<&big5_decode_desc, read_big5_decode_char, big5_decode_inc_to_ucs4>;

#endif
