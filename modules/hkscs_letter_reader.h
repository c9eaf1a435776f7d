// The reader of the pairs into BIG5-HKSCS: it reads the four letter and
// mark sequences the Hong Kong encoder has codes for as one character.
#ifndef MODULES_HKSCS_LETTER_READER_H
#define MODULES_HKSCS_LETTER_READER_H

#include "BIG5-HKSCS.h"
#include "UTF-8.h"
#include "icv/kit.h"

#include <iterator>

// The inc of the sequence BIG5HKSCS_SEQUENCES[i]: above every scalar value
// and below the composed incs, so that nothing else reads as one.
constexpr uint32_t UTF8_HKSCS_SEQUENCE_INC = 0x110000;

// The sequence whose letter and mark these are, or -1.
inline int utf8_hkscs_sequence_index(uint32_t base, uint32_t mark) {
    for (size_t i = 0; i < std::size(BIG5HKSCS_SEQUENCES); ++i) {
        if (BIG5HKSCS_SEQUENCES[i].base == base && BIG5HKSCS_SEQUENCES[i].mark == mark) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Whether the code point may begin one of the sequences: U+00CA or U+00EA.
constexpr bool utf8_hkscs_is_letter(uint32_t value) {
    return value == 0x00CA || value == 0x00EA;
}

// Whether the reader holds a letter that the previous call's input ended
// after (in compose_buf, which the pair's loop has to itself).
inline bool utf8_hkscs_letter_held(const conv_state *st) {
    return st->compose_len != 0;
}

// What the bytes after a letter make of it.
enum class utf8_hkscs_follower {
    joined,  // a mark that makes a sequence with it: *inc and *mark_len tell which
    alone,   // anything else: the letter is a character of its own
    unknown, // the input ends before the next character is known
};

inline utf8_hkscs_follower utf8_hkscs_follower_of(uint32_t letter, const unsigned char *next,
                                                  size_t left, uint32_t *inc, size_t *mark_len) {
    if (left == 0) {
        return utf8_hkscs_follower::unknown;
    }
    bool cut = false;
    size_t illegal = 0;
    const size_t len = utf8_sequence(next, left, &cut, &illegal);
    if (len == 2) {
        const int i = utf8_hkscs_sequence_index(letter, utf8_value(next, len));
        if (i >= 0) {
            *inc = UTF8_HKSCS_SEQUENCE_INC + static_cast<uint32_t>(i);
            *mark_len = len;
            return utf8_hkscs_follower::joined;
        }
    }
    // Both marks begin with 0xCC: only such a cut character may become one.
    return cut && next[0] == 0xCC ? utf8_hkscs_follower::unknown : utf8_hkscs_follower::alone;
}

// UTF-8 read with one character of lookahead after U+00CA and U+00EA: when
// U+0304 or U+030C follows, both are one character. When the input ends
// after the letter, or inside a mark's bytes, the letter is consumed and
// held, and the next call reads on from it as if the input had come in one
// piece: a mark that begins it joins the letter; anything else, or a
// flushing reset, writes the letter alone. A one-shot conversion has the
// whole text and writes a letter at its end alone.
struct utf8_hkscs_reader : generic_loop::no_source_checkpoints {
    static constexpr const encoding_desc *desc = &utf8_desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *buffered) {
        if (utf8_hkscs_letter_held(st)) {
            return read_after_held_letter(st, in, inbytesleft, inc, buffered);
        }
        const size_t len = read_utf8_char(st, in, inbytesleft, inc);
        if (st->status != 0 || !utf8_hkscs_is_letter(*inc)) {
            return len;
        }
        size_t mark_len = 0;
        switch (utf8_hkscs_follower_of(*inc, in + len, inbytesleft - len, inc, &mark_len)) {
        case utf8_hkscs_follower::joined:
            return len + mark_len;
        case utf8_hkscs_follower::alone:
            return len;
        case utf8_hkscs_follower::unknown:
            break;
        }
        if (st->via_iconvstr) {
            return len;
        }
        // Consumed without output now; written when what follows is known.
        st->compose_buf[0] = *inc;
        st->compose_len = 1;
        *inc = ICV_INC_NONE;
        return len;
    }

    // The held letter, with the mark that begins the input when it makes a
    // sequence with it. The letter leaves the state once it is written.
    static size_t read_after_held_letter(conv_state *st, const unsigned char *in,
                                         size_t inbytesleft, uint32_t *inc, uint32_t *buffered) {
        ICV_ASSERT(st->compose_len == 1 && utf8_hkscs_is_letter(st->compose_buf[0]));
        const uint32_t letter = st->compose_buf[0];
        size_t mark_len = 0;
        switch (utf8_hkscs_follower_of(letter, in, inbytesleft, inc, &mark_len)) {
        case utf8_hkscs_follower::joined:
            *buffered = 1;
            return mark_len;
        case utf8_hkscs_follower::unknown:
            if (!st->via_iconvstr) {
                st->status = EINVAL; // the rest of a mark may follow in the next call
                return 0;
            }
            break;
        case utf8_hkscs_follower::alone:
            break;
        }
        *inc = letter;
        *buffered = 1;
        return 0;
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        const uint32_t i = inc - UTF8_HKSCS_SEQUENCE_INC;
        if (i < std::size(BIG5HKSCS_SEQUENCES)) {
            ucs4[0] = BIG5HKSCS_SEQUENCES[i].base;
            ucs4[1] = BIG5HKSCS_SEQUENCES[i].mark;
            *ucs4_len = 2 * ICV_VALUE_BYTES;
            return 2 * ICV_VALUE_BYTES;
        }
        return utf8_inc_to_ucs4(ucs4, ucs4_len, inc);
    }
};

#endif
