// The engine on a state that lives for one call of a step.
#include "step_convert.h"

#include "UCS-2.h"
#include "escape_runs.h"
#include "gconv_pairs.h"
#include "icv/engine.h"
#include "internal_ucs4.h"

#include <algorithm>
#include <cstring>

#include <cerrno>
#include <gconv.h>

namespace {

// The state of one call, with room for the descriptors' private data (the
// UCS-2 reader's byte-order word) so that nothing is allocated.
struct call_state {
    conv_state st{};
    alignas(8) unsigned char from_block[BYTE_ORDER_BLOCK]{};
    alignas(8) unsigned char to_block[BYTE_ORDER_BLOCK]{};

    explicit call_state(const step_call &call) {
        st.from_enc = call.config->from;
        st.to_enc = call.config->to;
        st.flags = call.flags;
        st.translit_fn = call.config->translit_fn;
        init_block(st.from_enc, from_block, &st.from_enc_udata);
        init_block(st.to_enc, to_block, &st.to_enc_udata);
        if (st.to_enc == &ucs2be_desc) {
            // glibc's UCS-2BE has no byte-order mark, and a step keeps
            // nothing between calls to know where a stream begins.
            assign_endianness(static_cast<byte_order_word *>(st.to_enc_udata));
        }
    }

    // The descriptors' private data is at most one 8-byte block, which
    // init_udata fills in place when it is given one.
    static void init_block(const encoding_desc *desc, unsigned char *block, void **udata) {
        if (desc->init_udata != nullptr) {
            *udata = block;
            desc->init_udata(udata);
        }
    }
};

// The length of the illegal character at `in`, as the source reads it.
size_t illegal_char_length(conv_state *st, const unsigned char *in, size_t left) {
    uint32_t inc = ICV_INC_NONE;
    st->status = 0;
    const size_t len = st->from_enc->read_char(st, in, left, &inc);
    st->status = 0;
    st->hex_raw_len = 0;
    return len;
}

// The input ended inside a candidate escape, which the engine holds: the
// state ends with the call, so the candidate is written as the text it is.
// Without room for it, its characters (ASCII, a byte each) go back to the input.
int write_pending_candidate(conv_state *st, const unsigned char **in, unsigned char **out,
                            unsigned char *out_end) {
    auto *outp = reinterpret_cast<char *>(*out);
    size_t out_left = static_cast<size_t>(out_end - *out);
    if (!write_pending_hex(st, &outp, &out_left)) {
        *in -= st->hex_len;
        st->hex_len = 0;
        return __GCONV_FULL_OUTPUT;
    }
    *out = reinterpret_cast<unsigned char *>(outp);
    return __GCONV_EMPTY_INPUT;
}

int engine_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                   unsigned char **out, unsigned char *out_end, size_t *irreversible,
                   bool *dropped) {
    call_state state(call);
    conv_state *st = &state.st;
    for (;;) {
        auto *inp = reinterpret_cast<char *>(const_cast<unsigned char *>(*in));
        auto *outp = reinterpret_cast<char *>(*out);
        size_t in_left = static_cast<size_t>(in_end - *in);
        size_t out_left = static_cast<size_t>(out_end - *out);
        if (in_left == 0) {
            return __GCONV_EMPTY_INPUT;
        }
        const size_t ret = generic_iconv_with(gconv_pair_loops, st, &inp, &in_left, &outp, &out_left);
        *in = reinterpret_cast<const unsigned char *>(inp);
        *out = reinterpret_cast<unsigned char *>(outp);
        *irreversible += st->num_non_identical;
        if ((call.flags & CONV_NON_ID_DISCARD) && st->num_non_identical != 0) {
            *dropped = true;
        }
        if (ret != static_cast<size_t>(-1)) {
            if (st->hex_len != 0) {
                return write_pending_candidate(st, in, out, out_end);
            }
            return in_left == 0 ? __GCONV_EMPTY_INPUT : __GCONV_FULL_OUTPUT;
        }
        if (st->status == E2BIG) {
            return __GCONV_FULL_OUTPUT;
        }
        if (st->status != EILSEQ) {
            return __GCONV_INCOMPLETE_INPUT;
        }
        if (!call.ignore) {
            return __GCONV_ILLEGAL_INPUT;
        }
        const size_t len = illegal_char_length(st, *in, in_left);
        if (len == 0) {
            return __GCONV_INCOMPLETE_INPUT;
        }
        *in += len;
        ++*irreversible;
        *dropped = true;
    }
}

// Values of restored escapes written at a time.
constexpr size_t RUN_VALUES = 16;

// Reading into INTERNAL with escapes to restore: the text between them goes
// through the engine, and each run of escapes becomes the characters it forms.
int restoring_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                      unsigned char **out, unsigned char *out_end, size_t *irreversible,
                      bool *dropped) {
    const int32_t restore = call.config->internal_restore_flags;
    while (*in < in_end) {
        const unsigned char *escape = find_escape(*in, in_end, restore);
        // An escape run that forms no character is text, as is what precedes it.
        uint32_t values[RUN_VALUES];
        size_t count = 0;
        const size_t room = static_cast<size_t>(out_end - *out) / INTERNAL_UNIT;
        const size_t taken = escape == *in
                                 ? escapes_forming_chars(*in, in_end, restore,
                                                         std::min(RUN_VALUES, room), values, &count)
                                 : 0;
        if (taken != 0) {
            memcpy(*out, values, count * INTERNAL_UNIT);
            *out += count * INTERNAL_UNIT;
            *in += taken * ESCAPE_BYTES;
            continue;
        }
        if (escape == *in && room == 0) {
            return __GCONV_FULL_OUTPUT;
        }
        const unsigned char *text_end = escape == *in ? *in + ESCAPE_BYTES : escape;
        const int status = engine_convert(call, in, text_end, out, out_end, irreversible, dropped);
        if (status == __GCONV_INCOMPLETE_INPUT && text_end < in_end) {
            // A lead byte before an escape: illegal on its own, as the
            // decoder reads a lead byte followed by ASCII.
            if (!call.ignore) {
                return __GCONV_ILLEGAL_INPUT;
            }
            ++*in;
            ++*irreversible;
            *dropped = true;
            continue;
        }
        if (status != __GCONV_EMPTY_INPUT) {
            return status;
        }
    }
    return __GCONV_EMPTY_INPUT;
}

} // namespace

int step_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                 unsigned char **out, unsigned char *out_end, size_t *irreversible, bool *dropped) {
    if (call.config->internal_restore_flags != 0) {
        return restoring_convert(call, in, in_end, out, out_end, irreversible, dropped);
    }
    return engine_convert(call, in, in_end, out, out_end, irreversible, dropped);
}
