// The readers of the pairs into BIG5-HKSCS from the Unicode forms that can
// carry a combining mark (UTF-8, UCS-2LE, UCS-4LE): each reads the four
// letter and mark sequences the Hong Kong encoder has codes for as one
// character. ISO-8859-1 has no mark, so its own reader serves.
#ifndef MODULES_HKSCS_LETTER_READER_H
#define MODULES_HKSCS_LETTER_READER_H

#include "BIG5-HKSCS.h"
#include "UCS-LE.h"
#include "UTF-8.h"
#include "icv/kit.h"

// Whether the reader holds a letter that the previous call's input ended
// after (in compose_buf, which the pair's loop has to itself).
inline bool hkscs_letter_held(const conv_state *st) {
    return st->compose_len != 0;
}

// What the bytes after a letter make of it.
enum class hkscs_follower {
    joined,  // a mark that makes a sequence with it: *inc and *mark_len tell which
    alone,   // anything else: the letter is a character of its own
    unknown, // the input ends before the next character is known
};

// How each source form shows the character after a letter. next_char gives
// the value and length of the whole character at `next` (0 when there is
// none, with *cut when the input ends inside it); may_be_mark says whether a
// cut character's bytes may begin one of the two marks.
struct utf8_next {
    static size_t next_char(const unsigned char *next, size_t left, uint32_t *value, bool *cut) {
        size_t illegal = 0;
        const size_t len = utf8_sequence(next, left, cut, &illegal);
        if (len != 2) {
            return 0; // no mark is of another length
        }
        *value = utf8_value(next, len);
        return len;
    }
    // Both marks begin with 0xCC.
    static bool may_be_mark(const unsigned char *next, size_t) { return next[0] == 0xCC; }
};

// UCS-2LE and UCS-4LE: units of Bytes bytes, least significant first.
template <size_t Bytes> struct le_units_next {
    static size_t next_char(const unsigned char *next, size_t left, uint32_t *value, bool *cut) {
        if (left < Bytes) {
            *cut = true;
            return 0;
        }
        uint32_t v = 0;
        for (size_t k = 0; k < Bytes; ++k) {
            v |= static_cast<uint32_t>(next[k]) << (8 * k);
        }
        *value = v;
        return Bytes;
    }
    // The bytes there are the beginning of U+0304's or U+030C's unit.
    static bool may_be_mark(const unsigned char *next, size_t left) {
        for (const uint32_t mark : {0x0304u, 0x030Cu}) {
            bool same = true;
            for (size_t k = 0; k < left; ++k) {
                same = same && next[k] == static_cast<unsigned char>(mark >> (8 * k));
            }
            if (same) {
                return true;
            }
        }
        return false;
    }
};

template <class Next>
hkscs_follower hkscs_follower_of(uint32_t letter, const unsigned char *next, size_t left,
                                 uint32_t *inc, size_t *mark_len) {
    if (left == 0) {
        return hkscs_follower::unknown;
    }
    bool cut = false;
    uint32_t value = 0;
    const size_t len = Next::next_char(next, left, &value, &cut);
    if (len != 0) {
        const int i = hkscs_sequence_index(letter, value);
        if (i >= 0) {
            *inc = HKSCS_SEQUENCE_INC + static_cast<uint32_t>(i);
            *mark_len = len;
            return hkscs_follower::joined;
        }
    }
    return cut && Next::may_be_mark(next, left) ? hkscs_follower::unknown : hkscs_follower::alone;
}

// A source read with one character of lookahead after U+00CA and U+00EA:
// when U+0304 or U+030C follows, both are one character. When the input
// ends after the letter, or inside a mark's bytes, the letter is consumed
// and held, and the next call reads on from it as if the input had come in
// one piece: a mark that begins it joins the letter; anything else, or a
// flushing reset, writes the letter alone. A one-shot conversion has the
// whole text and writes a letter at its end alone. Base is the source's own
// reader, Next how it shows the next character.
template <class Base, class Next> struct hkscs_letter_reader : generic_loop::no_source_checkpoints {
    static constexpr const encoding_desc *desc = Base::desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *buffered) {
        if (hkscs_letter_held(st)) {
            return read_after_held_letter(st, in, inbytesleft, inc, buffered);
        }
        const size_t len = Base::read(st, in, inbytesleft, inc);
        if (st->status != 0 || !hkscs_is_letter(*inc)) {
            return len;
        }
        size_t mark_len = 0;
        switch (hkscs_follower_of<Next>(*inc, in + len, inbytesleft - len, inc, &mark_len)) {
        case hkscs_follower::joined:
            return len + mark_len;
        case hkscs_follower::alone:
            return len;
        case hkscs_follower::unknown:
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
        ICV_ASSERT(st->compose_len == 1 && hkscs_is_letter(st->compose_buf[0]));
        const uint32_t letter = st->compose_buf[0];
        size_t mark_len = 0;
        switch (hkscs_follower_of<Next>(letter, in, inbytesleft, inc, &mark_len)) {
        case hkscs_follower::joined:
            *buffered = 1;
            return mark_len;
        case hkscs_follower::unknown:
            if (!st->via_iconvstr) {
                st->status = EINVAL; // the rest of a mark may follow in the next call
                return 0;
            }
            break;
        case hkscs_follower::alone:
            break;
        }
        *inc = letter;
        *buffered = 1;
        return 0;
    }

    static int to_ucs4(conv_state *st, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        if (const int len = hkscs_sequence_to_ucs4(ucs4, ucs4_len, inc)) {
            return len;
        }
        return Base::to_ucs4(st, ucs4, ucs4_len, inc);
    }
};

using utf8_hkscs_reader = hkscs_letter_reader<utf8_reader, utf8_next>;
using ucs2le_hkscs_reader = hkscs_letter_reader<ucs2le_reader, le_units_next<2>>;
using ucs4le_hkscs_reader = hkscs_letter_reader<ucs4le_reader, le_units_next<4>>;

// The reader a pair into BIG5-HKSCS reads its source with: one of those
// above for a form that can carry a mark, else the source's own.
template <class Reader> struct hkscs_letter_reader_of { using type = Reader; };
template <> struct hkscs_letter_reader_of<utf8_reader> { using type = utf8_hkscs_reader; };
template <> struct hkscs_letter_reader_of<ucs2le_reader> { using type = ucs2le_hkscs_reader; };
template <> struct hkscs_letter_reader_of<ucs4le_reader> { using type = ucs4le_hkscs_reader; };

#endif
