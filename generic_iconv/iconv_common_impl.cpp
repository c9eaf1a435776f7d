// Module entry points shared by every pair; the pair's own _icv_open chooses
// the descriptors. Calls between entry points go through the exported names.
#include "generic_iconv.h"
#include "translit_plugin.h"

#include <cerrno>
#include <cstdlib>

namespace {

constexpr int32_t DISCARD_MASK = CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD;
constexpr int ICONVSTR_FLAG_MASK = ICONVSTR_SKIP_NUL | ICONVSTR_ILLEGAL_SUBST;
// _icv_iconvstr hands its flags to the handle as behaviour flags unchanged.
static_assert(ICONVSTR_SKIP_NUL == CONV_SKIP_NUL && ICONVSTR_ILLEGAL_SUBST == CONV_ILLEGAL_SUBST);

int32_t switch_bits(int32_t flags, int32_t mask, int on) {
    return on != 0 ? (flags | mask) : (flags & ~mask);
}

// Only a handle with transliteration switched on (at open or by a control
// request) takes the plug-in, and never in a conversion call. Switching it
// off keeps the reference until the close.
void take_plugin_if_asked(conv_state *st) {
    if ((st->flags & CONV_NON_ID_TRANSLIT) != 0) {
        translit_plugin_acquire(st);
    }
}

} // namespace

void *generic_open_pair(const encoding_desc *from, const encoding_desc *to) {
    auto *st = static_cast<conv_state *>(calloc(1, sizeof(conv_state)));
    if (st == nullptr) {
        errno = ENOMEM;
        return ICV_MODULE_OPEN_FAILED;
    }
    st->from_enc = from;
    st->to_enc = to;
    if (_generic_iconv_open(st) == 0) {
        // Close what the engine open did acquire; errno stays the hook's.
        const int saved_errno = errno;
        _icv_close(st);
        errno = saved_errno;
        return ICV_MODULE_OPEN_FAILED;
    }
    return st;
}

extern "C" {

const int _lib_version = 1;

void *_icv_open_attr(int flags, void * /*reserved*/) {
    void *cd = _icv_open();
    if (cd != ICV_MODULE_OPEN_FAILED) {
        auto *st = static_cast<conv_state *>(cd);
        st->flags = flags;
        take_plugin_if_asked(st);
    }
    return cd;
}

size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    return _generic_iconv(static_cast<conv_state *>(cd), inbuf, inbytesleft, outbuf, outbytesleft);
}

void _icv_close(void *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    _generic_iconv_close(static_cast<conv_state *>(cd));
    free(cd);
}

// A null handle or argument is refused rather than ending the caller's process.
int _icv_iconvctl(void *cd, int request, void *arg) {
    if (cd == nullptr) {
        errno = EBADF;
        return -1;
    }
    if (arg == nullptr) {
        errno = EINVAL;
        return -1;
    }
    if (request < REQ_GET_FLAGS || request > REQ_GET_TRIVIAL) {
        errno = ENOTSUP;
        return -1;
    }
    auto *st = static_cast<conv_state *>(cd);
    int *value = static_cast<int *>(arg);
    switch (request) {
    case REQ_GET_FLAGS:
        *value = st->flags;
        break;
    case REQ_GET_DISCARD:
        *value = (st->flags & DISCARD_MASK) != 0 ? 1 : 0;
        break;
    case REQ_GET_TRANSLIT:
        *value = (st->flags & CONV_NON_ID_TRANSLIT) != 0 ? 1 : 0;
        break;
    case REQ_SET_FLAGS:
        st->flags = *value;
        take_plugin_if_asked(st);
        break;
    case REQ_SET_DISCARD:
        st->flags = switch_bits(st->flags, DISCARD_MASK, *value);
        break;
    case REQ_SET_TRANSLIT:
        st->flags = switch_bits(st->flags, CONV_NON_ID_TRANSLIT, *value);
        take_plugin_if_asked(st);
        break;
    default: // REQ_GET_TRIVIAL
        *value = st->trivial;
        break;
    }
    return 0;
}

// The one-shot flags cannot ask for transliteration, so the private handle
// never takes the plug-in: it costs the two allocations of any handle.
size_t _icv_iconvstr(char *in_str, size_t *in_len, char *out_str, size_t *out_len, int str_flags) {
    void *cd = _icv_open_attr(str_flags & ICONVSTR_FLAG_MASK, nullptr);
    if (cd == ICV_MODULE_OPEN_FAILED) {
        return static_cast<size_t>(-1);
    }
    auto *st = static_cast<conv_state *>(cd);
    st->via_iconvstr = 1;

    char *in = in_str;
    char *out = out_str;
    size_t ret = _icv_iconv(cd, &in, in_len, &out, out_len);
    const int32_t status = st->status;
    if (status == 0) {
        // The flushing reset writes what the handle still holds.
        if (_icv_iconv(cd, nullptr, in_len, &out, out_len) == static_cast<size_t>(-1)) {
            ret = static_cast<size_t>(-1);
        }
    } else if (status == EILSEQ || status == EINVAL) {
        _icv_iconv(cd, nullptr, in_len, &out, out_len);
        errno = status;
    }
    const int saved_errno = errno;
    _icv_close(cd);
    errno = saved_errno;
    return ret;
}

} // extern "C"
