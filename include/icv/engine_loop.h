// The conversion loop, written once over how the codec operations are
// reached. The engine instantiates it with the descriptor pointers for any
// state; a module may instantiate it with its own pair's codecs inlined.
//
// A Codecs policy provides:
//   any_state          true when the state may use wide characters,
//                      composition, direct_conv or one descriptor for both sides
//   save_source(st), restore_source(st)
//   read(st, in, inbytesleft, &inc, &buffered) -> bytes; `buffered` counts
//                      characters of compose_buf that the inc was made of
//                      (held there from earlier calls by composition or by
//                      a pair's reader)
//   to_ucs4(st, ucs4, &ucs4_len, inc), to_target(st, stage, ucs4, ucs4_len)
//   output(st, run, run_len, outbuf, outbytesleft) -> whole run written
//   bulk(st, inbuf, inbytesleft, outbuf, outbytesleft)
//                      converts as many plain characters as it can in one go,
//                      stopping before anything that needs the full step
#ifndef GENERIC_LOOP_H
#define GENERIC_LOOP_H

#include "icv/engine.h"

#include <cerrno>

namespace generic_loop {

// What happens to the current character once it has been staged.
enum class char_step {
    write,   // write the staged run, then consume the character
    consume, // consume the character without output
    stop,    // end the loop; the character stays in the input
};

inline bool more_to_do(const size_t *inbytesleft, const size_t *outbytesleft) {
    return *inbytesleft != 0 && *outbytesleft != 0;
}

inline char_step stage_illegal(conv_state *st, uint32_t *stage, int32_t *stage_len,
                               const unsigned char *raw, size_t raw_len) {
    if (!apply_illegal_policy(st, stage, stage_len, raw, raw_len)) {
        st->status = EILSEQ;
        return char_step::stop;
    }
    return char_step::write;
}

// A read that set status: illegal input goes through the policy; so does a
// cut-off last character of a one-shot conversion, which then takes all the
// input that is left.
inline char_step stage_read_error(conv_state *st, uint32_t *stage, int32_t *stage_len,
                                  const unsigned char *raw, size_t *char_len, size_t inbytesleft) {
    const int32_t status = st->status;
    if (status != EILSEQ && !(status == EINVAL && st->via_iconvstr)) {
        return char_step::stop;
    }
    if (!apply_illegal_policy(st, stage, stage_len, raw, *char_len)) {
        return char_step::stop;
    }
    if (status == EINVAL) {
        ICV_ASSERT(st->via_iconvstr);
        *char_len = inbytesleft;
    }
    return char_step::write;
}

inline char_step stage_direct(conv_state *st, uint32_t inc, uint32_t *stage, int32_t *stage_len,
                              const unsigned char *raw, size_t raw_len, uint32_t *ucs4) {
    const int ret = st->direct_conv(stage, inc);
    if (ret == -1) {
        return stage_illegal(st, stage, stage_len, raw, raw_len);
    }
    if (ret != 0) {
        *stage_len = ICV_VALUE_BYTES;
        return char_step::write;
    }
    uint32_t ucs4_len = 0;
    if (st->from_enc->inc_to_ucs4(ucs4, &ucs4_len, inc) <= 0) {
        // No Unicode form to offer instead: the inc is as good as illegal.
        return stage_illegal(st, stage, stage_len, raw, raw_len);
    }
    process_non_identical(st, stage, stage_len, raw, raw_len, ucs4, ucs4_len);
    return char_step::write;
}

template <class Codecs>
inline char_step stage_character(conv_state *st, uint32_t inc, uint32_t *stage, int32_t *stage_len,
                                 const unsigned char *raw, size_t raw_len, uint32_t *ucs4) {
    if (inc == 0) {
        if (st->via_iconvstr) {
            // A one-shot conversion ends at a NUL, or skips it.
            return (st->flags & CONV_SKIP_NUL) ? char_step::write : char_step::stop;
        }
        stage[0] = 0;
        *stage_len = ICV_VALUE_BYTES;
        return char_step::write;
    }
    if (inc == ICV_INC_NONE) {
        return char_step::consume;
    }
    if constexpr (Codecs::any_state) {
        if (st->from_enc == st->to_enc) {
            stage[0] = inc;
            *stage_len = ICV_VALUE_BYTES;
            return char_step::write;
        }
        if (st->direct_conv != nullptr) {
            return stage_direct(st, inc, stage, stage_len, raw, raw_len, ucs4);
        }
    }
    uint32_t ucs4_len = 0;
    if (Codecs::to_ucs4(st, ucs4, &ucs4_len, inc) <= 0) {
        return stage_illegal(st, stage, stage_len, raw, raw_len);
    }
    const int len = Codecs::to_target(st, stage, ucs4, ucs4_len);
    if (len > 0) {
        *stage_len = len;
        return char_step::write;
    }
    process_non_identical(st, stage, stage_len, raw, raw_len, ucs4, ucs4_len);
    return char_step::write;
}

// The characters of one call; bulk_done: the bulk path has just run at
// the start of the input (and left something to do).
template <class Codecs>
void convert_characters(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft, bool bulk_done) {
    uint32_t stage[GENERIC_STAGE_INCS];
    uint32_t ucs4[GENERIC_UCS4_VALUES];

    // A candidate escape left pending when restoring was switched off goes
    // out before anything that follows it, as far as it fits. Its characters
    // are characters like any other: the room test follows them too.
    if (st->hex_len != 0 && !restores_escapes(st) &&
        !write_pending_hex_chars(st, st->hex_len, outbuf, outbytesleft)) {
        return;
    }
    for (;;) {
        if (!bulk_done) {
            Codecs::bulk(st, inbuf, inbytesleft, outbuf, outbytesleft);
            if (!more_to_do(inbytesleft, outbytesleft)) {
                return;
            }
        }
        bulk_done = false;
        const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
        uint32_t inc = ICV_INC_NONE;
        int32_t stage_len = 0;
        Codecs::save_source(st);

        // Characters held from an earlier call (by composition or by a pair's
        // reader) are read on before any escape, as they would be had the
        // input come in one call.
        if (restores_escapes(st) && st->compose_len == 0) {
            const hex_outcome hex =
                recognise_hex_escape(st, inbuf, inbytesleft, outbuf, outbytesleft);
            if (hex == hex_outcome::restored) {
                if (!more_to_do(inbytesleft, outbytesleft)) {
                    return;
                }
                continue;
            }
            if (hex != hex_outcome::none) {
                return;
            }
        }

        uint32_t buffered = 0;
        size_t char_len = Codecs::read(st, in, *inbytesleft, &inc, &buffered);
        const char_step step =
            st->status != 0
                ? stage_read_error(st, stage, &stage_len, in, &char_len, *inbytesleft)
                : stage_character<Codecs>(st, inc, stage, &stage_len, in, char_len, ucs4);
        if (step == char_step::stop) {
            return;
        }
        if (step == char_step::write) {
            if (!Codecs::output(st, stage, static_cast<uint32_t>(stage_len), outbuf,
                                outbytesleft)) {
                return;
            }
            // Held characters leave the buffer, and their bytes hex_raw, once
            // what they became has been written.
            if (buffered != 0) {
                compose_drop(st, buffered);
            } else {
                st->hex_raw_len = 0;
            }
        }
        *inbuf += char_len;
        *inbytesleft -= char_len;
        if (!more_to_do(inbytesleft, outbytesleft)) {
            return;
        }
    }
}

template <class Codecs>
size_t end_of_call(conv_state *st, const size_t *inbytesleft, const size_t *outbytesleft) {
    if (st->status != 0) {
        // The hook sees only the private data: status stands.
        Codecs::restore_source(st);
        errno = st->status;
        return static_cast<size_t>(-1);
    }
    if (*inbytesleft != 0 && *outbytesleft == 0) {
        st->status = E2BIG;
        errno = E2BIG;
        return static_cast<size_t>(-1);
    }
    return st->num_non_identical;
}

// One conversion call with input: the part of _generic_iconv after its
// handle and reset checks.
template <class Codecs>
size_t generic_convert(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                       size_t *outbytesleft) {
    st->num_non_identical = 0;
    st->status = 0;
    errno = 0;
    if (!more_to_do(inbytesleft, outbytesleft)) {
        return end_of_call<Codecs>(st, inbytesleft, outbytesleft);
    }
    // A short call usually ends in the bulk path: the loop's own setup is
    // then not needed. A pending escape goes out before anything else.
    bool bulk_done = false;
    if (st->hex_len == 0) {
        Codecs::bulk(st, inbuf, inbytesleft, outbuf, outbytesleft);
        if (!more_to_do(inbytesleft, outbytesleft)) {
            return end_of_call<Codecs>(st, inbytesleft, outbytesleft);
        }
        bulk_done = true;
    }
    convert_characters<Codecs>(st, inbuf, inbytesleft, outbuf, outbytesleft, bulk_done);
    return end_of_call<Codecs>(st, inbytesleft, outbytesleft);
}

} // namespace generic_loop

#endif
