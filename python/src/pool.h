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

/* A conversion with its module's own call and handle (icv_module_call): a
   short string is converted in one call of the module, past libicv's
   checks, which the callers here meet. */
typedef struct {
    icv_t cd;
    icv_iconv_fn_t call;
    void *handle;
} pool_entry;

typedef struct {
    char tocode[24];
    char fromcode[24];
    int flags;
    int count;
    pool_entry idle[POOL_IDLE_MAX];
} conv_pool;

void pool_init(conv_pool *p, const char *tocode, const char *fromcode, int flags);

/* A new conversion of the route; -1 with LookupError set. */
int pool_open(conv_pool *p, const char *module_dir, pool_entry *e);

/* An idle conversion of the route, in its initial state, or a new one; -1
   with LookupError (the module cannot be opened) set. */
static inline int pool_take_entry(conv_pool *p, const char *module_dir, pool_entry *e) {
    if (p->count > 0) {
        *e = p->idle[--p->count];
        return 0;
    }
    return pool_open(p, module_dir, e);
}

/* The idle conversion a call that runs no Python code converts on in place
   (it stays in the pool: the interpreter lock is held all along), opened
   first when there is none; NULL with LookupError set. A call that may leave
   it holding something gives it back with pool_drop_top. */
static inline pool_entry *pool_top(conv_pool *p, const char *module_dir) {
    if (p->count == 0) {
        if (pool_open(p, module_dir, &p->idle[0]) < 0) {
            return NULL;
        }
        p->count = 1;
    }
    return &p->idle[p->count - 1];
}

static inline icv_t pool_take(conv_pool *p, const char *module_dir) {
    pool_entry e;
    return pool_take_entry(p, module_dir, &e) == 0 ? e.cd : NULL;
}

/* Takes a conversion back after use. One that ended its last call with a
   flush, or after reading whole characters only, is in its initial state;
   one that may hold something (a call ended in an error) is flushed into
   nothing and reset. Closes it when the pool is full or it cannot be
   flushed. */
void pool_give_held(conv_pool *p, const pool_entry *e);
void pool_give_closing(conv_pool *p, icv_t cd);

static inline void pool_give_entry(conv_pool *p, const pool_entry *e, int may_hold) {
    if (may_hold) {
        pool_give_held(p, e);
    } else if (p->count < POOL_IDLE_MAX) {
        p->idle[p->count++] = *e;
    } else {
        pool_give_closing(p, e->cd);
    }
}

void pool_give(conv_pool *p, icv_t cd, int may_hold);

/* Flushes the top conversion into nothing and resets it (or closes it). */
static inline void pool_drop_top(conv_pool *p) {
    const pool_entry e = p->idle[--p->count];
    pool_give_held(p, &e);
}

void pool_close(conv_pool *p);

#endif
