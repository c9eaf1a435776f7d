// UCS-2BE codec operations. The reader is inline so that a module's own
// conversion loop can have it without an indirect call.
#ifndef ENCODINGS_UCS_2_H
#define ENCODINGS_UCS_2_H

#include "icv/icv_assert.h"
#include "icv/icv_types.h"
#include "icv/inline_codecs.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>

extern "C" ICV_EXPORT const encoding_desc ucs2be_desc;

// The codec's private data: how the byte order stands. It lies in the first
// word of an 8-byte block.
struct byte_order_word {
    unsigned endian_set : 4;
    unsigned little_endian : 4;
    unsigned bom_done : 4;
};

constexpr size_t BYTE_ORDER_BLOCK = 8;

inline void assign_endianness(byte_order_word *word) {
    word->endian_set = 1;
    word->little_endian = 0;
    word->bom_done = 1;
}

// UCS-2BE has a fixed order: there is nothing to detect in the input.
inline void detect_endianness(byte_order_word * /*word*/, const unsigned char * /*inbuf*/) {}

inline void set_endianness(byte_order_word *word, const unsigned char *inbuf) {
    assign_endianness(word);
    detect_endianness(word, inbuf);
}

inline bool ucs2_is_illegal(uint32_t unit) {
    return unit >= 0xFFFE || (unit >= 0xD800 && unit <= 0xDFFF);
}

// Settles the byte-order word as the first read of a code unit would, so
// that a bulk path need not leave a call's first character to the full step;
// true when the order is big-endian. With no whole unit in the input the
// word is left for the full step, which then reports the cut unit without
// settling it.
inline bool ucs2_settle_byte_order(conv_state *st, const unsigned char *in, size_t inbytesleft) {
    auto *word = static_cast<byte_order_word *>(st->from_enc_udata);
    if (!word->endian_set) {
        if (inbytesleft < 2) {
            return false;
        }
        set_endianness(word, in);
    }
    return !word->little_endian;
}

// Whether a bulk path may write UCS-2BE: the target's byte order is settled
// big-endian, its byte-order mark written (the first full step does both).
inline bool ucs2_target_settled(const conv_state *st) {
    const auto *word = static_cast<const byte_order_word *>(st->to_enc_udata);
    return word->endian_set && !word->little_endian && word->bom_done;
}

inline size_t read_ucs2_char(conv_state *st, const unsigned char *inbuf, size_t inbytesleft,
                             uint32_t *inc) {
    ICV_ASSERT(st != NULL && inbuf != NULL && inbytesleft != 0);
    if (inbytesleft < 2) {
        st->status = EINVAL;
        return 0;
    }
    auto *word = static_cast<byte_order_word *>(st->from_enc_udata);
    if (!word->endian_set) {
        set_endianness(word, inbuf);
    }
    // The order is settled as big-endian: little_endian is never set.
    const uint32_t unit = static_cast<uint32_t>(inbuf[0] << 8 | inbuf[1]);
    if (unit == 0xFEFF) {
        // The byte-order mark is consumed without output, wherever it stands.
        *inc = ICV_INC_NONE;
        return 2;
    }
    if (ucs2_is_illegal(unit)) {
        st->status = EILSEQ;
        return 2;
    }
    if (st->status == 0) {
        *inc = unit;
    }
    return 2;
}

inline int ucs2_inc_to_ucs4(uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
    if (inc == ICV_INC_NONE) {
        return -1;
    }
    *ucs4 = inc;
    *ucs4_len = ICV_VALUE_BYTES;
    return ICV_VALUE_BYTES;
}

int init_unicode_udata(void **udata);
int output_ucs2_char(conv_state *st, uint32_t inc, unsigned char *out, size_t outbytesleft);
int ucs4_to_ucs2_inc(uint32_t *inc, const uint32_t *ucs4, uint32_t ucs4_len);

// UCS-2BE as a pair's source and target (icv/kit.h). Reading keeps no
// checkpoint: the byte-order word only ever settles as big-endian. A run is
// written straight into the caller's buffer and taken back when a character
// of it does not fit: the writer changes its private data only to settle the
// byte order, which no roll-back undoes.
using ucs2be_reader = generic_loop::plain_reader<&ucs2be_desc, read_ucs2_char, ucs2_inc_to_ucs4>;
using ucs2be_writer = generic_loop::run_writer<&ucs2be_desc, ucs4_to_ucs2_inc, output_ucs2_char>;

#endif
