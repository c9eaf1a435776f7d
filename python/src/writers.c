#include "writers.h"

#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

/* A result of many megabytes is written once, start to end: asking for huge
   pages saves most of the page faults its first writes would take. Not for
   a str, whose room (a character for every input byte) is mostly unused. */
#define HUGE_PAGE ((size_t)2 << 20)

static void advise_huge_pages(void *start, size_t cap) {
    if (cap < 2 * HUGE_PAGE) {
        return;
    }
    const uintptr_t first = ((uintptr_t)start + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
    const uintptr_t last = ((uintptr_t)start + cap) & ~(uintptr_t)(HUGE_PAGE - 1);
    if (last > first) {
        (void)madvise((void *)first, last - first, MADV_HUGEPAGE); /* only advice */
    }
}

/* Room for `more` past len: half as much again, or what is asked and some. */
static size_t grown(size_t cap, size_t len, size_t more, size_t slack) {
    const size_t half_again = cap + cap / 2 + slack;
    return half_again - len >= more ? half_again : len + more + slack;
}

/* ---- bytes ---------------------------------------------------------------- */

static int byte_writer_move_to_object(byte_writer *w, size_t cap) {
    PyObject *obj = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)cap);
    if (obj == NULL) {
        return -1;
    }
    memcpy(PyBytes_AS_STRING(obj), w->buf, w->len);
    w->obj = obj;
    w->buf = (unsigned char *)PyBytes_AS_STRING(obj);
    w->cap = cap;
    advise_huge_pages(w->buf, cap);
    return 0;
}

void byte_writer_open(byte_writer *w, size_t estimate) {
    w->buf = w->local;
    w->len = 0;
    w->cap = sizeof w->local;
    w->obj = NULL;
    if (estimate > w->cap && byte_writer_move_to_object(w, estimate) != 0) {
        PyErr_Clear(); /* the first reserve tries again, and reports it */
    }
}

int byte_writer_reserve(byte_writer *w, size_t more) {
    if (w->cap - w->len >= more) {
        return 0;
    }
    const size_t cap = grown(w->cap, w->len, more, 64);
    if (w->obj == NULL) {
        return byte_writer_move_to_object(w, cap);
    }
    if (_PyBytes_Resize(&w->obj, (Py_ssize_t)cap) < 0) {
        w->obj = NULL; /* freed by the resize */
        w->buf = w->local;
        w->len = 0;
        return -1;
    }
    w->buf = (unsigned char *)PyBytes_AS_STRING(w->obj);
    w->cap = cap;
    return 0;
}

int byte_writer_append(byte_writer *w, const void *bytes, size_t n) {
    if (byte_writer_reserve(w, n) < 0) {
        return -1;
    }
    memcpy(w->buf + w->len, bytes, n);
    w->len += n;
    return 0;
}

PyObject *byte_writer_finish(byte_writer *w) {
    if (w->obj == NULL) {
        return PyBytes_FromStringAndSize((const char *)w->local, (Py_ssize_t)w->len);
    }
    PyObject *obj = w->obj;
    w->obj = NULL;
    if (_PyBytes_Resize(&obj, (Py_ssize_t)w->len) < 0) {
        return NULL;
    }
    return obj;
}

void byte_writer_discard(byte_writer *w) {
    Py_CLEAR(w->obj);
}

/* ---- str ------------------------------------------------------------------ */

/* A new str of the writer's kind for cap characters, holding what is
   written. */
static int str_writer_move(str_writer *w, Py_ssize_t cap, int kind) {
    PyObject *obj = PyUnicode_New(cap, kind == PyUnicode_2BYTE_KIND ? 0xFFFF : 0x10FFFF);
    if (obj == NULL) {
        return -1;
    }
    void *data = PyUnicode_DATA(obj);
    if (kind == w->kind) {
        memcpy(data, w->data, (size_t)w->len * (size_t)kind);
    } else {
        const Py_UCS2 *from = w->data; /* from two bytes a character to four */
        for (Py_ssize_t k = 0; k < w->len; ++k) {
            ((Py_UCS4 *)data)[k] = from[k];
        }
    }
    Py_XDECREF(w->obj);
    w->obj = obj;
    w->data = data;
    w->kind = kind;
    w->cap = cap;
    return 0;
}

