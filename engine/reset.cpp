// Reset of a handle: with an output buffer it first writes out what the
// handle still holds, each buffer cleared as soon as it is written (a pending
// escape candidate one whole character at a time, so that any room that holds
// one character makes progress). A write that fails for any reason reports its
// status and keeps what was not written, so that the flush can be repeated
// without writing anything twice or losing anything.
#include "engine_internal.h"
#include "icv/engine.h"

#include "descriptor_codecs.h"

#include <cerrno>

namespace {

size_t fail_with_status(const conv_state *st) {
    errno = st->status;
    return static_cast<size_t>(-1);
}

bool flush_compose_buffer(conv_state *st, char **outbuf, size_t *outbytesleft) {
    ICV_ASSERT(st->from_enc != st->to_enc);
    if (!write_source_incs(st, st->compose_buf, st->compose_len, outbuf, outbytesleft)) {
        return false;
    }
    st->compose_len = 0;
    st->hex_raw_len = 0; // the bytes of the characters just written
    return true;
}

bool flush_shift(conv_state *st, char **outbuf, size_t *outbytesleft) {
    auto *out = reinterpret_cast<unsigned char *>(*outbuf);
    const size_t written = st->to_enc->reset_shift(st, out, *outbytesleft);
    if (st->status != 0) {
        return false; // the output position does not move
    }
    *outbuf += written;
    *outbytesleft -= written;
    return true;
}

// Writes what the handle holds; false with status set when a write failed.
bool flush(conv_state *st, char **outbuf, size_t *outbytesleft) {
    st->status = 0;
    restore_source_udata(st);
    if (st->hex_len != 0 && !write_pending_hex_chars(st, st->hex_len, outbuf, outbytesleft)) {
        return false;
    }
    if (st->compose_len != 0 && !flush_compose_buffer(st, outbuf, outbytesleft)) {
        return false;
    }
    return st->to_enc->reset_shift == nullptr || flush_shift(st, outbuf, outbytesleft);
}

} // namespace

size_t generic_iconv_reset(conv_state *st, char **outbuf, size_t *outbytesleft) {
    if (outbuf != nullptr && *outbuf != nullptr && !flush(st, outbuf, outbytesleft)) {
        return fail_with_status(st);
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
