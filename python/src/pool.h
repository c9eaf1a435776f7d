/*
 * Conversions kept open for reuse: the one place of mutable global data in
 * the extension. Each codec keeps, for every route it converts on (a pair of
 * names and flags), a few idle conversions, so that a short string costs one
 * module call and no open, and the modules stay loaded for the life of the
 * process.
 *
 * Thread safety: a pool is only touched with the interpreter lock held; a
 * conversion taken from it belongs to one call until it is given back, and
 * only that call converts on it (with the lock released for long inputs).
 * After fork() the child has the pools as they were: every conversion in a
 * pool is idle and usable there (the module code stays mapped), and one that
 * another thread had taken is simply never given back in the child.
 */
#ifndef ICV_PY_POOL_H
#define ICV_PY_POOL_H

#include "icv/framework.h"

enum { POOL_IDLE_MAX = 4 };

typedef struct {
    char tocode[24];
    char fromcode[24];
    int flags;
    int count;
    icv_t idle[POOL_IDLE_MAX];
} conv_pool;

void pool_init(conv_pool *p, const char *tocode, const char *fromcode, int flags);

/* A new conversion of the route; NULL with LookupError set. */
icv_t pool_open(conv_pool *p, const char *module_dir);

/* An idle conversion of the route, in its initial state, or a new one; NULL
   with LookupError (the module cannot be opened) set. */
static inline icv_t pool_take(conv_pool *p, const char *module_dir) {
    return p->count > 0 ? p->idle[--p->count] : pool_open(p, module_dir);
}

/* Takes a conversion back after use. One that ended its last call with a
   flush, or after reading whole characters only, is in its initial state;
   one that may hold something (a call ended in an error) is flushed into
   nothing and reset. Closes it when the pool is full or it cannot be
   flushed. */
void pool_give_held(conv_pool *p, icv_t cd);
void pool_give_closing(conv_pool *p, icv_t cd);

static inline void pool_give(conv_pool *p, icv_t cd, int may_hold) {
    if (may_hold) {
        pool_give_held(p, cd);
    } else if (p->count < POOL_IDLE_MAX) {
        p->idle[p->count++] = cd;
    } else {
        pool_give_closing(p, cd);
    }
}

void pool_close(conv_pool *p);

#endif
