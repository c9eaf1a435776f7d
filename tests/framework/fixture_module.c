/*
 * A loopback conversion module for the framework's tests, built in several
 * variants from this one file. The conversion copies bytes, with three
 * special bytes that exercise every outcome of a conversion call:
 *   0xFF  illegal (EILSEQ), or "?" with CONV_ILLEGAL_SUBST, or nothing with
 *         CONV_ILLEGAL_DISCARD;
 *   0xFE  the lead byte of a two-byte character, copied with its trail byte
 *         (EINVAL when the input ends after it);
 *   0x80  a character without a counterpart: written as "?" and counted.
 * FIXTURE_VERSION sets _lib_version; FIXTURE_WITHOUT_ICONVCTL leaves out
 * _icv_iconvctl; FIXTURE_OPEN_FAILS makes every open fail with ENOMEM.
 */
#include <errno.h>
#include <stddef.h>
#include <stdlib.h>

#include "BIG5_exports.h"

#ifndef FIXTURE_VERSION
#define FIXTURE_VERSION 1
#endif

struct loopback {
    int flags;
};

const int _lib_version = FIXTURE_VERSION;

void *_icv_open(void) {
#ifdef FIXTURE_OPEN_FAILS
    errno = ENOMEM;
    return (void *)-1;
#else
    struct loopback *lb = calloc(1, sizeof *lb);
    if (lb == NULL) {
        errno = ENOMEM;
        return (void *)-1;
    }
    return lb;
#endif
}

void *_icv_open_attr(int flags, void *reserved) {
    (void)reserved;
    struct loopback *lb = _icv_open();
    if (lb != (void *)-1) {
        lb->flags = flags;
    }
    return lb;
}

void _icv_close(void *cd) {
    if (cd == NULL) {
        errno = EBADF;
        return;
    }
    free(cd);
}

/* Output for one character starting at in; returns its input length, 0 with
   errno set when it cannot be converted. */
static size_t convert_char(const struct loopback *lb, const unsigned char *in, size_t left,
                           unsigned char *out, size_t *out_len, size_t *count) {
    *out_len = 0;
    if (in[0] == 0xFF) {
        if (lb->flags & CONV_ILLEGAL_DISCARD) {
            return 1;
        }
        if (lb->flags & CONV_ILLEGAL_SUBST) {
            out[(*out_len)++] = '?';
            return 1;
        }
        errno = EILSEQ;
        return 0;
    }
    if (in[0] == 0xFE) {
        if (left < 2) {
            errno = EINVAL;
            return 0;
        }
        out[(*out_len)++] = in[0];
        out[(*out_len)++] = in[1];
        return 2;
    }
    if (in[0] == 0x80) {
        ++*count;
        out[(*out_len)++] = '?';
        return 1;
    }
    out[(*out_len)++] = in[0];
    return 1;
}

size_t _icv_iconv(void *cd, char **inbuf, size_t *inbytesleft, char **outbuf,
                  size_t *outbytesleft) {
    if (cd == NULL) {
        errno = EBADF;
        return (size_t)-1;
    }
    if (inbuf == NULL || *inbuf == NULL) {
        return 0;
    }
    size_t count = 0;
    while (*inbytesleft > 0) {
        unsigned char staged[2];
        size_t staged_len;
        size_t used = convert_char(cd, (const unsigned char *)*inbuf, *inbytesleft, staged,
                                   &staged_len, &count);
        if (used == 0) {
            return (size_t)-1;
        }
        if (staged_len > *outbytesleft) {
            errno = E2BIG;
            return (size_t)-1;
        }
        for (size_t i = 0; i < staged_len; ++i) {
            (*outbuf)[i] = (char)staged[i];
        }
        *outbuf += staged_len;
        *outbytesleft -= staged_len;
        *inbuf += used;
        *inbytesleft -= used;
    }
    return count;
}

#ifndef FIXTURE_WITHOUT_ICONVCTL
int _icv_iconvctl(void *cd, int request, void *arg) {
    struct loopback *lb = cd;
    int *value = arg;
    switch (request) {
    case REQ_GET_FLAGS:
        *value = lb->flags;
        return 0;
    case REQ_SET_FLAGS:
        lb->flags = *value;
        return 0;
    case REQ_GET_TRIVIAL:
        *value = 1;
        return 0;
    default:
        errno = ENOTSUP;
        return -1;
    }
}
#endif

size_t _icv_iconvstr(char *in_str, size_t *in_len, char *out_str, size_t *out_len, int str_flags) {
    void *cd = _icv_open_attr(str_flags & ICONVSTR_ILLEGAL_SUBST ? CONV_ILLEGAL_SUBST : 0, NULL);
    if (cd == (void *)-1) {
        return (size_t)-1;
    }
    size_t result = _icv_iconv(cd, &in_str, in_len, &out_str, out_len);
    int err = errno;
    _icv_close(cd);
    errno = err;
    return result;
}
