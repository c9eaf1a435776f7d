// The descriptors of ISO-8859-1, UCS-2LE and UCS-4LE (see UCS-LE.h).
#include "UCS-LE.h"

#include "icv/engine.h"

// Writes characters as fixed-width little-endian units and ties each form's reader, writer and
// conversions into a descriptor. An inc here is the character's value, so the conversions to an
// inc only refuse what a form cannot hold, returning 0 with *inc untouched. The writers test the
// room first, so E2BIG leaves the buffer unchanged.
int output_latin1_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    if (outbytesleft < 1) {
        st->status = E2BIG;
        return 0;
    }
    // Keeps the low byte only; ucs4_to_latin1_inc has already refused values above 0xFF.
    out[0] = static_cast<unsigned char>(inc);
    return 1;
}

int ucs4_to_latin1_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t /*ucs4_len*/) {
    if (*ucs4 > 0xFF) {
        return 0;
    }
    *inc = *ucs4;
    return ICV_VALUE_BYTES;
}

int output_ucs4le_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    if (outbytesleft < 4) {
        st->status = E2BIG;
        return 0;
    }
    for (int k = 0; k < 4; ++k) {
        // Least significant byte first: 0x1F600 is written as 00 F6 01 00.
        out[k] = static_cast<unsigned char>(inc >> (8 * k));
    }
    return 4;
}

// Every value given is staged, so that a source character of two code
// points (a BIG5-HKSCS letter and mark) is written whole.
int ucs4_to_ucs4le_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    const uint32_t count = ucs4_len / ICV_VALUE_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        if (ucs4_is_illegal(ucs4[i])) {
            return 0;
        }
        inc[i] = ucs4[i];
    }
    return static_cast<int>(count * ICV_VALUE_BYTES);
}

// No private data, no wide-character form, no shift states; the inc is the
// value.
extern "C" const encoding_desc latin1_desc =
    ICV_PLAIN_DESC(read_latin1_char, output_latin1_char, ucs_value_to_ucs4, ucs4_to_latin1_inc);
extern "C" const encoding_desc ucs2le_desc =
    ICV_PLAIN_DESC(read_ucs2le_char, output_ucs2le_char, ucs_value_to_ucs4, ucs4_to_ucs2_inc);
extern "C" const encoding_desc ucs4le_desc =
    ICV_PLAIN_DESC(read_ucs4le_char, output_ucs4le_char, ucs_value_to_ucs4, ucs4_to_ucs4le_inc);
