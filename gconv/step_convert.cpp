// The engine on a state that lives for one call of a step.
#include "step_convert.h"

#include "UCS-2.h"
#include "generic_iconv.h"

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

} // namespace

int step_convert(const step_call &call, const unsigned char **in, const unsigned char *in_end,
                 unsigned char **out, unsigned char *out_end, size_t *irreversible, bool *dropped) {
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
        const size_t ret = _generic_iconv(st, &inp, &in_left, &outp, &out_left);
        *in = reinterpret_cast<const unsigned char *>(inp);
        *out = reinterpret_cast<unsigned char *>(outp);
        *irreversible += st->num_non_identical;
        if ((call.flags & CONV_NON_ID_DISCARD) && st->num_non_identical != 0) {
            *dropped = true;
        }
        if (ret != static_cast<size_t>(-1)) {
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
