// glibc's internal form: one UCS-4 value in the host's byte order per four
// bytes. glibc chains every source it knows into it, and reads it back into
// every target, so the gconv module converts BIG5 from and to it.
#ifndef GCONV_INTERNAL_UCS4_H
#define GCONV_INTERNAL_UCS4_H

#include "BIG5_exports.h"

#include <cerrno>
#include <cstring>

constexpr size_t INTERNAL_UNIT = 4;

extern const encoding_desc internal_ucs4_desc;

// A Unicode scalar value. glibc's decoders pass on U+FFFE, U+FFFF and the
// characters beyond the BMP, which BIG5 lacks like any other it has no code
// for; only surrogates and values above U+10FFFF are illegal here.
inline bool internal_is_char(uint32_t value) {
    return value <= 0x10FFFF && (value < 0xD800 || value > 0xDFFF);
}

inline uint32_t internal_load(const unsigned char *in) {
    uint32_t value;
    memcpy(&value, in, sizeof value);
    return value;
}

// Escapes show the UTF-16BE bytes of what was read (for a character of the
// BMP, its UCS-2BE bytes), so that they are those the module writes for the
// same text read as UCS-2BE or UTF-16BE, whatever glibc chained in from.
inline void internal_keep_escape_bytes(conv_state *st, uint32_t value) {
    unsigned char *raw = st->hex_raw;
    if (value > 0xFFFF && value <= 0x10FFFF) {
        const uint32_t high = 0xD800 + ((value - 0x10000) >> 10);
        const uint32_t low = 0xDC00 + ((value - 0x10000) & 0x3FF);
        raw[0] = static_cast<unsigned char>(high >> 8);
        raw[1] = static_cast<unsigned char>(high);
        raw[2] = static_cast<unsigned char>(low >> 8);
        raw[3] = static_cast<unsigned char>(low);
        st->hex_raw_len = 4;
        return;
    }
    raw[0] = static_cast<unsigned char>(value >> 8);
    raw[1] = static_cast<unsigned char>(value);
    st->hex_raw_len = 2;
}

// Reads one value. The byte-order mark is consumed without output; a value
// that is no character is illegal input.
inline size_t read_internal_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                                 uint32_t *inc) {
    if (inbytesleft < INTERNAL_UNIT) {
        st->status = EINVAL;
        return 0;
    }
    const uint32_t value = internal_load(in);
    if (value == 0xFEFF) {
        *inc = ICV_INC_NONE;
        return INTERNAL_UNIT;
    }
    if (value >= 0x80) {
        internal_keep_escape_bytes(st, value);
    }
    if (!internal_is_char(value)) {
        st->status = EILSEQ;
        return INTERNAL_UNIT;
    }
    *inc = value;
    return INTERNAL_UNIT;
}

#endif
