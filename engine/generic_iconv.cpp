// The engine entry points: open, close and the conversion call, which a
// compiled loop of the caller's list serves where it has the state's pair.
#include "engine_internal.h"
#include "icv/engine.h"

#include "descriptor_codecs.h"
#include "icv/engine_loop.h"
#include "translit_plugin.h"

#include <cerrno>
#include <cstdlib>

namespace {

int init_udata_ok(int (*init_udata)(void **), void **udata) {
    return init_udata(udata) > 0 ? 1 : 0;
}

} // namespace

const generic_pair_loop *generic_pair_loop_for(const generic_pair_list &pairs,
                                               const conv_state *st) {
    for (size_t i = 0; i < pairs.count; ++i) {
        if (generic_pair_serves(*pairs.loops[i], st)) {
            return pairs.loops[i];
        }
    }
    return nullptr;
}

int generic_state_open(conv_state *st) {
    ICV_ASSERT(st != NULL && st->from_enc_udata == NULL && st->to_enc_udata == NULL);
    ICV_ASSERT(!st->from_wchar || !st->to_wchar);
    ICV_ASSERT_TEXT(st->from_wchar ? (NULL != st->from_enc->read_wchar) : 1,
                    "st->from_wchar? (NULL != st->from_enc->read_wchar): 1");
    ICV_ASSERT_TEXT(st->to_wchar ? (NULL != st->to_enc->output_wchar) : 1,
                    "st->to_wchar? (NULL != st->to_enc->output_wchar): 1");

    int ready = 1;
    if (st->from_enc->init_udata != nullptr) {
        ready = init_udata_ok(st->from_enc->init_udata, &st->from_enc_udata);
    }
    if (st->to_enc->init_udata != nullptr && ready) {
        ready = init_udata_ok(st->to_enc->init_udata, &st->to_enc_udata);
    }
    // A state whose flags ask for transliteration before the open gets the
    // plug-in now; others get it when it is switched on (module_entry.cpp).
    // A missing plug-in only leaves transliteration unavailable.
    if ((st->flags & CONV_NON_ID_TRANSLIT) != 0) {
        translit_plugin_acquire(st);
    }
    return ready;
}

void generic_state_close(conv_state *st) {
    if (st->from_enc_udata != nullptr) {
        free(st->from_enc_udata);
        st->from_enc_udata = nullptr;
    }
    if (st->to_enc_udata != nullptr) {
        free(st->to_enc_udata);
        st->to_enc_udata = nullptr;
    }
    translit_plugin_release(st);
}

size_t generic_iconv_with(const generic_pair_list &pairs, conv_state *st, char **inbuf,
                          size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (st == nullptr) {
        errno = EBADF;
        return static_cast<size_t>(-1);
    }
    if (inbuf == nullptr || *inbuf == nullptr) {
        return generic_iconv_reset(st, outbuf, outbytesleft);
    }
    if (const generic_pair_loop *pair = generic_pair_loop_for(pairs, st)) {
        return pair->convert(st, inbuf, inbytesleft, outbuf, outbytesleft);
    }
    return generic_loop::generic_convert<descriptor_codecs>(st, inbuf, inbytesleft, outbuf,
                                                            outbytesleft);
}
