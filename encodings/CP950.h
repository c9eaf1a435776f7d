// CP950 (Windows code page 950) codec operations: ASCII and the single bytes
// 0x80 and 0xFF as one byte, other characters as a lead byte 0x81-0xFE and a
// trail byte, looked up in the generated tables (cp950_index.h). An inc is
// the character's bytes, most significant first. The reader and the writer
// are inline so that a module's own conversion loop has them without an
// indirect call.
#ifndef ENCODINGS_CP950_H
#define ENCODINGS_CP950_H

#include "cp950_index.h"
#include "encoding_common.h"
#include "icv/icv_assert.h"
#include "icv/inline_codecs.h"

#include <cerrno>
#include <cstring>

extern "C" ICV_EXPORT const encoding_desc cp950_desc;

// Reads one character. A lead byte followed by a byte that is no trail byte
// (ASCII, 0xFF) is illegal on its own, and that byte is read again, so that
// a line feed after a broken lead byte survives; a pair of a lead and a
// trail byte without a character is illegal as a whole.
inline size_t read_cp950_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                              uint32_t *inc) {
    ICV_ASSERT(st != NULL && in != NULL && inbytesleft != 0);
    const unsigned char b0 = in[0];
    if (!is_cp950_lead(b0)) {
        *inc = b0; // ASCII, 0x80 or 0xFF
        return 1;
    }
    if (inbytesleft < 2) {
        st->status = EINVAL;
        return 0;
    }
    const unsigned char b1 = in[1];
    if (!is_cp950_trail(b1)) {
        st->status = EILSEQ;
        return 1;
    }
    if (cp950_decode_lookup(b0, b1) == 0) {
        st->status = EILSEQ;
        return 2;
    }
    *inc = static_cast<uint32_t>(b0 << 8 | b1);
    return 2;
}

// One CP950 inc to its UCS-4 value; 0 when the inc is no character (any inc,
// whoever made it, gets an answer).
inline int cp950_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    uint32_t value = 0;
    if (inc < 0x80) {
        value = inc;
    } else if (inc == 0x80) {
        value = CP950_BYTE_80_VALUE;
    } else if (inc == 0xFF) {
        value = CP950_BYTE_FF_VALUE;
    } else if (inc <= 0xFFFF && is_cp950_lead(static_cast<unsigned char>(inc >> 8))) {
        value = cp950_decode_lookup(inc >> 8, inc & 0xFF);
    }
    if (value == 0 && inc != 0) {
        return 0;
    }
    *ucs4 = value;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

// One UCS-4 value to its CP950 inc, by the round-trip mappings only.
inline int ucs4_to_cp950_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t /*ucs4_len*/) {
    if (*ucs4 < 0x80) {
        *inc = *ucs4;
        return ICV_VALUE_BYTES;
    }
    const uint32_t code = cp950_encode_lookup(*ucs4);
    if (code == 0) {
        return 0;
    }
    *inc = code;
    return ICV_VALUE_BYTES;
}

// CP950 as a pair's source and target (icv/kit.h): no private data, so a
// run is written straight into the caller's buffer and taken back when a
// character of it does not fit.
using cp950_reader = generic_loop::plain_reader<&cp950_desc, read_cp950_char, cp950_inc_to_ucs4>;
using cp950_writer = generic_loop::run_writer<&cp950_desc, ucs4_to_cp950_inc, output_packed_char>;

#endif
