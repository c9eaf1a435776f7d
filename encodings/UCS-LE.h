// The forms a Python str stores its characters in, as pair codecs: one byte
// a character (ISO-8859-1), UCS-2LE and UCS-4LE, each in little-endian order
// with no byte-order mark (U+FEFF is a character like any other). None keeps
// private data. The readers and the UCS-2LE writer are inline so that a
// module's own conversion loop has them without an indirect call.
#ifndef ENCODINGS_UCS_LE_H
#define ENCODINGS_UCS_LE_H

#include "UCS-2.h"

extern "C" ICV_EXPORT const encoding_desc latin1_desc;
extern "C" ICV_EXPORT const encoding_desc ucs2le_desc;
extern "C" ICV_EXPORT const encoding_desc ucs4le_desc;

constexpr uint32_t UCS4_LAST = 0x10FFFF;

inline bool ucs4_is_illegal(uint32_t value) {
    return value > UCS4_LAST || (value >= 0xD800 && value <= 0xDFFF);
}

// Every byte is the character of its value.
inline size_t read_latin1_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                               uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (st->status == 0) {
        *inc = inbuf[0];
    }
    return 1;
}

// A surrogate is no character; U+FFFE and U+FFFF are illegal as in UCS-2BE.
inline size_t read_ucs2le_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                               uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 2) {
        st->status = EINVAL;
        return 0;
    }
    const uint32_t unit = static_cast<uint32_t>(inbuf[1] << 8 | inbuf[0]);
    if (ucs2_is_illegal(unit)) {
        st->status = EILSEQ;
        return 2;
    }
    if (st->status == 0) {
        *inc = unit;
    }
    return 2;
}

inline size_t read_ucs4le_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                               uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 4) {
        st->status = EINVAL;
        return 0;
    }
    const uint32_t value = static_cast<uint32_t>(inbuf[0]) | static_cast<uint32_t>(inbuf[1]) << 8 |
                           static_cast<uint32_t>(inbuf[2]) << 16 |
                           static_cast<uint32_t>(inbuf[3]) << 24;
    if (ucs4_is_illegal(value)) {
        st->status = EILSEQ;
        return 4;
    }
    if (st->status == 0) {
        *inc = value;
    }
    return 4;
}

// The inc of these forms is the character's value.
inline int ucs_value_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    *ucs4 = inc;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

inline int output_ucs2le_char(conv_state *st, uint32_t inc, unsigned char *out,
                              size_t outbytesleft) {
    if (outbytesleft < 2) {
        st->status = E2BIG;
        return 0;
    }
    out[0] = static_cast<unsigned char>(inc);
    out[1] = static_cast<unsigned char>(inc >> 8);
    return 2;
}

int output_latin1_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft);
int ucs4_to_latin1_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len);
int output_ucs4le_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft);
int ucs4_to_ucs4le_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len);

// A form as a pair's source (icv/kit.h).
template <const encoding_desc *Desc,
          size_t (*Read)(conv_state *, const unsigned char *, size_t, uint32_t *)>
struct ucs_form_reader : generic_loop::no_source_checkpoints {
    static constexpr const encoding_desc *desc = Desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc) {
        return Read(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return ucs_value_to_ucs4(ucs4, ucs4_len, inc);
    }
};

using latin1_reader = ucs_form_reader<&latin1_desc, read_latin1_char>;
using ucs2le_reader = ucs_form_reader<&ucs2le_desc, read_ucs2le_char>;
using ucs4le_reader = ucs_form_reader<&ucs4le_desc, read_ucs4le_char>;

// A form as a pair's target: the run written straight into the caller's
// buffer, taken back when a character of it does not fit.
template <const encoding_desc *Desc, int (*ToInc)(uint32_t *, const uint32_t *, uint32_t),
          int (*Output)(conv_state *, uint32_t, unsigned char *, size_t)>
struct ucs_form_writer {
    static constexpr const encoding_desc *desc = Desc;

    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        return ToInc(stage, ucs4, ucs4_len);
    }

    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        return generic_loop::write_run<Output>(st, run, run_len, outbuf, outbytesleft);
    }
};

// ISO-8859-1 lacks the characters above U+00FF, UCS-2LE those beyond the BMP.
using latin1_writer = ucs_form_writer<&latin1_desc, ucs4_to_latin1_inc, output_latin1_char>;
using ucs2le_writer = ucs_form_writer<&ucs2le_desc, ucs4_to_ucs2_inc, output_ucs2le_char>;
using ucs4le_writer = ucs_form_writer<&ucs4le_desc, ucs4_to_ucs4le_inc, output_ucs4le_char>;

#endif