int str_writer_open(str_writer *w, Py_ssize_t cap) {
    w->obj = NULL;
    w->data = w->local;
    w->kind = PyUnicode_2BYTE_KIND;
    w->len = 0;
    w->cap = STR_WRITER_LOCAL / 2;
    w->seen = 0;
    w->scanned = 0;
    return cap > w->cap ? str_writer_move(w, cap, w->kind) : 0;
}

int str_writer_reserve(str_writer *w, Py_ssize_t chars) {
    if (w->cap - w->len >= chars) {
        return 0;
    }
    const Py_ssize_t cap = (Py_ssize_t)grown((size_t)w->cap, (size_t)w->len, (size_t)chars, 16);
    if (w->obj == NULL) {
        return str_writer_move(w, cap, w->kind);
    }
    if (PyUnicode_Resize(&w->obj, cap) < 0) {
        return -1;
    }
    w->data = PyUnicode_DATA(w->obj);
    w->cap = cap;
    return 0;
}

static int str_writer_widen(str_writer *w) {
    return str_writer_move(w, w->cap, PyUnicode_4BYTE_KIND);
}

/* Eight units at a time: a loop of a fixed count, which the compiler turns
   into vector code at the optimisation level of the build. */
enum { UNIT_BLOCK = 8 };

/* The units or-ed together: below 0x80, 0x100 or 0x10000 exactly when every
   unit is, which is all a str's width depends on. */
static Py_UCS4 units_or(const void *units, int unit_bytes, Py_ssize_t n) {
    Py_UCS4 any = 0;
    Py_ssize_t k = 0;
    if (unit_bytes == 2) {
        const Py_UCS2 *u = units;
        for (; k + UNIT_BLOCK <= n; k += UNIT_BLOCK) {
            for (int m = 0; m < UNIT_BLOCK; ++m) {
                any |= u[k + m];
            }
        }
        for (; k < n; ++k) {
            any |= u[k];
        }
    } else {
        const Py_UCS4 *u = units;
        for (; k < n; ++k) {
            any |= u[k];
        }
    }
    return any > 0xFFFF ? 0x10FFFF : any;
}

/* What the units appended at the end add to what the writer knows of its
   widest character, while it knows it for all it holds (the module writes
   in place without telling). */
static void note_units(str_writer *w, Py_UCS4 any, Py_ssize_t n) {
    if (w->scanned == w->len) {
        w->seen |= any;
        w->scanned += n;
    }
}

/* The units narrowed into `to`, and all of them or-ed together (when that
   is beyond the BMP, what `to` holds is of no use). */
static Py_UCS4 narrow_units(const Py_UCS4 *from, Py_UCS2 *to, Py_ssize_t n) {
    Py_UCS4 any = 0;
    Py_ssize_t k = 0;
    for (; k + UNIT_BLOCK <= n; k += UNIT_BLOCK) {
        for (int m = 0; m < UNIT_BLOCK; ++m) {
            any |= from[k + m];
            to[k + m] = (Py_UCS2)from[k + m];
        }
    }
    for (; k < n; ++k) {
        any |= from[k];
        to[k] = (Py_UCS2)from[k];
    }
    return any;
}

