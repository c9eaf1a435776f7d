/*
 * icv._icv: conversions of libicv (icv/framework.h) on Python's own data. A
 * Conversion is one open conversion between an encoding and one of the forms
 * a str can be read in or built from: ISO-8859-1, UCS-2LE and UCS-4LE (a
 * str's own storage on this little-endian machine), UCS-2BE and UTF-8. Its
 * calls convert a whole buffer at once, with the interpreter lock released
 * while the module works; the codecs (icv/__init__.py) build their error
 * handling on the stop position, errno and count of characters the target
 * lacks that each call returns.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/mman.h>

#include "icv/framework.h"

/* Below this many input bytes the lock is kept: releasing it costs more. */
#define RELEASE_LOCK_BYTES 8192

enum form { FORM_LATIN1, FORM_UCS2LE, FORM_UCS4LE, FORM_UCS2BE, FORM_UTF8, FORM_NONE };

static const char *const form_names[] = {"ISO-8859-1", "UCS-2LE", "UCS-4LE", "UCS-2BE", "UTF-8"};

static enum form form_of(const char *name) {
    for (int f = 0; f < FORM_NONE; ++f) {
        if (strcmp(name, form_names[f]) == 0) {
            return (enum form)f;
        }
    }
    return FORM_NONE;
}

typedef struct {
    PyObject_HEAD icv_t cd;
    enum form form; /* the str side */
    int encodes;    /* 1: from a str, 0: to a str */
    int wrote;      /* something was written since the last reset */
    int busy;       /* a call converts (another thread must not) */
} conversion;

/* A conversion serves one call at a time: its calls release the lock. */
static int claim(conversion *self) {
    if (self->busy) {
        PyErr_SetString(PyExc_RuntimeError, "the conversion is in use by another thread");
        return -1;
    }
    self->busy = 1;
    return 0;
}

/* ---- Input from a str ---------------------------------------------------- */

/* The characters [start, end) of a str in a form: its own storage when the
   form is its kind, else a copy the caller frees (owned != NULL). */
typedef struct {
    const unsigned char *bytes;
    size_t len;
    unsigned char *owned;
} str_input;

