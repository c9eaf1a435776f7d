// BIG5-HKSCS codec operations: the WHATWG Encoding Standard's big5 decoder
// and the Hong Kong encoder over its index (big5hkscs_index.h). ASCII is
// one byte; other characters are a lead byte 0x81-0xFE and a trail byte
// 0x40-0x7E or 0xA1-0xFE, and an inc is the two bytes, lead first. Four
// codes decode to two code points each. The reader and the writer are inline
// so that a module's own conversion loop has them without an indirect call.
#ifndef ENCODINGS_BIG5_HKSCS_H
#define ENCODINGS_BIG5_HKSCS_H

#include "big5hkscs_index.h"
#include "encoding_common.h"
#include "icv/icv_assert.h"
#include "icv/inline_codecs.h"

#include <cerrno>
#include <cstring>
#include <iterator>

extern "C" ICV_EXPORT const encoding_desc big5hkscs_desc;

// The codes that decode to a base letter and a combining mark.
struct big5hkscs_sequence {
    uint32_t code;
    uint32_t base;
    uint32_t mark;
};
constexpr big5hkscs_sequence BIG5HKSCS_SEQUENCES[] = {
    {0x8862, 0x00CA, 0x0304},
    {0x8864, 0x00CA, 0x030C},
    {0x88A3, 0x00EA, 0x0304},
    {0x88A5, 0x00EA, 0x030C},
};

// The sequence of a code, or null.
inline const big5hkscs_sequence *big5hkscs_sequence_of_code(uint32_t code) {
    for (const big5hkscs_sequence &s : BIG5HKSCS_SEQUENCES) {
        if (s.code == code) {
            return &s;
        }
    }
    return nullptr;
}

// A reader that reads a letter and the mark after it as one character (the
// pairs into BIG5-HKSCS do) gives it the inc HKSCS_SEQUENCE_INC + i, for
// BIG5HKSCS_SEQUENCES[i]: above every scalar value, so that nothing else
// reads as one.
constexpr uint32_t HKSCS_SEQUENCE_INC = 0x110000;

// Whether a sequence may begin with the code point: U+00CA or U+00EA.
constexpr bool hkscs_is_letter(uint32_t value) {
    return value == 0x00CA || value == 0x00EA;
}

// The sequence of a letter and a mark, or -1.
inline int hkscs_sequence_index(uint32_t letter, uint32_t mark) {
    for (size_t i = 0; i < std::size(BIG5HKSCS_SEQUENCES); ++i) {
        if (BIG5HKSCS_SEQUENCES[i].base == letter && BIG5HKSCS_SEQUENCES[i].mark == mark) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The two code points of a sequence's inc; 0 when the inc is no sequence's.
inline int hkscs_sequence_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    const uint32_t i = inc - HKSCS_SEQUENCE_INC;
    if (i >= std::size(BIG5HKSCS_SEQUENCES)) {
        return 0;
    }
    ucs4[0] = BIG5HKSCS_SEQUENCES[i].base;
    ucs4[1] = BIG5HKSCS_SEQUENCES[i].mark;
    *ucs4_len = 2 * ICV_VALUE_BYTES;
    return 2 * ICV_VALUE_BYTES;
}

// Reads one character as WHATWG's decoder does. A lead byte followed by an
// ASCII byte is illegal on its own and the ASCII byte is read again; a lead
// byte followed by any other byte that makes no character is illegal
// together with it.
inline size_t read_big5hkscs_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                                  uint32_t *inc) {
    ICV_ASSERT(st != NULL && in != NULL && inbytesleft != 0);
    const unsigned char b0 = in[0];
    if (b0 < 0x80) {
        *inc = b0;
        return 1;
    }
    if (!is_big5hkscs_lead(b0)) {
        st->status = EILSEQ;
        return 1;
    }
    if (inbytesleft < 2) {
        st->status = EINVAL;
        return 0;
    }
    const unsigned char b1 = in[1];
    const uint32_t code = static_cast<uint32_t>(b0 << 8 | b1);
    if (is_big5hkscs_trail(b1) &&
        (big5hkscs_decode_lookup(b0, b1) != 0 || big5hkscs_sequence_of_code(code) != nullptr)) {
        *inc = code;
        return 2;
    }
    st->status = EILSEQ;
    return b1 < 0x80 ? 1 : 2;
}

// One inc to its code point, or the two of a sequence; 0 when the inc is no
// character (any inc, whoever made it, gets an answer).
inline int big5hkscs_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    if (inc < 0x80) {
        *ucs4 = inc;
        *ucs4_len = ICV_VALUE_BYTES;
        return ICV_VALUE_BYTES;
    }
    const auto lead = static_cast<unsigned char>(inc >> 8);
    const auto trail = static_cast<unsigned char>(inc);
    if (inc > 0xFFFF || !is_big5hkscs_lead(lead) || !is_big5hkscs_trail(trail)) {
        return 0;
    }
    if (const big5hkscs_sequence *s = big5hkscs_sequence_of_code(inc)) {
        ucs4[0] = s->base;
        ucs4[1] = s->mark;
        *ucs4_len = 2 * ICV_VALUE_BYTES;
        return 2 * ICV_VALUE_BYTES;
    }
    const uint32_t value = big5hkscs_decode_lookup(lead, trail);
    if (value == 0) {
        return 0;
    }
    *ucs4 = value;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

// A character as the Hong Kong encoder writes it: one code point, or one of
// the four sequences given together.
inline int ucs4_to_big5hkscs_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len) {
    if (ucs4_len == 2 * ICV_VALUE_BYTES) {
        for (const big5hkscs_sequence &s : BIG5HKSCS_SEQUENCES) {
            if (ucs4[0] == s.base && ucs4[1] == s.mark) {
                *inc = s.code;
                return ICV_VALUE_BYTES;
            }
        }
        return 0;
    }
    if (ucs4_len != ICV_VALUE_BYTES) {
        return 0;
    }
    if (*ucs4 < 0x80) {
        *inc = *ucs4;
        return ICV_VALUE_BYTES;
    }
    const uint32_t code = big5hkscs_encode_lookup(*ucs4);
    if (code == 0) {
        return 0;
    }
    *inc = code;
    return ICV_VALUE_BYTES;
}

// BIG5-HKSCS as a pair's source and target (icv/kit.h): no private data, so a
// run is written straight into the caller's buffer and taken back when a
// character of it does not fit.
using big5hkscs_reader =
    generic_loop::plain_reader<&big5hkscs_desc, read_big5hkscs_char, big5hkscs_inc_to_ucs4>;
using big5hkscs_writer =
    generic_loop::run_writer<&big5hkscs_desc, ucs4_to_big5hkscs_inc, output_packed_char>;

#endif
