// The pair UTF-8 -> BIG5-HKSCS: a UTF-8 reader that reads the four letter
// and mark sequences the Hong Kong encoder has codes for as one character,
// the BIG5-HKSCS writer and a bulk path over the index.
#ifndef MODULES_UTF8_BIG5HKSCS_PAIR_H
#define MODULES_UTF8_BIG5HKSCS_PAIR_H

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

// UTF-8 read with one character of lookahead after U+00CA and U+00EA: when
// U+0304 or U+030C follows in the same input, both are one character. When
// the input ends inside the mark, the letter waits with it as a cut
// character; when it ends after the letter, the letter is written alone (a
// mark at the start of the next call is then a character of its own).
struct utf8_hkscs_reader : generic_loop::no_source_checkpoints {
    static constexpr const encoding_desc *desc = &utf8_desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc) {
        const size_t len = read_utf8_char(st, in, inbytesleft, inc);
        if (st->status != 0 || (*inc != 0x00CA && *inc != 0x00EA) || len == inbytesleft) {
            return len;
        }
        const unsigned char *const next = in + len;
        const size_t left = inbytesleft - len;
        bool cut = false;
        size_t illegal = 0;
        const size_t mark_len = utf8_sequence(next, left, &cut, &illegal);
        if (mark_len == 2) {
            const int i = utf8_hkscs_sequence_index(*inc, utf8_value(next, mark_len));
            if (i >= 0) {
                *inc = UTF8_HKSCS_SEQUENCE_INC + static_cast<uint32_t>(i);
                return len + mark_len;
            }
        } else if (cut && next[0] == 0xCC && !st->via_iconvstr) {
            st->status = EINVAL; // the rest of a mark may follow in the next call
            return 0;
        }
        return len;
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

struct utf8_big5hkscs_bulk {
    static void run(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                    size_t *outbytesleft);
};

using utf8_big5hkscs = icv::pair<utf8_hkscs_reader, big5hkscs_writer, utf8_big5hkscs_bulk>;

#endif