static size_t utf8_put(unsigned char *out, Py_UCS4 c) {
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    if (c < 0x800) {
        out[0] = (unsigned char)(0xC0 | c >> 6);
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        /* A lone surrogate too: the module reports it as illegal input. */
        out[0] = (unsigned char)(0xE0 | c >> 12);
        out[1] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        out[2] = (unsigned char)(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = (unsigned char)(0xF0 | c >> 18);
    out[1] = (unsigned char)(0x80 | (c >> 12 & 0x3F));
    out[2] = (unsigned char)(0x80 | (c >> 6 & 0x3F));
    out[3] = (unsigned char)(0x80 | (c & 0x3F));
    return 4;
}

static size_t form_unit(enum form f) {
    switch (f) {
    case FORM_UCS2LE:
    case FORM_UCS2BE:
        return 2;
    case FORM_UCS4LE:
        return 4;
    default:
        return 1;
    }
}

static int native_form(int kind, enum form f) {
    return (kind == PyUnicode_1BYTE_KIND && f == FORM_LATIN1) ||
           (kind == PyUnicode_2BYTE_KIND && f == FORM_UCS2LE) ||
           (kind == PyUnicode_4BYTE_KIND && f == FORM_UCS4LE);
}

/* A character that the form cannot carry becomes a unit the module reads as
   illegal input (U+FFFF in UCS-2), so that it stops exactly there. */
static size_t put_char(unsigned char *out, enum form f, Py_UCS4 c) {
    switch (f) {
    case FORM_LATIN1:
        out[0] = (unsigned char)(c <= 0xFF ? c : '?');
        return 1;
    case FORM_UCS2LE:
        c = c <= 0xFFFF ? c : 0xFFFF;
        out[0] = (unsigned char)c;
        out[1] = (unsigned char)(c >> 8);
        return 2;
    case FORM_UCS2BE:
        /* UCS-2BE reads U+FEFF as a byte-order mark and drops it. */
        c = c <= 0xFFFF && c != 0xFEFF ? c : 0xFFFF;
        out[0] = (unsigned char)(c >> 8);
        out[1] = (unsigned char)c;
        return 2;
    case FORM_UCS4LE:
        for (int k = 0; k < 4; ++k) {
            out[k] = (unsigned char)(c >> (8 * k));
        }
        return 4;
    default:
        return utf8_put(out, c);
    }
}

static int str_input_of(PyObject *s, Py_ssize_t start, Py_ssize_t end, enum form f, str_input *in) {
    const int kind = PyUnicode_KIND(s);
    const void *data = PyUnicode_DATA(s);
    in->owned = NULL;
    if (native_form(kind, f)) {
        in->bytes = (const unsigned char *)data + (size_t)start * (size_t)kind;
        in->len = (size_t)(end - start) * (size_t)kind;
        return 0;
    }
    const size_t most = f == FORM_UTF8 ? 4 : form_unit(f);
    in->owned = PyMem_Malloc((size_t)(end - start) * most + 1);
    if (in->owned == NULL) {
        PyErr_NoMemory();
        return -1;
    }
    size_t len = 0;
    for (Py_ssize_t i = start; i < end; ++i) {
        len += put_char(in->owned + len, f, PyUnicode_READ(kind, data, i));
    }
    in->bytes = in->owned;
    in->len = len;
    return 0;
}

/* How many characters the first `bytes` bytes of the input hold. */
static Py_ssize_t chars_in(const str_input *in, enum form f, size_t bytes) {
    if (f != FORM_UTF8) {
        return (Py_ssize_t)(bytes / form_unit(f));
    }
    Py_ssize_t chars = 0;
    for (size_t k = 0; k < bytes; ++k) {
        chars += (in->bytes[k] & 0xC0) != 0x80;
    }
    return chars;
}

/* ---- Output buffers ------------------------------------------------------ */

/* Where a call's output goes: straight into the bytes object (encoding) or
   the 2-byte str (decoding to UCS-2LE) that becomes the result, so that
   nothing is copied; otherwise, or once it must grow, memory of its own. */
typedef struct {
    unsigned char *buf;
    size_t cap;
    size_t len;
    PyObject *obj; /* the result object the buffer lies in, or NULL */
} out_buffer;

enum out_kind {
    OUT_BYTES,  /* a bytes object */
    OUT_ASCII,  /* a 1-byte str of ASCII characters */
    OUT_UCS2,   /* a 2-byte str */
    OUT_MEMORY, /* memory of its own */
};

/* A result of many megabytes is written once, start to end: asking for huge
   pages saves most of the page faults its first writes would take. */
#define HUGE_PAGE ((size_t)2 << 20)

static void advise_huge_pages(unsigned char *buf, size_t cap) {
    if (cap < 2 * HUGE_PAGE) {
        return;
    }
    const uintptr_t first = ((uintptr_t)buf + HUGE_PAGE - 1) & ~(uintptr_t)(HUGE_PAGE - 1);
    const uintptr_t last = ((uintptr_t)buf + cap) & ~(uintptr_t)(HUGE_PAGE - 1);
    if (last > first) {
        (void)madvise((void *)first, last - first, MADV_HUGEPAGE); /* only advice */
    }
}

static int out_open(out_buffer *o, size_t cap, enum out_kind kind) {
    o->cap = cap;
    o->len = 0;
    o->obj = NULL;
    if (kind == OUT_BYTES) {
        o->obj = PyBytes_FromStringAndSize(NULL, (Py_ssize_t)cap);
        o->buf = o->obj == NULL ? NULL : (unsigned char *)PyBytes_AS_STRING(o->obj);
    } else if (kind == OUT_ASCII || kind == OUT_UCS2) {
        o->obj = kind == OUT_ASCII ? PyUnicode_New((Py_ssize_t)cap, 0x7F)
                                   : PyUnicode_New((Py_ssize_t)(cap / 2), 0xFFFF);
        o->buf = o->obj == NULL ? NULL : (unsigned char *)PyUnicode_DATA(o->obj);
    } else {
        o->buf = PyMem_Malloc(cap);
        if (o->buf == NULL) {
            PyErr_NoMemory();
        }
    }
    if (o->buf == NULL) {
        return -1;
    }
    advise_huge_pages(o->buf, cap);
    return 0;
}

static void out_free(out_buffer *o) {
    if (o->obj != NULL) {
        Py_DECREF(o->obj);
    } else {
        PyMem_Free(o->buf);
    }
    o->obj = NULL;
    o->buf = NULL;
}

static int out_grow(out_buffer *o) {
    const size_t cap = o->cap * 2 + 64;
    if (o->obj != NULL && PyBytes_Check(o->obj)) {
        if (_PyBytes_Resize(&o->obj, (Py_ssize_t)cap) < 0) {
            o->buf = NULL; /* freed with the object */
            return -1;
        }
        o->buf = (unsigned char *)PyBytes_AS_STRING(o->obj);
        o->cap = cap;
        return 0;
    }
    unsigned char *buf = PyMem_Malloc(cap);
    if (buf == NULL) {
        PyErr_NoMemory();
        return -1;
    }
    memcpy(buf, o->buf, o->len);
    out_free(o);
    o->buf = buf;
    o->cap = cap;
    return 0;
}

/* ---- The conversion calls ------------------------------------------------ */

typedef struct {
    size_t consumed; /* input bytes */
    int err;         /* 0, EILSEQ or EINVAL */
    size_t non_identical;
} run_result;

/* Converts all of in[0..len) as far as it goes, growing the output while the
   module reports E2BIG; with `final`, also writes out what the conversion
   holds. -1 with a Python error when memory or the call itself fails. */
static int run(conversion *self, const unsigned char *in, size_t len, int final, out_buffer *o,
               run_result *r) {
    char *inp = (char *)in;
    size_t left = len;
    r->err = 0;
    r->non_identical = 0;
    for (;;) {
        char *outp = (char *)o->buf + o->len;
        size_t room = o->cap - o->len;
        size_t n;
        int e;
        const int flush = left == 0;
        if (flush && !final) {
            break;
        }
        if (len >= RELEASE_LOCK_BYTES) {
            Py_BEGIN_ALLOW_THREADS;
            n = flush ? icv_iconv(self->cd, NULL, NULL, &outp, &room)
                      : icv_iconv(self->cd, &inp, &left, &outp, &room);
            e = errno;
            Py_END_ALLOW_THREADS;
        } else {
            n = flush ? icv_iconv(self->cd, NULL, NULL, &outp, &room)
                      : icv_iconv(self->cd, &inp, &left, &outp, &room);
            e = errno;
        }
        o->len = (size_t)((unsigned char *)outp - o->buf);
        if (n != (size_t)-1) {
            r->non_identical += n;
            if (flush) {
                break;
            }
            continue;
        }
        if (e == E2BIG) {
            if (out_grow(o) < 0) {
                return -1;
            }
            continue;
        }
        if (e == EILSEQ || e == EINVAL) {
            r->err = e;
            break;
        }
        errno = e;
        PyErr_SetFromErrno(PyExc_OSError);
        return -1;
    }
    r->consumed = len - left;
    if (o->len != 0) {
        self->wrote = 1;
    }
    return 0;
}

static PyObject *result_tuple(PyObject *out, Py_ssize_t stop, const run_result *r) {
    if (out == NULL) {
        return NULL;
    }
    return Py_BuildValue("(NniN)", out, stop, r->err, PyLong_FromSize_t(r->non_identical));
}

/* The input of s[start:end] for a call of a conversion from a str (of a
   form of fixed width, with fixed_width); -1 with a Python error. */
static int str_range_input(conversion *self, PyObject *s, Py_ssize_t start, Py_ssize_t end,
                           int fixed_width, str_input *in) {
    if (!self->encodes || self->cd == NULL || (fixed_width && self->form == FORM_UTF8)) {
        PyErr_SetString(PyExc_ValueError, fixed_width
                                              ? "not an open conversion from a fixed-width form"
                                              : "not an open conversion from a str");
        return -1;
    }
    if (start < 0 || end > PyUnicode_GET_LENGTH(s) || start > end) {
        PyErr_SetString(PyExc_IndexError, "range outside the string");
        return -1;
    }
    return str_input_of(s, start, end, self->form, in);
}

/* encode(s, start, end, final) -> (bytes, stop, errno, non_identical) */
static PyObject *encode_impl(conversion *self, PyObject *args) {
    PyObject *s;
    Py_ssize_t start, end;
    int final;
    if (!PyArg_ParseTuple(args, "Unnp", &s, &start, &end, &final)) {
        return NULL;
    }
    str_input in;
    if (str_range_input(self, s, start, end, 0, &in) < 0) {
        return NULL;
    }
    out_buffer o;
    run_result r;
    PyObject *result = NULL;
    /* BIG5 writes at most two bytes a character, so that a call without
       escapes or transliteration ends with no E2BIG, which would lose the
       count of the characters the encoding lacks. Escapes grow the buffer. */
    if (out_open(&o, (size_t)(end - start) * 2 + 64, OUT_BYTES) == 0 &&
        run(self, in.bytes, in.len, final, &o, &r) == 0) {
        if (_PyBytes_Resize(&o.obj, (Py_ssize_t)o.len) < 0) {
            o.buf = NULL; /* freed with the object */
            PyMem_Free(in.owned);
            return NULL;
        }
        const Py_ssize_t stop = start + chars_in(&in, self->form, r.consumed);
        result = result_tuple(o.obj, stop, &r);
        o.obj = NULL;
        o.buf = NULL;
    }
    out_free(&o);
    PyMem_Free(in.owned);
    return result;
}

/* Converts the units [p, p + nbytes) alone (after a reset), appending. */
static int convert_alone(conversion *self, const unsigned char *p, size_t nbytes, out_buffer *o,
                         run_result *r) {
    /* Room for two bytes a character first: a call that ends with E2BIG
       reports no count of the characters the encoding lacks. */
    while (o->cap - o->len < nbytes / form_unit(self->form) * 2 + 64) {
        if (out_grow(o) < 0) {
            return -1;
        }
    }
    icv_iconv(self->cd, NULL, NULL, NULL, NULL);
    return run(self, p, nbytes, 1, o, r);
}

/* The first character of [lo, hi), which holds one the encoding lacks, into
   *bad, by halves. Each try converts from lo itself, so that a character
   written together with the one before it (a letter and its mark in
   BIG5-HKSCS) is tried in context. The output of the characters before it
   is appended. */
static int first_lacking(conversion *self, const str_input *in, Py_ssize_t first, Py_ssize_t lo,
                         Py_ssize_t hi, out_buffer *o, Py_ssize_t *bad) {
    const size_t unit = form_unit(self->form);
    const unsigned char *const from = in->bytes + (size_t)(lo - first) * unit;
    const Py_ssize_t start = lo;
    const size_t mark = o->len;
    run_result r;
    /* [start, lo) converts clean, [start, hi) does not. */
    while (hi - lo > 1) {
        const Py_ssize_t mid = lo + (hi - lo) / 2;
        if (convert_alone(self, from, (size_t)(mid - start) * unit, o, &r) < 0) {
            return -1;
        }
        o->len = mark;
        if (r.non_identical != 0 || r.err != 0) {
            hi = mid;
        } else {
            lo = mid;
        }
    }
    if (convert_alone(self, from, (size_t)(lo - start) * unit, o, &r) < 0) {
        return -1;
    }
    *bad = lo;
    return 0;
}

/* scan(s, start, end, lacking_is_error) -> (bytes, stop, errno)
   Converts s[start:end] up to the first character in error: illegal input
   (errno EILSEQ) or, with lacking_is_error, one the encoding lacks (errno
   0, stop < end); stop is end when there is none, and the bytes are those of
   s[start:stop]. In growing windows, so that the cost of finding an error
   follows the distance to it. For the forms of fixed width, on a
   conversion that holds nothing between calls (no escapes restored). */
static PyObject *scan_impl(conversion *self, PyObject *args) {
    PyObject *s;
    Py_ssize_t start, end;
    int lacking_is_error;
    if (!PyArg_ParseTuple(args, "Unnp", &s, &start, &end, &lacking_is_error)) {
        return NULL;
    }
    str_input in;
    if (str_range_input(self, s, start, end, 1, &in) < 0) {
        return NULL;
    }
    const size_t unit = form_unit(self->form);
    const unsigned char *const bytes = in.bytes; /* of s[start] */
    out_buffer o;
    PyObject *result = NULL;
    if (out_open(&o, 256, OUT_MEMORY) == 0) {
        Py_ssize_t pos = start;
        Py_ssize_t window = 64;
        int err = 0;
        int failed = 0;
        while (pos < end && !failed) {
            const Py_ssize_t hi = end - pos > window ? pos + window : end;
            const size_t mark = o.len;
            run_result r;
            if (convert_alone(self, bytes + (size_t)(pos - start) * unit, (size_t)(hi - pos) * unit,
                              &o, &r) < 0) {
                failed = 1;
                break;
            }
            const Py_ssize_t stop = pos + (Py_ssize_t)(r.consumed / unit);
            const Py_ssize_t clean_end = r.err != 0 ? stop : hi; /* the error lies before it */
            if (r.err == 0 && (r.non_identical == 0 || !lacking_is_error)) {
                pos = hi;
                window *= 2;
                continue;
            }
            if (r.err != 0) {
                /* A call that ends in an error reports no count: the
                   characters before it are asked again. */
                o.len = mark;
                if (convert_alone(self, bytes + (size_t)(pos - start) * unit,
                                  (size_t)(stop - pos) * unit, &o, &r) < 0) {
                    failed = 1;
                    break;
                }
                if (r.non_identical == 0 || !lacking_is_error) {
                    pos = stop;
                    err = EILSEQ;
                    break;
                }
            }
            o.len = mark;
            failed = first_lacking(self, &in, start, pos, clean_end, &o, &pos) < 0;
            break;
        }
        if (!failed) {
            result = Py_BuildValue("(y#ni)", (const char *)o.buf, (Py_ssize_t)o.len,
                                   pos < end ? pos : end, err);
        }
    }
    out_free(&o);
    PyMem_Free(in.owned);
    return result;
}

static void swap_units(unsigned char *buf, size_t len) {
    for (size_t k = 0; k + 1 < len; k += 2) {
        const unsigned char first = buf[k];
        buf[k] = buf[k + 1];
        buf[k + 1] = first;
    }
}

/* Whether a unit of the UCS-2LE output is above 0xFF (a text with one
   mostly has one near its start). */
static int needs_two_bytes(const unsigned char *buf, size_t units) {
    for (size_t k = 0; k < units; ++k) {
        if (buf[2 * k + 1] != 0) {
            return 1;
        }
    }
    return 0;
}

static int all_ascii(const unsigned char *buf, size_t len) {
    /* Eight bytes at a time, a cache line between tests: this runs over
       every byte of ASCII text, and stops soon in other text. */
    const uint64_t high = 0x8080808080808080ULL;
    size_t k = 0;
    for (; k + 64 <= len; k += 64) {
        uint64_t any = 0;
        for (size_t w = 0; w < 64; w += 8) {
            uint64_t word;
            memcpy(&word, buf + k + w, sizeof word);
            any |= word;
        }
        if (any & high) {
            return 0;
        }
    }
    for (; k < len; ++k) {
        if (buf[k] & 0x80) {
            return 0;
        }
    }
    return 1;
}

/* Where a decoding's output is written: ISO-8859-1 (asked for ASCII input)
   into the result, UCS-2LE too, when it turns out to need two bytes. */
static enum out_kind out_kind_of(enum form f) {
    return f == FORM_LATIN1 ? OUT_ASCII : f == FORM_UCS2LE ? OUT_UCS2 : OUT_MEMORY;
}

/* The str of a decoding's output. UCS-2BE comes with the byte-order mark
   its writer puts first, which is no text. Output written straight into a
   str is kept when the str's width is the one it needs (the str is cut to
   its length), else copied into a new one. */
static PyObject *str_of_output(conversion *self, out_buffer *o, int first) {
    unsigned char *buf = o->buf;
    size_t len = o->len;
    if (o->obj != NULL &&
        (self->form == FORM_LATIN1 ? all_ascii(buf, len) : needs_two_bytes(buf, len / 2))) {
        PyObject *str = o->obj;
        o->obj = NULL;
        o->buf = NULL;
        const size_t chars = self->form == FORM_LATIN1 ? len : len / 2;
        if (PyUnicode_Resize(&str, (Py_ssize_t)chars) < 0) {
            Py_XDECREF(str);
            return NULL;
        }
        return str;
    }
    switch (self->form) {
    case FORM_UCS2BE:
        swap_units(buf, len);
        if (first && len >= 2 && buf[0] == 0xFF && buf[1] == 0xFE) {
            buf += 2;
            len -= 2;
        }
        /* fall through */
    case FORM_UCS2LE:
        return PyUnicode_FromKindAndData(PyUnicode_2BYTE_KIND, buf, (Py_ssize_t)(len / 2));
    case FORM_UCS4LE:
        return PyUnicode_FromKindAndData(PyUnicode_4BYTE_KIND, buf, (Py_ssize_t)(len / 4));
    case FORM_LATIN1:
        return PyUnicode_FromKindAndData(PyUnicode_1BYTE_KIND, buf, (Py_ssize_t)len);
    default:
        return PyUnicode_DecodeUTF8((const char *)buf, (Py_ssize_t)len, "strict");
    }
}

/* decode(data, start, end, final) -> (str, stop, errno, non_identical) */
static PyObject *decode_impl(conversion *self, PyObject *args) {
    Py_buffer view;
    Py_ssize_t start, end;
    int final;
    if (!PyArg_ParseTuple(args, "y*nnp", &view, &start, &end, &final)) {
        return NULL;
    }
    PyObject *result = NULL;
    out_buffer o = {NULL, 0, 0, NULL};
    if (self->encodes || self->cd == NULL) {
        PyErr_SetString(PyExc_ValueError, "not an open conversion to a str");
    } else if (start < 0 || end > view.len || start > end) {
        PyErr_SetString(PyExc_IndexError, "range outside the data");
    } else {
        /* A byte gives at most one character, four bytes in any form. */
        const size_t unit = self->form == FORM_UTF8 ? 2 : form_unit(self->form);
        const size_t cap = (size_t)(end - start) * unit + 64;
        run_result r;
        const int first = !self->wrote;
        if (out_open(&o, cap, out_kind_of(self->form)) == 0 &&
            run(self, (const unsigned char *)view.buf + start, (size_t)(end - start), final, &o,
                &r) == 0) {
            result =
                result_tuple(str_of_output(self, &o, first), start + (Py_ssize_t)r.consumed, &r);
        }
    }
    out_free(&o);
    PyBuffer_Release(&view);
    return result;
}

/* reset(): back to the initial state, dropping what the conversion holds. */
static PyObject *reset_impl(conversion *self, PyObject *unused) {
    (void)unused;
    if (self->cd != NULL) {
        icv_iconv(self->cd, NULL, NULL, NULL, NULL);
    }
    self->wrote = 0;
    Py_RETURN_NONE;
}

static PyObject *close_impl(conversion *self, PyObject *unused) {
    (void)unused;
    if (self->cd != NULL) {
        icv_close(self->cd);
        self->cd = NULL;
    }
    Py_RETURN_NONE;
}

/* The methods, each claiming the conversion for its call. */
#define CLAIMED(name)                                                                              \
    static PyObject *conversion_##name(conversion *self, PyObject *args) {                         \
        if (claim(self) < 0) {                                                                     \
            return NULL;                                                                           \
        }                                                                                          \
        PyObject *result = name##_impl(self, args);                                                \
        self->busy = 0;                                                                            \
        return result;                                                                             \
    }
CLAIMED(encode)
CLAIMED(scan)
CLAIMED(decode)
CLAIMED(reset)
CLAIMED(close)

static void conversion_dealloc(conversion *self) {
    if (self->cd != NULL) {
        icv_close(self->cd);
    }
    Py_TYPE(self)->tp_free((PyObject *)self);
}

/* Conversion(tocode, fromcode, flags, module_dir): one side a str form. */
static int conversion_init(conversion *self, PyObject *args, PyObject *kwds) {
    static char *keywords[] = {"tocode", "fromcode", "flags", "module_dir", NULL};
    const char *tocode, *fromcode, *module_dir = NULL;
    int flags = 0;
    if (!PyArg_ParseTupleAndKeywords(args, kwds, "ss|iz", keywords, &tocode, &fromcode, &flags,
                                     &module_dir)) {
        return -1;
    }
    const enum form from = form_of(fromcode);
    const enum form to = form_of(tocode);
    if (from == FORM_NONE && to == FORM_NONE) {
        PyErr_Format(PyExc_ValueError, "neither %s nor %s is a form of str", fromcode, tocode);
        return -1;
    }
    if (self->busy) {
        PyErr_SetString(PyExc_RuntimeError, "the conversion is in use by another thread");
        return -1;
    }
    if (self->cd != NULL) {
        icv_close(self->cd);
    }
    self->encodes = from != FORM_NONE;
    self->form = self->encodes ? from : to;
    self->wrote = 0;
    self->cd = icv_open_attr(tocode, fromcode, flags, module_dir);
    if (self->cd == ICV_OPEN_FAILED) {
        self->cd = NULL;
        PyErr_SetString(PyExc_LookupError, icv_open_error());
        return -1;
    }
    return 0;
}

static PyMethodDef conversion_methods[] = {
    {"encode", (PyCFunction)conversion_encode, METH_VARARGS,
     "encode(s, start, end, final) -> (bytes, stop, errno, non_identical)"},
    {"scan", (PyCFunction)conversion_scan, METH_VARARGS,
     "scan(s, start, end, lacking_is_error) -> (bytes, stop, errno)"},
    {"decode", (PyCFunction)conversion_decode, METH_VARARGS,
     "decode(data, start, end, final) -> (str, stop, errno, non_identical)"},
    {"reset", (PyCFunction)conversion_reset, METH_NOARGS, "Drop what the conversion holds."},
    {"close", (PyCFunction)conversion_close, METH_NOARGS, "Close the conversion."},
    {NULL, NULL, 0, NULL},
};

static PyTypeObject conversion_type = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "icv._icv.Conversion",
    .tp_basicsize = sizeof(conversion),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "An open conversion between an encoding and a form of str.",
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)conversion_init,
    .tp_dealloc = (destructor)conversion_dealloc,
    .tp_methods = conversion_methods,
};

