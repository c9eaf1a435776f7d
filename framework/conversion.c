/* The iconv-style calls: each conversion pairs a module reference with the
   handle that module opened. */
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "framework_internal.h"
#include "icv/framework.h"

struct icv_conv {
    struct icv_module *module;
    const struct icv_module_fns *fns;
    void *cd;
    size_t input_unit;
};

static void *const MODULE_OPEN_FAILED = (void *)-1;

static int starts_with(const char *s, const char *prefix) {
    return strncmp(s, prefix, strlen(prefix)) == 0;
}

/* Encodings whose ASCII characters span several bytes (fromcode as
   icv_parse_name writes it): an escape must reach the module in whole code
   units to be recognised across calls. */
static size_t code_unit_of(const char *fromcode) {
    if (starts_with(fromcode, "UCS-2") || starts_with(fromcode, "UTF-16") ||
        starts_with(fromcode, "UCS2") || starts_with(fromcode, "UTF16")) {
        return 2;
    }
    if (starts_with(fromcode, "UCS-4") || starts_with(fromcode, "UTF-32") ||
        starts_with(fromcode, "UCS4") || starts_with(fromcode, "UTF32")) {
        return 4;
    }
    return 1;
}

/* The policies a suffix of the target's name sets replace those of flags
   for the same kind of character. */
static int with_suffix_flags(int flags, int suffix_flags) {
    enum {
        ILLEGAL = CONV_ILLEGAL_SUBST | CONV_ILLEGAL_DISCARD | CONV_ILLEGAL_REPLACE_HEX,
        NON_ID = CONV_NON_ID_DISCARD | CONV_NON_ID_REPLACE_HEX | CONV_NON_ID_TRANSLIT,
    };
    if (suffix_flags & ILLEGAL) {
        flags &= ~ILLEGAL;
    }
    if (suffix_flags & NON_ID) {
        flags &= ~NON_ID;
    }
    return flags | suffix_flags;
}

/* Both names as modules are filed under; the target's suffix flags. */
struct names {
    char to[ICV_NAME_MAX + 1];
    char from[ICV_NAME_MAX + 1];
    int suffix_flags;
};

/* Reading a name fails with EINVAL, as iconv_open does, whatever was wrong.
   Aliases are those of the module directory the conversion is looked up in. */
static int read_names(const char *tocode, const char *fromcode, const char *module_dir,
                      struct names *names) {
    int source_flags = 0; /* a source's suffixes have no effect, as with iconv_open */
    if (icv_parse_name_dir(fromcode, names->from, &source_flags, module_dir) != 0 ||
        icv_parse_name_dir(tocode, names->to, &names->suffix_flags, module_dir) != 0) {
        errno = EINVAL;
        return -1;
    }
    return 0;
}

static int is_open(icv_t cd) {
    return cd != NULL && cd != ICV_OPEN_FAILED;
}

/* What the module would follow: a conversion needs both buffers and both
   counts, a flushing reset the count of the output buffer it is given. */
static int buffers_are_given(char **inbuf, const size_t *inbytesleft, char **outbuf,
                             const size_t *outbytesleft) {
    if (inbuf == NULL || *inbuf == NULL) {
        return outbuf == NULL || *outbuf == NULL || outbytesleft != NULL;
    }
    return inbytesleft != NULL && outbuf != NULL && outbytesleft != NULL;
}

icv_t icv_open_attr(const char *tocode, const char *fromcode, int flags, const char *module_dir) {
    /* The library and the loader set errno on the way even when the open
       succeeds; a successful open gives the caller's value back. */
    const int caller_errno = errno;
    struct names names;
    if (read_names(tocode, fromcode, module_dir, &names) != 0) {
        return ICV_OPEN_FAILED;
    }
    flags = with_suffix_flags(flags, names.suffix_flags);
    struct icv_conv *conv = calloc(1, sizeof *conv);
    if (conv == NULL) {
        icv_fail_open(ENOMEM, "out of memory");
        return ICV_OPEN_FAILED;
    }
    conv->module = icv_module_acquire(names.to, names.from, module_dir);
    if (conv->module == NULL) {
        free(conv);
        return ICV_OPEN_FAILED;
    }
    conv->fns = icv_module_entry_points(conv->module);
    conv->cd = flags != 0 ? conv->fns->open_attr(flags, NULL) : conv->fns->open();
    if (conv->cd == MODULE_OPEN_FAILED) {
        int err = errno;
        icv_module_release(conv->module);
        free(conv);
        icv_fail_open(err, "the module cannot open the conversion from %s to %s: %s", names.from,
                      names.to, strerror(err));
        return ICV_OPEN_FAILED;
    }
    conv->input_unit = code_unit_of(names.from);
    icv_clear_open_error();
    errno = caller_errno;
    return conv;
}

icv_t icv_open(const char *tocode, const char *fromcode) {
    return icv_open_attr(tocode, fromcode, 0, NULL);
}

size_t icv_iconv(icv_t cd, char **inbuf, size_t *inbytesleft, char **outbuf, size_t *outbytesleft) {
    if (!is_open(cd)) {
        errno = EBADF;
        return (size_t)-1;
    }
    if (!buffers_are_given(inbuf, inbytesleft, outbuf, outbytesleft)) {
        errno = EINVAL;
        return (size_t)-1;
    }
    return cd->fns->iconv(cd->cd, inbuf, inbytesleft, outbuf, outbytesleft);
}

int icv_close(icv_t cd) {
    if (!is_open(cd)) {
        errno = EBADF;
        return -1;
    }
    cd->fns->close(cd->cd);
    icv_module_release(cd->module);
    free(cd);
    return 0;
}

int icv_iconvctl(icv_t cd, int request, void *arg) {
    if (!is_open(cd)) {
        errno = EBADF;
        return -1;
    }
    return cd->fns->iconvctl(cd->cd, request, arg);
}

int icv_translit_loaded(icv_t cd) {
    if (!is_open(cd)) {
        errno = EBADF;
        return -1;
    }
    if (!cd->fns->handles_are_states) {
        errno = ENOTSUP;
        return -1;
    }
    const struct conv_state *st = cd->cd;
    return st->translit_fn != NULL;
}

int icv_module_call(icv_t cd, icv_iconv_fn_t *fn, void **handle) {
    if (!is_open(cd)) {
        errno = EBADF;
        return -1;
    }
    *fn = cd->fns->iconv;
    *handle = cd->cd;
    return 0;
}

size_t icv_input_unit(icv_t cd) {
    return is_open(cd) ? cd->input_unit : 1;
}

size_t icv_iconvstr_dir(const char *tocode, const char *fromcode, const char *in, size_t *in_len,
                        char *out, size_t *out_len, int flags, const char *module_dir) {
    if (in_len == NULL || out_len == NULL) {
        errno = EINVAL;
        return (size_t)-1;
    }
    struct names names;
    if (read_names(tocode, fromcode, module_dir, &names) != 0) {
        return (size_t)-1;
    }
    struct icv_module *module = icv_module_acquire(names.to, names.from, module_dir);
    if (module == NULL) {
        return (size_t)-1;
    }
    icv_clear_open_error();
    /* The module only reads the input. */
    size_t result = icv_module_entry_points(module)->iconvstr((char *)(uintptr_t)in, in_len, out,
                                                              out_len, flags);
    icv_module_release(module);
    return result;
}

size_t icv_iconvstr(const char *tocode, const char *fromcode, const char *in, size_t *in_len,
                    char *out, size_t *out_len, int flags) {
    return icv_iconvstr_dir(tocode, fromcode, in, in_len, out, out_len, flags, NULL);
}
