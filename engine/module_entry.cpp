// The module entry points the kit makes for every pair (icv/kit.h). They call
// one another and the engine through these functions, never through an
// exported name, so that what else the process has loaded cannot take a
// module's calls over.
#include "engine_internal.h"
#include "icv/engine.h"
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
    if (generic_state_open(st) == 0) {
        // Close what the engine open did acquire; errno stays the hook's.
        const int saved_errno = errno;
        generic_module_close(st);
        errno = saved_errno;
        return ICV_MODULE_OPEN_FAILED;
    }
    return st;
}

void *generic_open_attr(const generic_pair_loop &pair, int flags) {
    void *cd = generic_open_pair(pair.from, pair.to);
    if (cd != ICV_MODULE_OPEN_FAILED) {
        auto *st = static_cast<conv_state *>(cd);
        st->flags = flags;
        take_plugin_if_asked(st);
    }
    return cd;
}

size_t generic_module_iconv(const generic_pair_loop &pair, void *cd, char **inbuf,
                            size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (generic_module_direct(pair, cd, inbuf)) {
        return pair.convert(static_cast<conv_state *>(cd), inbuf, inbytesleft, outbuf,
                            outbytesleft);
    }
    const generic_pair_loop *const loops[] = {&pair};
    return generic_iconv_with({loops, 1}, static_cast<conv_state *>(cd), inbuf, inbytesleft, outbuf,
                              outbytesleft);
}

void generic_module_close(void *cd) {
    if (cd == nullptr) {
        errno = EBADF;
        return;
    }
    generic_state_close(static_cast<conv_state *>(cd));
    free(cd);
}

// A null handle or argument is refused rather than ending the caller's process.
int generic_module_iconvctl(void *cd, int request, void *arg) {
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
size_t generic_module_iconvstr(const generic_pair_loop &pair, char *in_str, size_t *in_len,
                               char *out_str, size_t *out_len, int str_flags) {
    void *cd = generic_open_attr(pair, str_flags & ICONVSTR_FLAG_MASK);
    if (cd == ICV_MODULE_OPEN_FAILED) {
        return static_cast<size_t>(-1);
    }
    auto *st = static_cast<conv_state *>(cd);
    st->via_iconvstr = 1;

    char *in = in_str;
    char *out = out_str;
    size_t ret = generic_module_iconv(pair, cd, &in, in_len, &out, out_len);
    const int32_t status = st->status;
    if (status == 0) {
        // The flushing reset writes what the handle still holds.
        if (generic_module_iconv(pair, cd, nullptr, in_len, &out, out_len) ==
            static_cast<size_t>(-1)) {
            ret = static_cast<size_t>(-1);
        }
    } else if (status == EILSEQ || status == EINVAL) {
        generic_module_iconv(pair, cd, nullptr, in_len, &out, out_len);
        errno = status;
    }
    const int saved_errno = errno;
    generic_module_close(cd);
    errno = saved_errno;
    return ret;
}