static PyObject *default_module_dir(PyObject *self, PyObject *unused) {
    (void)self;
    (void)unused;
    return PyUnicode_DecodeFSDefault(icv_default_module_dir());
}

static PyObject *str_kind(PyObject *self, PyObject *arg) {
    (void)self;
    if (!PyUnicode_Check(arg)) {
        PyErr_SetString(PyExc_TypeError, "a str is required");
        return NULL;
    }
    return PyLong_FromLong(PyUnicode_KIND(arg));
}

static PyObject *is_ascii(PyObject *self, PyObject *arg) {
    (void)self;
    Py_buffer view;
    if (PyObject_GetBuffer(arg, &view, PyBUF_SIMPLE) < 0) {
        return NULL;
    }
    const int ascii = all_ascii(view.buf, (size_t)view.len);
    PyBuffer_Release(&view);
    return PyBool_FromLong(ascii);
}

static PyMethodDef module_methods[] = {
    {"is_ascii", is_ascii, METH_O, "Whether every byte of a buffer is ASCII."},
    {"default_module_dir", default_module_dir, METH_NOARGS,
     "The module directory libicv uses when given none."},
    {"kind", str_kind, METH_O, "The width in bytes of a str's storage: 1, 2 or 4."},
    {NULL, NULL, 0, NULL},
};

