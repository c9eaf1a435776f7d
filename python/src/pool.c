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

int pool_open(conv_pool *p, const char *module_dir, pool_entry *e) {
    e->cd = icv_open_attr(p->tocode, p->fromcode, p->flags, module_dir);
    if (e->cd == ICV_OPEN_FAILED) {
        PyErr_SetString(PyExc_LookupError, icv_open_error());
        return -1;
    }
    icv_module_call(e->cd, &e->call, &e->handle); /* cannot fail on an open one */
    return 0;
}

/* Writes out what the conversion holds into a scratch buffer (an escape
   candidate of at most five characters, a held letter) and drops it. */
static int drop_held(icv_t cd) {
    char scratch[64];
    char *out = scratch;
    size_t room = sizeof scratch;
    return icv_iconv(cd, NULL, NULL, &out, &room) == (size_t)-1 ? -1 : 0;
}

void pool_give_held(conv_pool *p, const pool_entry *e) {
    if (drop_held(e->cd) != 0) {
        icv_close(e->cd);
    } else {
        pool_give_entry(p, e, 0);
    }
}

void pool_give(conv_pool *p, icv_t cd, int may_hold) {
    pool_entry e = {cd, NULL, NULL};
    icv_module_call(cd, &e.call, &e.handle);
    pool_give_entry(p, &e, may_hold);
}

void pool_give_closing(conv_pool *p, icv_t cd) {
    (void)p;
    icv_close(cd);
}

void pool_close(conv_pool *p) {
    while (p->count > 0) {
        icv_close(p->idle[--p->count].cd);
    }
}
