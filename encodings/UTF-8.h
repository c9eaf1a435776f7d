// UTF-8 codec operations. The reader and the writer are inline so that a
// module's own conversion loop can have them without an indirect call.
//
// An inc of UTF-8 is the character's Unicode scalar value. Only well-formed
// UTF-8 is read as a character: the shortest form, no surrogates, nothing
// above U+10FFFF. Anything else is illegal, one maximal subpart of an
// ill-formed sequence at a time (a lead byte with the continuation bytes that
// may still follow it), so that a bad byte never takes the character after it.
#ifndef ENCODINGS_UTF_8_H
#define ENCODINGS_UTF_8_H

#include "icv/icv_assert.h"
#include "icv/icv_types.h"
#include "icv/inline_codecs.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" ICV_EXPORT const encoding_desc utf8_desc;

constexpr uint32_t UTF8_BOM = 0xFEFF;
constexpr uint32_t UTF8_MAX = 0x10FFFF;

// What a byte allows as the first byte of a character: its length (0 for a
// byte that begins none) and the range of the byte after it.
struct utf8_lead {
    uint8_t len;
    uint8_t second_lo;
    uint8_t second_hi;
};

constexpr utf8_lead utf8_lead_of(unsigned char b) {
    if (b < 0x80) {
        return {1, 0, 0};
    }
    if (b >= 0xC2 && b <= 0xDF) {
        return {2, 0x80, 0xBF};
    }
    if (b == 0xE0) {
        return {3, 0xA0, 0xBF}; // shorter forms are overlong
    }
    if (b == 0xED) {
        return {3, 0x80, 0x9F}; // above are the surrogates
    }
    if (b >= 0xE1 && b <= 0xEF) {
        return {3, 0x80, 0xBF};
    }
    if (b == 0xF0) {
        return {4, 0x90, 0xBF}; // shorter forms are overlong
    }
    if (b >= 0xF1 && b <= 0xF3) {
        return {4, 0x80, 0xBF};
    }
    if (b == 0xF4) {
        return {4, 0x80, 0x8F}; // above is beyond U+10FFFF
    }
    return {0, 0, 0}; // continuation bytes, C0, C1, F5-FF
}

constexpr bool utf8_is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The value of a well-formed sequence of `len` bytes.
constexpr uint32_t utf8_value(const unsigned char *in, size_t len) {
    constexpr uint8_t LEAD_BITS[5] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    uint32_t value = in[0] & LEAD_BITS[len];
    for (size_t i = 1; i < len; ++i) {
        value = value << 6 | (in[i] & 0x3F);
    }
    return value;
}

// How many bytes at `in` (`left` of them there) form a well-formed character:
// its length when they do; else 0, with *cut telling whether the input ended
// inside a sequence that is well formed so far, and *illegal the length of
// the maximal subpart otherwise.
inline size_t utf8_sequence(const unsigned char *in, size_t left, bool *cut, size_t *illegal) {
    const utf8_lead lead = utf8_lead_of(in[0]);
    *cut = false;
    *illegal = 1;
    if (lead.len == 0) {
        return 0;
    }
    for (size_t i = 1; i < lead.len; ++i) {
        if (i == left) {
            *cut = true;
            return 0;
        }
        const unsigned char lo = i == 1 ? lead.second_lo : 0x80;
        const unsigned char hi = i == 1 ? lead.second_hi : 0xBF;
        if (in[i] < lo || in[i] > hi) {
            *illegal = i;
            return 0;
        }
    }
    return lead.len;
}

inline size_t read_utf8_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                             uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbuf[0] < 0x80) {
        if (st->status == 0) {
            *inc = inbuf[0];
        }
        return 1;
    }
    bool cut = false;
    size_t illegal = 0;
    const size_t len = utf8_sequence(inbuf, inbytesleft, &cut, &illegal);
    if (len == 0) {
        // A sequence cut by the end of the input waits for the next call.
        st->status = cut ? EINVAL : EILSEQ;
        return cut ? 0 : illegal;
    }
    const uint32_t value = utf8_value(inbuf, len);
    if (value == UTF8_BOM) {
        // The byte-order mark is consumed without output, wherever it stands.
        *inc = ICV_INC_NONE;
        return len;
    }
    if (st->status == 0) {
        *inc = value;
    }
    return len;
}

inline bool utf8_is_scalar(uint32_t value) {
    return value <= UTF8_MAX && !(value >= 0xD800 && value <= 0xDFFF);
}

inline int utf8_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    if (!utf8_is_scalar(inc)) {
        return -1;
    }
    *ucs4 = inc;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

// Every value of the text is one inc, so that a character that decodes to
// a letter and a combining mark is written whole.
inline int ucs4_to_utf8_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    const uint32_t count = ucs4_len / ICV_VALUE_BYTES;
    for (uint32_t i = 0; i < count; ++i) {
        if (!utf8_is_scalar(ucs4[i])) {
            return 0;
        }
        inc[i] = ucs4[i];
    }
    return static_cast<int>(count * ICV_VALUE_BYTES);
}

// The shortest UTF-8 of a scalar value into out (room for 4); its length.
inline size_t utf8_encode(uint32_t value, unsigned char *out) {
    if (value < 0x80) {
        out[0] = static_cast<unsigned char>(value);
        return 1;
    }
    if (value < 0x800) {
        out[0] = static_cast<unsigned char>(0xC0 | value >> 6);
        out[1] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 2;
    }
    if (value < 0x10000) {
        out[0] = static_cast<unsigned char>(0xE0 | value >> 12);
        out[1] = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
        out[2] = static_cast<unsigned char>(0x80 | (value & 0x3F));
        return 3;
    }
    out[0] = static_cast<unsigned char>(0xF0 | value >> 18);
    out[1] = static_cast<unsigned char>(0x80 | (value >> 12 & 0x3F));
    out[2] = static_cast<unsigned char>(0x80 | (value >> 6 & 0x3F));
    out[3] = static_cast<unsigned char>(0x80 | (value & 0x3F));
    return 4;
}

constexpr uint32_t UTF8_REPLACEMENT = 0xFFFD;

inline int output_utf8_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft) {
    // ucs4_to_inc gives only scalar values; an inc that is none, which a
    // caller's own state could hand over, is written as U+FFFD.
    unsigned char mb[4];
    const size_t len = utf8_encode(utf8_is_scalar(inc) ? inc : UTF8_REPLACEMENT, mb);
    if (outbytesleft < len) {
        st->status = E2BIG;
        return 0;
    }
    for (size_t i = 0; i < len; ++i) {
        out[i] = mb[i];
    }
    return static_cast<int>(len);
}

// UTF-8 as a pair's source and target (icv/kit.h): no private data.
using utf8_reader = generic_loop::plain_reader<&utf8_desc, read_utf8_char, utf8_inc_to_ucs4>;
using utf8_writer = generic_loop::run_writer<&utf8_desc, ucs4_to_utf8_inc, output_utf8_char>;

#endif