static struct PyModuleDef icv_module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "icv._icv",
    .m_doc = "Conversions of libicv on Python's own data.",
    .m_size = -1,
    .m_methods = module_methods,
};

PyMODINIT_FUNC PyInit__icv(void) {
    if (PyType_Ready(&conversion_type) < 0) {
        return NULL;
    }
    PyObject *m = PyModule_Create(&icv_module);
    if (m == NULL) {
        return NULL;
    }
    Py_INCREF(&conversion_type);
    if (PyModule_AddObject(m, "Conversion", (PyObject *)&conversion_type) < 0 ||
        PyModule_AddIntConstant(m, "EILSEQ", EILSEQ) < 0 ||
        PyModule_AddIntConstant(m, "EINVAL", EINVAL) < 0) {
        Py_DECREF(&conversion_type);
        Py_DECREF(m);
        return NULL;
    }
    static const struct {
        const char *name;
        int value;
    } flags[] = {
        {"CONV_ILLEGAL_SUBST", CONV_ILLEGAL_SUBST},
        {"CONV_ILLEGAL_DISCARD", CONV_ILLEGAL_DISCARD},
        {"CONV_ILLEGAL_REPLACE_HEX", CONV_ILLEGAL_REPLACE_HEX},
        {"CONV_ILLEGAL_RESTORE_HEX", CONV_ILLEGAL_RESTORE_HEX},
        {"CONV_NON_ID_DISCARD", CONV_NON_ID_DISCARD},
        {"CONV_NON_ID_REPLACE_HEX", CONV_NON_ID_REPLACE_HEX},
        {"CONV_NON_ID_TRANSLIT", CONV_NON_ID_TRANSLIT},
    };
    for (size_t k = 0; k < sizeof flags / sizeof flags[0]; ++k) {
        if (PyModule_AddIntConstant(m, flags[k].name, flags[k].value) < 0) {
            Py_DECREF(m);
            return NULL;
        }
    }
    return m;
}
