#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string.h>

#include "pool.h"

void pool_init(conv_pool *p, const char *tocode, const char *fromcode, int flags) {
    memset(p, 0, sizeof *p);
    snprintf(p->tocode, sizeof p->tocode, "%s", tocode);
    snprintf(p->fromcode, sizeof p->fromcode, "%s", fromcode);
    p->flags = flags;
}

icv_t pool_open(conv_pool *p, const char *module_dir) {
    icv_t cd = icv_open_attr(p->tocode, p->fromcode, p->flags, module_dir);
    if (cd == ICV_OPEN_FAILED) {
        PyErr_SetString(PyExc_LookupError, icv_open_error());
        return NULL;
    }
    return cd;
}

/* Writes out what the conversion holds into a scratch buffer (an escape
   candidate of at most five characters, a held letter) and drops it. */
static int drop_held(icv_t cd) {
    char scratch[64];
    char *out = scratch;
    size_t room = sizeof scratch;
    return icv_iconv(cd, NULL, NULL, &out, &room) == (size_t)-1 ? -1 : 0;
}

void pool_give_held(conv_pool *p, icv_t cd) {
    if (drop_held(cd) != 0) {
        icv_close(cd);
    } else {
        pool_give(p, cd, 0);
    }
}

void pool_give_closing(conv_pool *p, icv_t cd) {
    (void)p;
    icv_close(cd);
}

void pool_close(conv_pool *p) {
    while (p->count > 0) {
        icv_close(p->idle[--p->count]);
    }
}
