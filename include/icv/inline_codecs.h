// Building blocks of a pair's own codecs policy (see generic_loop.h): the
// parts that every compiled pair loop writes the same way.
#ifndef INLINE_CODECS_H
#define INLINE_CODECS_H

#include "icv/engine.h"

namespace generic_loop {

// For pairs whose source keeps no checkpoints of its private data.
struct no_source_checkpoints {
    static void save_source(conv_state *) {}
    static void restore_source(conv_state *) {}
};

// Writes a staged run straight into the caller's buffer with the target's
// own writer, all or nothing: on a character that does not fit the caller's
// positions stay where the run began. Only for targets whose writer keeps no
// private data that a roll-back would have to undo.
template <int (*write_char)(conv_state *, uint32_t, unsigned char *, size_t)>
bool write_run(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
               size_t *outbytesleft) {
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    size_t left = *outbytesleft;
    for (uint32_t i = 0; i < run_len / ICV_VALUE_BYTES; ++i) {
        const int len = write_char(st, run[i], out, left);
        if (len <= 0) {
            return false;
        }
        out += len;
        left -= static_cast<size_t>(len);
    }
    *outbuf = reinterpret_cast<char *>(out);
    *outbytesleft = left;
    return true;
}

// A pair's reader (icv/kit.h) made of a descriptor's reader and conversion
// to UCS-4, for a source whose private data needs no checkpoints.
template <const encoding_desc *Desc,
          size_t (*Read)(conv_state *, const unsigned char *, size_t, uint32_t *),
          int (*ToUcs4)(uint32_t *, uint32_t *, uint32_t)>
struct plain_reader : no_source_checkpoints {
    static constexpr const encoding_desc *desc = Desc;

    static size_t read(conv_state *st, const unsigned char *in, size_t inbytesleft, uint32_t *inc) {
        return Read(st, in, inbytesleft, inc);
    }

    static int to_ucs4(conv_state *, uint32_t *ucs4, uint32_t *ucs4_len, uint32_t inc) {
        return ToUcs4(ucs4, ucs4_len, inc);
    }
};

// A pair's writer made of a descriptor's conversion from UCS-4 and its
// writer, which writes each run with write_run (so its private data must need
// no roll-back).
template <const encoding_desc *Desc, int (*ToInc)(uint32_t *, const uint32_t *, uint32_t),
          int (*Write)(conv_state *, uint32_t, unsigned char *, size_t)>
struct run_writer {
    static constexpr const encoding_desc *desc = Desc;

    static int to_target(conv_state *, uint32_t *stage, const uint32_t *ucs4, uint32_t ucs4_len) {
        return ToInc(stage, ucs4, ucs4_len);
    }

    static bool output(conv_state *st, const uint32_t *run, uint32_t run_len, char **outbuf,
                       size_t *outbytesleft) {
        return write_run<Write>(st, run, run_len, outbuf, outbytesleft);
    }
};

// Moves the caller's positions past what a bulk path consumed (from
// in_start to in) and wrote (up to out). Characters it wrote were its own,
// so hex_raw no longer stands for the current character.
inline void commit_bulk(conv_state *st, const unsigned char *in_start, const unsigned char *in,
                        unsigned char *out, char **inbuf, size_t *inbytesleft, char **outbuf,
                        size_t *outbytesleft) {
    if (in != in_start) {
        st->hex_raw_len = 0;
    }
    *inbytesleft -= static_cast<size_t>(in - in_start);
    *inbuf = const_cast<char *>(reinterpret_cast<const char *>(in));
    *outbytesleft -= static_cast<size_t>(out - reinterpret_cast<unsigned char *>(*outbuf));
    *outbuf = reinterpret_cast<char *>(out);
}

} // namespace generic_loop

// What a bulk path does with a character the target lacks. The two policies
// that need neither the character's bytes nor the plug-in are done in the
// bulk path, counted (num_non_identical) as the full step counts them; the
// others are left to the full step.
enum class lacking_policy { full_step, discard, replace };

inline lacking_policy lacking_policy_of(const conv_state *st, const encoding_desc &target) {
    switch (non_id_policy_of(st->flags)) {
    case non_id_policy::discard:
        return lacking_policy::discard;
    case non_id_policy::hex:
    case non_id_policy::translit:
        return lacking_policy::full_step;
    case non_id_policy::replace:
        break;
    }
    // The replacement text must be one single-byte character.
    return target.non_id_chars_len == ICV_VALUE_BYTES && target.non_id_chars[0] < 0x80
               ? lacking_policy::replace
               : lacking_policy::full_step;
}

namespace icv {

// The frame of a bulk path (icv/kit.h): while escapes are being recognised
// it leaves everything to the full step; else it hands `plain` the input's
// whole code units (of `unit` bytes) and the room, as
//     plain(const unsigned char **in, const unsigned char *in_end,
//           unsigned char **out, unsigned char *out_end),
// which moves *in and *out on past what it converted, and moves the
// caller's positions after them.
template <class Plain>
inline void run_bulk(conv_state *st, char **inbuf, size_t *inbytesleft, char **outbuf,
                     size_t *outbytesleft, size_t unit, Plain &&plain) {
    if (st->flags & GENERIC_RESTORE_FLAGS) {
        return;
    }
    const auto *in = reinterpret_cast<const unsigned char *>(*inbuf);
    const unsigned char *const in_start = in;
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    plain(&in, in + *inbytesleft / unit * unit, &out, out + *outbytesleft);
    generic_loop::commit_bulk(st, in_start, in, out, inbuf, inbytesleft, outbuf, outbytesleft);
}

} // namespace icv

#endif
