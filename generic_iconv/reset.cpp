// Reset of a handle: with an output buffer it first writes out what the
// handle still holds, each buffer cleared as soon as it is written, so that a
// flush that failed with E2BIG can be repeated without writing anything twice.
#include "generic_iconv.h"

#include "descriptor_codecs.h"

#include <cerrno>

namespace {

size_t fail_e2big() {
    errno = E2BIG;
    return static_cast<size_t>(-1);
}

bool flush_compose_buffer(conv_state *st, char **outbuf, size_t *outbytesleft) {
    ICV_ASSERT(st->from_enc != st->to_enc);
    if (!write_source_incs(st, st->compose_buf, st->compose_len, outbuf, outbytesleft) &&
        st->status == E2BIG) {
        return false;
    }
    st->compose_len = 0;
    st->hex_raw_len = 0; // the bytes of the characters just written
    return true;
}

} // namespace

size_t generic_iconv_reset(conv_state *st, char **outbuf, size_t *outbytesleft) {
    if (outbuf != nullptr && *outbuf != nullptr) {
        st->status = 0;
        restore_source_udata(st);
        if (st->hex_len != 0 && !write_pending_hex(st, outbuf, outbytesleft) &&
            st->status == E2BIG) {
            return fail_e2big();
        }
        if (st->compose_len != 0 && !flush_compose_buffer(st, outbuf, outbytesleft)) {
            return fail_e2big();
        }
        if (st->to_enc->reset_shift != nullptr) {
            auto *out = reinterpret_cast<unsigned char *>(*outbuf);
            const size_t written = st->to_enc->reset_shift(st, out, *outbytesleft);
            if (st->status == E2BIG) {
                return fail_e2big();
            }
            *outbuf += written;
            *outbytesleft -= written;
        }
    }
    st->status = 0;
    if (st->from_enc->init_udata != nullptr) {
        st->from_enc->init_udata(&st->from_enc_udata);
    }
    if (st->to_enc->init_udata != nullptr) {
        st->to_enc->init_udata(&st->to_enc_udata);
    }
    return 0;
}
