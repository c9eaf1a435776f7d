/* The iconv-style calls: each conversion pairs a module reference with the
   handle that module opened. */
#include <ctype.h>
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

static int starts_with_nocase(const char *s, const char *prefix) {
    for (; *prefix != '\0'; ++s, ++prefix) {
        if (toupper((unsigned char)*s) != *prefix) {
            return 0;
        }
    }
    return 1;
}

/* Encodings whose ASCII characters span several bytes: an escape must reach
   the module in whole code units to be recognised across calls. */
static size_t code_unit_of(const char *fromcode) {
    if (starts_with_nocase(fromcode, "UCS-2") || starts_with_nocase(fromcode, "UTF-16") ||
        starts_with_nocase(fromcode, "UCS2") || starts_with_nocase(fromcode, "UTF16")) {
        return 2;
    }
    if (starts_with_nocase(fromcode, "UCS-4") || starts_with_nocase(fromcode, "UTF-32") ||
        starts_with_nocase(fromcode, "UCS4") || starts_with_nocase(fromcode, "UTF32")) {
        return 4;
    }
    return 1;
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
    struct icv_conv *conv = calloc(1, sizeof *conv);
    if (conv == NULL) {
        icv_fail_open(ENOMEM, "out of memory");
        return ICV_OPEN_FAILED;
    }
    conv->module = icv_module_acquire(tocode, fromcode, module_dir);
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
        icv_fail_open(err, "the module cannot open the conversion from %s to %s: %s", fromcode,
                      tocode, strerror(err));
        return ICV_OPEN_FAILED;
    }
    conv->input_unit = code_unit_of(fromcode);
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

size_t icv_input_unit(icv_t cd) {
    return is_open(cd) ? cd->input_unit : 1;
}

size_t icv_iconvstr_dir(const char *tocode, const char *fromcode, const char *in, size_t *in_len,
                        char *out, size_t *out_len, int flags, const char *module_dir) {
    if (in_len == NULL || out_len == NULL) {
        errno = EINVAL;
        return (size_t)-1;
    }
    struct icv_module *module = icv_module_acquire(tocode, fromcode, module_dir);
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