int str_writer_append_units(str_writer *w, const void *units, int unit_bytes, Py_ssize_t n) {
    if (str_writer_reserve(w, n) < 0) {
        return -1;
    }
    if (unit_bytes == 4 && w->kind == PyUnicode_2BYTE_KIND) {
        const Py_UCS4 any = narrow_units(units, str_writer_end(w), n);
        if (any <= 0xFFFF) {
            note_units(w, any, n);
            w->len += n;
            return 0;
        }
        if (str_writer_widen(w) < 0) {
            return -1;
        }
    }
    void *end = str_writer_end(w);
    if (unit_bytes == w->kind) {
        memcpy(end, units, (size_t)n * (size_t)unit_bytes);
    } else if (unit_bytes == 2) {
        const Py_UCS2 *from = units;
        for (Py_ssize_t k = 0; k < n; ++k) {
            ((Py_UCS4 *)end)[k] = from[k];
        }
    } else {
        const Py_UCS4 *from = units;
        for (Py_ssize_t k = 0; k < n; ++k) {
            ((Py_UCS2 *)end)[k] = (Py_UCS2)from[k];
        }
    }
    if (w->scanned == w->len) {
        note_units(w, units_or(units, unit_bytes, n), n);
    }
    w->len += n;
    return 0;
}

int str_writer_append_str(str_writer *w, PyObject *s) {
    const Py_ssize_t n = PyUnicode_GET_LENGTH(s);
    if (PyUnicode_MAX_CHAR_VALUE(s) > 0xFFFF && w->kind == PyUnicode_2BYTE_KIND &&
        str_writer_widen(w) < 0) {
        return -1;
    }
    if (str_writer_reserve(w, n) < 0) {
        return -1;
    }
    const int kind = PyUnicode_KIND(s);
    const void *data = PyUnicode_DATA(s);
    void *end = str_writer_end(w);
    for (Py_ssize_t k = 0; k < n; ++k) {
        PyUnicode_WRITE(w->kind, end, k, PyUnicode_READ(kind, data, k));
    }
    note_units(w, PyUnicode_MAX_CHAR_VALUE(s), n);
    w->len += n;
    return 0;
}

int str_writer_append_ascii(str_writer *w, const char *text, size_t n) {
    if (str_writer_reserve(w, (Py_ssize_t)n) < 0) {
        return -1;
    }
    void *end = str_writer_end(w);
    for (size_t k = 0; k < n; ++k) {
        PyUnicode_WRITE(w->kind, end, (Py_ssize_t)k, (unsigned char)text[k]);
    }
    note_units(w, 0x7F, (Py_ssize_t)n);
    w->len += (Py_ssize_t)n;
    return 0;
}

PyObject *str_of_units(const void *units, int unit_bytes, Py_ssize_t n) {
    PyObject *s = PyUnicode_New(n, units_or(units, unit_bytes, n));
    if (s == NULL) {
        return NULL;
    }
    const int kind = PyUnicode_KIND(s);
    void *data = PyUnicode_DATA(s);
    if (kind == unit_bytes) {
        memcpy(data, units, (size_t)n * (size_t)kind);
    } else if (unit_bytes == 2) {
        const Py_UCS2 *u = units;
        for (Py_ssize_t k = 0; k < n; ++k) {
            ((Py_UCS1 *)data)[k] = (Py_UCS1)u[k];
        }
    } else {
        const Py_UCS4 *u = units;
        for (Py_ssize_t k = 0; k < n; ++k) {
            PyUnicode_WRITE(kind, data, k, u[k]);
        }
    }
    return s;
}

PyObject *str_writer_finish(str_writer *w) {
    PyObject *obj = w->obj;
    w->obj = NULL;
    if (obj == NULL) {
        return str_of_units(w->local, w->kind, w->len);
    }
    const Py_UCS2 *unscanned = (const Py_UCS2 *)w->data + w->scanned;
    if (w->kind == PyUnicode_2BYTE_KIND &&
        (w->seen | units_or(unscanned, 2, w->len - w->scanned)) <= 0xFF) {
        /* A str is stored as narrow as its characters allow. */
        PyObject *narrow = str_of_units(w->data, 2, w->len);
        Py_DECREF(obj);
        return narrow;
    }
    if (PyUnicode_Resize(&obj, w->len) < 0) {
        Py_XDECREF(obj);
        return NULL;
    }
    return obj;
}

void str_writer_discard(str_writer *w) {
    Py_CLEAR(w->obj);
}
