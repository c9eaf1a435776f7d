// Codec operations reached through the state's descriptors: the loop policy
// for any state a caller builds.
#ifndef DESCRIPTOR_CODECS_H
#define DESCRIPTOR_CODECS_H

#include "icv/engine.h"

// Reads one source character in the state's input form.
inline size_t read_source_char(conv_state *st, const unsigned char *in, size_t inbytesleft,
                               uint32_t *inc) {
    // Both readers share one contract, so callers such as the compose reader need not know which
    // input form is in use.
    return st->from_wchar ? st->from_enc->read_wchar(st, in, inbytesleft, inc)
                          : st->from_enc->read_char(st, in, inbytesleft, inc);
}

inline void save_source_udata(conv_state *st) {
    // A codec may leave this hook null; the save is then skipped, so callers need no test of their
    // own.
    if (st->from_enc->save_udata != nullptr) {
        st->from_enc->save_udata(st->from_enc_udata);
    }
}

// The compose reader calls this when carried characters match no row: the bytes read in this call
// will be read again, so the codec's state must go back to the last save.
inline void restore_source_udata(conv_state *st) {
    if (st->from_enc->restore_udata != nullptr) {
        st->from_enc->restore_udata(st->from_enc_udata);
    }
}

struct descriptor_codecs {
    static constexpr bool any_state = true;

    static void save_source(conv_state *st) { save_source_udata(st); }
    static void restore_source(conv_state *st) { restore_source_udata(st); }

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc,
                       uint32_t *buffered) {
        // Composing needs both a table and the on-read mode. The plain read below never writes
        // *buffered, so the caller must have set it to 0 beforehand; the composing read sets it
        // itself.
        if (st->compose_tab != nullptr && st->compose_mode == ICV_COMPOSE_ON_READ) {
            return generic_read_compose_char(st, in, inbytesleft, inc, buffered);
        }
        return read_source_char(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *st, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return st->from_enc->inc_to_ucs4(ucs4, ucs4_len, inc);
    }

    static int to_target(conv_state *st, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        return st->to_enc->ucs4_to_inc(stage, ucs4, ucs4_len);
    }

    // Moves no pointer and no count, which leaves all input to the character-by-character steps.
    static void bulk(conv_state *, char **, size_t *, char **, size_t *) {}

    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        return generic_output_str(st, run, run_len, outbuf, outbytesleft);
    }
};

#endif
