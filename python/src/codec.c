/*
 * A Codec converts between str and one encoding through the modules on the
 * str's own forms (forms.h), on conversions kept open (pool.h).
 *
 * Encoding runs the whole text through the module in one call. Illegal
 * input (a lone surrogate) stops the call; a character the encoding lacks
 * is written as "?" and counted, so that when the count is not 0 the output
 * is read back beside the text to find each one: every character gives one
 * code (a byte below 0x81 or 0xFF, or a lead byte and its trail), except a
 * Hong Kong letter and its mark (one code for two) and, with escapes
 * restored, an escape (one byte for six). The output between the errors is
 * kept and the replacements put between, so that a text is converted once
 * however many errors it has. Only a handler that sends the conversion
 * elsewhere makes it go on from there, in windows that grow while they are
 * clean; a window never ends where its last characters could join what
 * follows.
 *
 * Decoding stops at each illegal unit, whose length follows the module's
 * reading (a lead byte takes the byte after it when that byte could be a
 * trail byte of the encoding); "ignore" lets the module drop them.
 */
#include "codec.h"

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>
#include <structmember.h>

#include "forms.h"
#include "handlers.h"
#include "icv/framework.h"
#include "pool.h"
#include "writers.h"

/* Below this many input bytes the lock is kept: releasing it costs more. */
#define RELEASE_LOCK_BYTES 8192
/* The first window after an error, in characters. */
#define FIRST_WINDOW 256

enum { STR_KINDS = 3 }; /* 1, 2 and 4 bytes a character */

typedef struct {
    PyObject_HEAD char codec_name[32];
    char encoding[24];
    char *module_dir;
    enum form encode_form[STR_KINDS];
    enum form decode_form;
    unsigned char lead[256];  /* bytes that begin a two-byte code */
    unsigned char trail[256]; /* bytes a lead byte takes into an illegal unit */
    int composes;             /* a letter and its mark may be one code */
    conv_pool encoders[FORM_COUNT][H_COUNT];
    conv_pool decoders[FORM_COUNT][2];
} codec;

static int encode_flags(enum handler h) {
    switch (h) {
    case H_IGNORE:
        return CONV_ILLEGAL_DISCARD | CONV_NON_ID_DISCARD;
    case H_REPLACE:
        return CONV_ILLEGAL_SUBST;
    case H_TRANSLIT:
        return CONV_NON_ID_TRANSLIT | CONV_ILLEGAL_SUBST;
    case H_HEX:
        return CONV_ILLEGAL_RESTORE_HEX;
    default:
        return 0;
    }
}

/* Under these the module deals with every error itself. */
static int module_handles(enum handler h) {
    return h == H_IGNORE || h == H_REPLACE || h == H_TRANSLIT;
}

/* Calls the module, with the lock released for a long input. */
static size_t call_module(icv_t cd, char **in, size_t *left, char **out, size_t *room, size_t len,
                          int *err) {
    size_t r;
    if (len >= RELEASE_LOCK_BYTES) {
        Py_BEGIN_ALLOW_THREADS;
        r = icv_iconv(cd, in, left, out, room);
        *err = errno;
        Py_END_ALLOW_THREADS;
    } else {
        r = icv_iconv(cd, in, left, out, room);
        *err = errno;
    }
    return r;
}

static int fail_module_call(int err) {
    errno = err;
    PyErr_SetFromErrno(PyExc_OSError);
    return -1;
}

/* ---- Encoding ------------------------------------------------------------- */

typedef struct {
    codec *c;
    PyObject *s;
    int kind;
    const void *data;
    Py_ssize_t end; /* the characters encoded are [0, end) */
    enum form form;
    conv_pool *pool;
    icv_t cd;
    int dirty; /* the conversion may hold something of an abandoned call */
    int holds; /* it may hold characters at the end of a call: flush it */
    str_input in;
    byte_writer out;
    unsigned char *aside; /* a window's output with errors */
    size_t aside_len;
    size_t aside_cap;
    error_state errors;
} encode_job;

static int is_hex_digit(Py_UCS4 c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}

/* Whether s[i..] begins with IL--XX, an escape the module restores. */
static int escape_at(const encode_job *j, Py_ssize_t i, Py_ssize_t stop) {
    static const char prefix[] = "IL--";
    if (stop - i < 6) {
        return 0;
    }
    for (int k = 0; k < 4; ++k) {
        if (PyUnicode_READ(j->kind, j->data, i + k) != (Py_UCS4)prefix[k]) {
            return 0;
        }
    }
    return is_hex_digit(PyUnicode_READ(j->kind, j->data, i + 4)) &&
           is_hex_digit(PyUnicode_READ(j->kind, j->data, i + 5));
}

static int is_hong_kong_letter(Py_UCS4 c) {
    return c == 0xCA || c == 0xEA; /* Ê and ê, which a mark may join */
}

/* How many characters at the end of s[lo, hi) could join what follows: a
   Hong Kong letter, or the start of an escape under icv-hex. */
static Py_ssize_t held_tail(PyObject *s, Py_ssize_t lo, Py_ssize_t hi, int composes, int hex) {
    const int kind = PyUnicode_KIND(s);
    const void *data = PyUnicode_DATA(s);
    if (hi == lo) {
        return 0;
    }
    if (composes && is_hong_kong_letter(PyUnicode_READ(kind, data, hi - 1))) {
        return 1;
    }
    if (!hex) {
        return 0;
    }
    static const char prefix[] = "IL--";
    for (Py_ssize_t k = hi - lo < 5 ? hi - lo : 5; k > 0; --k) {
        Py_ssize_t m = 0;
        for (; m < k; ++m) {
            const Py_UCS4 c = PyUnicode_READ(kind, data, hi - k + m);
            if (m < 4 ? c != (Py_UCS4)prefix[m] : !is_hex_digit(c)) {
                break;
            }
        }
        if (m == k) {
            return k;
        }
    }
    return 0;
}

static int is_joined_code(unsigned char lead, unsigned char trail) {
    /* 8862, 8864, 88A3, 88A5: Ê or ê with a macron or a caron */
    return lead == 0x88 && (trail == 0x62 || trail == 0x64 || trail == 0xA3 || trail == 0xA5);
}

/* Converts s[pos, hi) as a whole (flushed at its end) onto the output. */
static int encode_range(encode_job *j, Py_ssize_t pos, Py_ssize_t hi, Py_ssize_t *stop, int *err,
                        size_t *lacking) {
    if (j->dirty) {
        pool_give(j->pool, j->cd, 1);
        j->dirty = 0;
        if ((j->cd = pool_take(j->pool, j->c->module_dir)) == NULL) {
            return -1;
        }
    }
    if (str_input_range(j->s, pos, hi, j->form, &j->in) < 0 ||
        byte_writer_reserve(&j->out, (size_t)(hi - pos) * 2 + 16) < 0) {
        return -1;
    }
    char *inp = (char *)j->in.bytes;
    size_t left = j->in.len;
    *err = 0;
    *lacking = 0;
    for (;;) {
        const int flushing = left == 0;
        if (flushing && !j->holds) {
            break;
        }
        char *outp = (char *)j->out.buf + j->out.len;
        size_t room = j->out.cap - j->out.len;
        int e;
        const size_t r = flushing ? call_module(j->cd, NULL, NULL, &outp, &room, 0, &e)
                                  : call_module(j->cd, &inp, &left, &outp, &room, j->in.len, &e);
        j->out.len = (size_t)((unsigned char *)outp - j->out.buf);
        if (r != (size_t)-1) {
            *lacking += r;
            if (flushing) {
                break;
            }
        } else if (e == E2BIG) {
            if (byte_writer_reserve(&j->out, j->out.cap / 2 + 64) < 0) {
                return -1;
            }
        } else if (e == EILSEQ || e == EINVAL) {
            *err = EILSEQ;
            j->dirty = 1;
            break;
        } else {
            return fail_module_call(e);
        }
    }
    *stop = pos + str_input_chars(&j->in, j->form, j->in.len - left);
    return 0;
}

/* Walks the output `out` of the conversion of [*i, stop), from *p, to the
   next character the encoding lacks: 1 with *i and *p at it, else 0. */
static int find_lacking(const encode_job *j, const unsigned char *out, size_t len, Py_ssize_t stop,
                        Py_ssize_t *i, size_t *p) {
    const int restores = j->errors.kind == H_HEX;
    while (*i < stop && *p < len) {
        if (restores && escape_at(j, *i, stop)) {
            *i += 6;
            *p += 1;
            continue;
        }
        const unsigned char b = out[*p];
        if (b >= 0x81 && b <= 0xFE) {
            *i += j->c->composes && *p + 1 < len && is_joined_code(b, out[*p + 1]) ? 2 : 1;
            *p += 2;
            continue;
        }
        if (b == '?' && PyUnicode_READ(j->kind, j->data, *i) != '?') {
            return 1;
        }
        *i += 1;
        *p += 1;
    }
    return 0;
}

static PyObject *encode_strict(codec *c, PyObject *s);

/* The replacement of a handler onto the output: ASCII as it is, other text
   encoded strictly, bytes as they are. */
static int write_replacement(encode_job *j, PyObject *replacement) {
    if (PyBytes_Check(replacement)) {
        return byte_writer_append(&j->out, PyBytes_AS_STRING(replacement),
                                  (size_t)PyBytes_GET_SIZE(replacement));
    }
    if (PyUnicode_IS_ASCII(replacement)) {
        return byte_writer_append(&j->out, PyUnicode_DATA(replacement),
                                  (size_t)PyUnicode_GET_LENGTH(replacement));
    }
    PyObject *bytes = encode_strict(j->c, replacement);
    if (bytes == NULL) {
        return -1;
    }
    const int r =
        byte_writer_append(&j->out, PyBytes_AS_STRING(bytes), (size_t)PyBytes_GET_SIZE(bytes));
    Py_DECREF(bytes);
    return r;
}

/* icv-hex: the escapes of the character's UTF-16BE bytes, IL-- for a
   surrogate, NI-- for a character the encoding lacks. */
static int write_hex(encode_job *j, Py_UCS4 c) {
    unsigned char units[4];
    size_t n = 2;
    if (c > 0xFFFF) {
        const Py_UCS4 high = 0xD800 + ((c - 0x10000) >> 10), low = 0xDC00 + (c & 0x3FF);
        units[0] = (unsigned char)(high >> 8);
        units[1] = (unsigned char)high;
        units[2] = (unsigned char)(low >> 8);
        units[3] = (unsigned char)low;
        n = 4;
    } else {
        units[0] = (unsigned char)(c >> 8);
        units[1] = (unsigned char)c;
    }
    char text[24];
    const int illegal = c >= 0xD800 && c <= 0xDFFF;
    const size_t len = hex_escapes(text, illegal ? "IL--" : "NI--", units, n);
    return byte_writer_append(&j->out, text, len);
}

/* Deals with the error at `bad`: writes what replaces it and returns where
   to go on, or -1 with an exception set. */
static Py_ssize_t encode_error(encode_job *j, Py_ssize_t bad) {
    const Py_UCS4 c = PyUnicode_READ(j->kind, j->data, bad);
    const int illegal = c >= 0xD800 && c <= 0xDFFF;
    switch (j->errors.kind) {
    case H_HEX:
        return write_hex(j, c) < 0 ? -1 : bad + 1;
    case H_IGNORE:
        return bad + 1;
    case H_REPLACE:
    case H_TRANSLIT:
        return byte_writer_append(&j->out, "?", 1) < 0 ? -1 : bad + 1;
    default:
        break;
    }
    if (encode_error_at(&j->errors, j->s, bad, bad + 1,
                        illegal ? "illegal input" : "character the encoding lacks") < 0) {
        return -1;
    }
    PyObject *replacement;
    Py_ssize_t next;
    if (call_handler(&j->errors, 1, j->end, &replacement, &next) < 0) {
        return -1;
    }
    const int r = write_replacement(j, replacement);
    Py_DECREF(replacement);
    return r < 0 ? -1 : next;
}

/* The end of the next window from pos: not where its last characters could
   join the next. */
static Py_ssize_t window_end(const encode_job *j, Py_ssize_t pos, Py_ssize_t window) {
    if (j->end - pos <= window) {
        return j->end;
    }
    const Py_ssize_t hi = pos + window;
    const Py_ssize_t held = held_tail(j->s, pos, hi, j->c->composes, j->errors.kind == H_HEX);
    return hi - held > pos ? hi - held : hi;
}

/* The output of a window with errors, set aside to be copied back around
   the replacements. */
static int set_aside(encode_job *j, size_t mark) {
    const size_t len = j->out.len - mark;
    if (grow_bytes(&j->aside, &j->aside_cap, len) != 0) {
        return -1;
    }
    memcpy(j->aside, j->out.buf + mark, len);
    j->aside_len = len;
    j->out.len = mark;
    return 0;
}

/* The errors of the window [pos, hi) that stopped at `stop` (err) or holds
   characters the encoding lacks. Its output goes back piece by piece with
   each error's replacement between; returns where to go on, and sets
   *jumped when a handler sent the conversion elsewhere. */
static Py_ssize_t window_errors(encode_job *j, Py_ssize_t pos, Py_ssize_t hi, Py_ssize_t stop,
                                int err, size_t mark, int *jumped) {
    const Py_ssize_t end = err ? stop : hi;
    if (j->errors.kind == H_STRICT) {
        /* Only the first error matters: it is raised. */
        Py_ssize_t i = pos;
        size_t p = mark;
        find_lacking(j, j->out.buf, j->out.len, end, &i, &p);
        encode_error(j, i < end ? i : stop);
        return -1;
    }
    if (set_aside(j, mark) < 0) {
        return -1;
    }
    Py_ssize_t i = pos;
    size_t p = 0, copied = 0;
    *jumped = 0;
    while (find_lacking(j, j->aside, j->aside_len, end, &i, &p)) {
        if (byte_writer_append(&j->out, j->aside + copied, p - copied) < 0) {
            return -1;
        }
        const Py_ssize_t next = encode_error(j, i);
        if (next < 0) {
            return -1;
        }
        if (next != i + 1) {
            *jumped = 1;
            return next;
        }
        i = next;
        copied = ++p;
    }
    if (byte_writer_append(&j->out, j->aside + copied, j->aside_len - copied) < 0) {
        return -1;
    }
    if (!err) {
        return hi;
    }
    const Py_ssize_t next = encode_error(j, stop);
    *jumped = next != stop + 1;
    return next;
}

static int encode_all(encode_job *j) {
    Py_ssize_t pos = 0;
    Py_ssize_t window = j->end;
    while (pos < j->end) {
        const Py_ssize_t hi = window_end(j, pos, window);
        const size_t mark = j->out.len;
        Py_ssize_t stop;
        int err;
        size_t lacking;
        if (encode_range(j, pos, hi, &stop, &err, &lacking) < 0) {
            return -1;
        }
        if (err == 0 && (lacking == 0 || module_handles(j->errors.kind))) {
            pos = hi;
        } else {
            /* A call that ends in an error reports no count: look anyway. */
            int jumped;
            if ((pos = window_errors(j, pos, hi, stop, err, mark, &jumped)) < 0) {
                return -1;
            }
            if (jumped) {
                /* A handler's own position: go on from it in small windows
                   first, so that one that keeps moving costs little. */
                j->dirty = 1;
                window = FIRST_WINDOW;
                continue;
            }
        }
        window = window < j->end / 2 ? window * 2 : j->end;
    }
    return 0;
}

/* (result, n), as the codec functions return: Py_BuildValue costs more. */
static Py_ALWAYS_INLINE inline PyObject *pair_of(PyObject *result, Py_ssize_t n) {
    if (result == NULL) {
        return NULL;
    }
    PyObject *count = PyLong_FromSsize_t(n);
    PyObject *pair = count == NULL ? NULL : PyTuple_New(2);
    if (pair == NULL) {
        Py_DECREF(result);
        Py_XDECREF(count);
        return NULL;
    }
    PyTuple_SET_ITEM(pair, 0, result);
    PyTuple_SET_ITEM(pair, 1, count);
    return pair;
}

static int str_kind_index(int kind) {
    return kind == PyUnicode_1BYTE_KIND ? 0 : kind == PyUnicode_2BYTE_KIND ? 1 : 2;
}

/* ---- Short input ---------------------------------------------------------- */

/* A short text or input converts in one module call into a buffer on the
   stack, and its result is made once from there: no job, writer or flush.
   Anything else it meets (an error, a character the encoding lacks under
   a handler the module cannot apply, a result that does not fit) sends the
   call to the general path, which starts again from the beginning. */
enum { SHORT_OUT_BYTES = 2048, SHORT_IN_BYTES = 512 };

/* 1 with *result (NULL with an exception set) when the short path encoded
   all of s, 0 when the general path must. */
static Py_ALWAYS_INLINE inline int encode_short(codec *c, PyObject *s, Py_ssize_t n, enum handler h,
                                                PyObject **result) {
    const int kind = PyUnicode_KIND(s);
    const enum form form = c->encode_form[str_kind_index(kind)];
    if (h == H_HEX || (size_t)n * 2 + 16 > SHORT_OUT_BYTES || !form_is_native(kind, form)) {
        return 0; /* escapes span calls; a long text; a copy to make */
    }
    conv_pool *pool = &c->encoders[form][h];
    const pool_entry *e = pool_top(pool, c->module_dir);
    if (e == NULL) {
        *result = NULL;
        return 1;
    }
    char buf[SHORT_OUT_BYTES];
    char *in = PyUnicode_DATA(s), *out = buf;
    size_t left = (size_t)n * (size_t)kind, room = sizeof buf;
    size_t lacking = e->call(e->handle, &in, &left, &out, &room);
    /* Only a Hong Kong letter at the end can wait in the module for a mark. */
    if (lacking != (size_t)-1 && c->composes && n > 0 &&
        is_hong_kong_letter(PyUnicode_READ(kind, PyUnicode_DATA(s), n - 1))) {
        const size_t held = e->call(e->handle, NULL, NULL, &out, &room);
        lacking = held == (size_t)-1 ? held : lacking + held;
    }
    const int done = lacking != (size_t)-1 && (lacking == 0 || module_handles(h));
    if (!done) {
        pool_drop_top(pool); /* one that stopped early may hold a character */
        return 0;
    }
    *result = PyBytes_FromStringAndSize(buf, out - buf);
    return 1;
}

/* The text of a short input in the module's own form (UCS-2LE or UCS-4LE),
   or 0 for the general path, as encode_short. */
static int decode_short(codec *c, const unsigned char *data, Py_ssize_t n, enum handler h,
                        PyObject **result) {
    const enum form form = c->decode_form;
    if (n > SHORT_IN_BYTES || (form != FORM_UCS2LE && form != FORM_UCS4LE)) {
        return 0;
    }
    conv_pool *pool = &c->decoders[form][h == H_IGNORE];
    const pool_entry *e = pool_top(pool, c->module_dir);
    if (e == NULL) {
        *result = NULL;
        return 1;
    }
    unsigned char buf[SHORT_OUT_BYTES]; /* a byte gives at most one character */
    char *in = (char *)data, *out = (char *)buf;
    size_t left = (size_t)n, room = sizeof buf;
    const int done = e->call(e->handle, &in, &left, &out, &room) != (size_t)-1;
    if (!done) {
        e->call(e->handle, NULL, NULL, NULL, NULL); /* a reset drops a cut character */
    }
    if (done) {
        const size_t unit = form_unit(form);
        *result = str_of_units(buf, (int)unit, (Py_ssize_t)((size_t)(out - (char *)buf) / unit));
    }
    return done;
}

/* ---- Encoding, the general path -------------------------------------------- */

/* The bytes of s[0, end); NULL with an exception set. */
static PyObject *encode_text(codec *c, PyObject *s, Py_ssize_t end, PyObject *errors) {
    encode_job j;
    j.c = c;
    j.dirty = 0;
    j.in.buffer = NULL;
    j.in.buffer_cap = 0;
    j.aside = NULL;
    j.aside_cap = 0;
    j.s = s;
    j.kind = PyUnicode_KIND(s);
    j.data = PyUnicode_DATA(s);
    j.end = end;
    j.form = c->encode_form[str_kind_index(j.kind)];
    if (j.form == FORM_COUNT) {
        PyErr_Format(PyExc_LookupError, "no module converts to %s", c->encoding);
        return NULL;
    }
    error_state_init(&j.errors, errors, c->codec_name);
    j.holds = c->composes || j.errors.kind == H_HEX;
    j.pool = &c->encoders[j.form][j.errors.kind];
    if ((j.cd = pool_take(j.pool, c->module_dir)) == NULL) {
        return NULL;
    }
    byte_writer_open(&j.out, (size_t)end * 2 + 16);
    PyObject *result = NULL;
    if (encode_all(&j) == 0) {
        result = byte_writer_finish(&j.out);
    } else {
        byte_writer_discard(&j.out);
    }
    if (j.cd != NULL) {
        pool_give(j.pool, j.cd, j.dirty);
    }
    if (j.in.buffer != NULL || j.aside != NULL) {
        PyMem_Free(j.in.buffer);
        PyMem_Free(j.aside);
    }
    error_state_clear(&j.errors);
    return result;
}

static PyObject *encode_strict(codec *c, PyObject *s) {
    return encode_text(c, s, PyUnicode_GET_LENGTH(s), NULL);
}

static Py_ALWAYS_INLINE inline int parse_errors(PyObject *const *args, Py_ssize_t nargs,
                                                Py_ssize_t at, PyObject **errors) {
    *errors = nargs > at ? args[at] : NULL;
    if (*errors != NULL && *errors != Py_None && !PyUnicode_Check(*errors)) {
        PyErr_Format(PyExc_TypeError, "errors must be str or None, not %.100s",
                     Py_TYPE(*errors)->tp_name);
        return -1;
    }
    return 0;
}

static Py_ALWAYS_INLINE inline int parse_str(PyObject *const *args, Py_ssize_t nargs,
                                             Py_ssize_t most, const char *name) {
    if (nargs < 1 || nargs > most) {
        PyErr_Format(PyExc_TypeError, "%s() takes from 1 to %zd arguments", name, most);
        return -1;
    }
    if (!PyUnicode_Check(args[0])) {
        PyErr_Format(PyExc_TypeError, "%s() argument 1 must be str, not %.100s", name,
                     Py_TYPE(args[0])->tp_name);
        return -1;
    }
    return 0;
}

/* encode(s, errors=None) -> (bytes, len(s)) */
static PyObject *codec_encode(codec *self, PyObject *const *args, Py_ssize_t nargs) {
    PyObject *errors;
    if (parse_str(args, nargs, 2, "encode") < 0 || parse_errors(args, nargs, 1, &errors) < 0) {
        return NULL;
    }
    const Py_ssize_t n = PyUnicode_GET_LENGTH(args[0]);
    PyObject *bytes;
    if (!encode_short(self, args[0], n, handler_kind(errors), &bytes)) {
        bytes = encode_text(self, args[0], n, errors);
    }
    return pair_of(bytes, n);
}

/* encode_piece(s, errors, final) -> (bytes, held): without final, the
   characters at the end that could join the next piece are held back. */
static PyObject *codec_encode_piece(codec *self, PyObject *const *args, Py_ssize_t nargs) {
    PyObject *errors;
    if (parse_str(args, nargs, 3, "encode_piece") < 0 ||
        parse_errors(args, nargs, 1, &errors) < 0) {
        return NULL;
    }
    const int final = nargs > 2 ? PyObject_IsTrue(args[2]) : 0;
    if (final < 0) {
        return NULL;
    }
    const Py_ssize_t n = PyUnicode_GET_LENGTH(args[0]);
    const Py_ssize_t held =
        final ? 0
              : held_tail(args[0], 0, n, self->composes,
                          errors != NULL && errors != Py_None && handler_of(errors) == H_HEX);
    return pair_of(encode_text(self, args[0], n - held, errors), held);
}

/* ---- Decoding ------------------------------------------------------------- */

typedef struct {
    codec *c;
    PyObject *data_obj; /* the argument */
    PyObject *bytes;    /* the input as bytes, for the errors' object */
    const unsigned char *data;
    Py_ssize_t n;
    int final;
    conv_pool *pool;
    icv_t cd;
    str_writer out;
    unsigned char *stage; /* the module's output when it is not the writer's form */
    size_t stage_cap;
    error_state errors;
} decode_job;

enum { STAGE_BYTES = 64 * 1024 };

/* UTF-8 the module wrote (whole characters) as code points. */
static size_t utf8_to_ucs4(const unsigned char *in, size_t len, Py_UCS4 *out) {
    size_t n = 0;
    for (size_t k = 0; k < len; ++n) {
        const unsigned char b = in[k];
        const int more = b < 0x80 ? 0 : b < 0xE0 ? 1 : b < 0xF0 ? 2 : 3;
        Py_UCS4 c = more == 0 ? b : more == 1 ? b & 0x1F : more == 2 ? b & 0x0F : b & 0x07;
        for (int m = 1; m <= more && k + (size_t)m < len; ++m) {
            c = c << 6 | (in[k + (size_t)m] & 0x3F);
        }
        out[n] = c;
        k += (size_t)more + 1;
    }
    return n;
}

/* Appends what the module wrote into the stage. */
static int append_stage(decode_job *j, size_t len) {
    switch (j->c->decode_form) {
    case FORM_UCS4LE:
        return str_writer_append_units(&j->out, j->stage, 4, (Py_ssize_t)(len / 4));
    case FORM_UCS2BE:
        for (size_t k = 0; k + 1 < len; k += 2) {
            const unsigned char first = j->stage[k];
            j->stage[k] = j->stage[k + 1];
            j->stage[k + 1] = first;
        }
        return str_writer_append_units(&j->out, j->stage, 2, (Py_ssize_t)(len / 2));
    case FORM_UTF8: {
        Py_UCS4 *units = PyMem_Malloc(len * sizeof(Py_UCS4) + 4);
        if (units == NULL) {
            PyErr_NoMemory();
            return -1;
        }
        const int r = str_writer_append_units(&j->out, units, 4,
                                              (Py_ssize_t)utf8_to_ucs4(j->stage, len, units));
        PyMem_Free(units);
        return r;
    }
    default:
        return str_writer_append_units(&j->out, j->stage, 2, (Py_ssize_t)(len / 2));
    }
}

/* Whether the module writes straight into the result. */
static int writes_in_place(const decode_job *j) {
    return (j->c->decode_form == FORM_UCS2LE && j->out.kind == PyUnicode_2BYTE_KIND) ||
           (j->c->decode_form == FORM_UCS4LE && j->out.kind == PyUnicode_4BYTE_KIND);
}

/* Decodes from pos as far as the module goes: *stop and *err (0, EILSEQ,
   EINVAL) say where and why it stopped. */
static int decode_run(decode_job *j, Py_ssize_t pos, Py_ssize_t *stop, int *err) {
    char *inp = (char *)j->data + pos;
    size_t left = (size_t)(j->n - pos);
    const size_t len = left;
    *err = 0;
    while (left > 0) {
        char *outp, *start;
        size_t room;
        const int in_place = writes_in_place(j);
        if (in_place) {
            /* A byte gives at most one character. */
            if (str_writer_reserve(&j->out, (Py_ssize_t)left + 16) < 0) {
                return -1;
            }
            start = outp = str_writer_end(&j->out);
            room = (size_t)(j->out.cap - j->out.len) * (size_t)j->out.kind;
        } else {
            start = outp = (char *)j->stage;
            room = j->stage_cap;
        }
        int e;
        const size_t r = call_module(j->cd, &inp, &left, &outp, &room, len, &e);
        const size_t wrote = (size_t)(outp - start);
        if (in_place) {
            j->out.len += (Py_ssize_t)(wrote / (size_t)j->out.kind);
        } else if (append_stage(j, wrote) < 0) {
            return -1;
        }
        if (r == (size_t)-1 && e != E2BIG) {
            if (e != EILSEQ && e != EINVAL) {
                return fail_module_call(e);
            }
            *err = e;
            break;
        }
    }
    *stop = j->n - (Py_ssize_t)left;
    return 0;
}

static Py_ssize_t illegal_end(const decode_job *j, Py_ssize_t at) {
    if (j->c->lead[j->data[at]] && at + 1 < j->n && j->c->trail[j->data[at + 1]]) {
        return at + 2;
    }
    return at + 1;
}

static PyObject *input_bytes(decode_job *j) {
    if (j->bytes == NULL) {
        j->bytes = PyBytes_CheckExact(j->data_obj)
                       ? Py_NewRef(j->data_obj)
                       : PyBytes_FromStringAndSize((const char *)j->data, j->n);
    }
    return j->bytes;
}

/* Deals with the error over [start, end): appends what replaces it and
   returns where to go on, or -1 with an exception set. */
static Py_ssize_t decode_error(decode_job *j, Py_ssize_t start, Py_ssize_t end,
                               const char *reason) {
    switch (j->errors.kind) {
    case H_IGNORE:
        return end;
    case H_REPLACE:
    case H_TRANSLIT: {
        const Py_UCS2 replacement = 0xFFFD;
        return str_writer_append_units(&j->out, &replacement, 2, 1) < 0 ? -1 : end;
    }
    case H_HEX: {
        char text[12];
        const size_t len = hex_escapes(text, "IL--", j->data + start, (size_t)(end - start));
        return str_writer_append_ascii(&j->out, text, len) < 0 ? -1 : end;
    }
    default:
        break;
    }
    PyObject *object = input_bytes(j);
    if (object == NULL || decode_error_at(&j->errors, object, start, end, reason) < 0) {
        return -1;
    }
    PyObject *replacement;
    Py_ssize_t next;
    if (call_handler(&j->errors, 0, j->n, &replacement, &next) < 0) {
        return -1;
    }
    const int r = str_writer_append_str(&j->out, replacement);
    Py_DECREF(replacement);
    return r < 0 ? -1 : next;
}

/* Decodes all the input; returns the bytes consumed (less than n only
   without final, when a character is cut at the end), -1 on failure. */
static Py_ssize_t decode_all(decode_job *j) {
    Py_ssize_t pos = 0;
    while (pos < j->n) {
        Py_ssize_t stop;
        int err;
        if (decode_run(j, pos, &stop, &err) < 0) {
            return -1;
        }
        if (err == 0 || (err == EINVAL && !j->final)) {
            return stop;
        }
        /* At the true end of the input a cut character is an illegal unit. */
        const Py_ssize_t end = err == EINVAL ? j->n : illegal_end(j, stop);
        pos = decode_error(j, stop, end,
                           err == EINVAL ? "incomplete multibyte sequence"
                                         : "illegal multibyte sequence");
        if (pos < 0) {
            return -1;
        }
        icv_iconv(j->cd, NULL, NULL, NULL, NULL);
    }
    return j->n;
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

/* ASCII is the same characters in every encoding of the family. */
static PyObject *ascii_str(const unsigned char *data, Py_ssize_t n) {
    PyObject *s = PyUnicode_New(n, 0x7F);
    if (s != NULL) {
        memcpy(PyUnicode_DATA(s), data, (size_t)n);
    }
    return s;
}

static PyObject *decode_bytes(codec *c, PyObject *data_obj, const Py_buffer *view, PyObject *errors,
                              int final) {
    decode_job j;
    j.c = c;
    j.bytes = NULL;
    j.data_obj = data_obj;
    j.data = view->buf;
    j.n = view->len;
    j.final = final;
    if (all_ascii(j.data, (size_t)j.n)) {
        return pair_of(ascii_str(j.data, j.n), j.n);
    }
    PyObject *text;
    if (decode_short(c, j.data, j.n, handler_kind(errors), &text)) {
        return pair_of(text, j.n);
    }
    if (c->decode_form == FORM_COUNT) {
        PyErr_Format(PyExc_LookupError, "no module converts from %s", c->encoding);
        return NULL;
    }
    error_state_init(&j.errors, errors, c->codec_name);
    j.pool = &c->decoders[c->decode_form][j.errors.kind == H_IGNORE];
    unsigned char local_stage[1024];
    j.stage = local_stage;
    j.stage_cap = sizeof local_stage;
    if (c->decode_form != FORM_UCS2LE && (size_t)j.n * 4 > sizeof local_stage) {
        j.stage_cap = STAGE_BYTES;
        if ((j.stage = PyMem_Malloc(j.stage_cap)) == NULL) {
            return PyErr_NoMemory();
        }
    }
    PyObject *result = NULL;
    if ((j.cd = pool_take(j.pool, c->module_dir)) != NULL) {
        if (str_writer_open(&j.out, j.n + 16) == 0) {
            const Py_ssize_t consumed = decode_all(&j);
            if (consumed >= 0) {
                result = pair_of(str_writer_finish(&j.out), consumed);
            }
            str_writer_discard(&j.out);
        }
        pool_give(j.pool, j.cd, 0);
    }
    if (j.stage != local_stage) {
        PyMem_Free(j.stage);
    }
    Py_XDECREF(j.bytes);
    error_state_clear(&j.errors);
    return result;
}

/* decode(data, errors=None, final=True) -> (str, bytes consumed) */
static PyObject *codec_decode(codec *self, PyObject *const *args, Py_ssize_t nargs) {
    if (nargs < 1 || nargs > 3) {
        PyErr_SetString(PyExc_TypeError, "decode() takes from 1 to 3 arguments");
        return NULL;
    }
    PyObject *errors;
    if (parse_errors(args, nargs, 1, &errors) < 0) {
        return NULL;
    }
    const int final = nargs > 2 ? PyObject_IsTrue(args[2]) : 1;
    if (final < 0) {
        return NULL;
    }
    if (PyUnicode_Check(args[0])) {
        PyErr_SetString(PyExc_TypeError, "a bytes-like object is required, not 'str'");
        return NULL;
    }
    Py_buffer view;
    if (PyObject_GetBuffer(args[0], &view, PyBUF_SIMPLE) < 0) {
        return NULL;
    }
    PyObject *result = decode_bytes(self, args[0], &view, errors, final);
    PyBuffer_Release(&view);
    return result;
}

/* ---- The type ------------------------------------------------------------- */

static int copy_name(char *to, size_t size, PyObject *name) {
    const char *text = PyUnicode_AsUTF8(name);
    if (text == NULL) {
        return -1;
    }
    if (strlen(text) >= size) {
        PyErr_Format(PyExc_ValueError, "name too long: %s", text);
        return -1;
    }
    strcpy(to, text);
    return 0;
}

static int copy_table(unsigned char *to, PyObject *from) {
    if (!PyBytes_Check(from) || PyBytes_GET_SIZE(from) != 256) {
        PyErr_SetString(PyExc_ValueError, "a byte table has 256 entries");
        return -1;
    }
    memcpy(to, PyBytes_AS_STRING(from), 256);
    return 0;
}

static enum form form_argument(PyObject *name) {
    const char *text = name == Py_None ? NULL : PyUnicode_AsUTF8(name);
    return text == NULL ? FORM_COUNT : form_of(text);
}

static void close_pools(codec *self) {
    for (int f = 0; f < FORM_COUNT; ++f) {
        for (int h = 0; h < H_COUNT; ++h) {
            pool_close(&self->encoders[f][h]);
        }
        pool_close(&self->decoders[f][0]);
        pool_close(&self->decoders[f][1]);
    }
}

static void init_pools(codec *self) {
    for (int f = 0; f < FORM_COUNT; ++f) {
        for (int h = 0; h < H_COUNT; ++h) {
            pool_init(&self->encoders[f][h], self->encoding, form_name((enum form)f),
                      encode_flags((enum handler)h));
        }
        pool_init(&self->decoders[f][0], form_name((enum form)f), self->encoding, 0);
        pool_init(&self->decoders[f][1], form_name((enum form)f), self->encoding,
                  CONV_ILLEGAL_DISCARD);
    }
}

/* Codec(codec_name, encoding, encode_forms, decode_form, module_dir, leads,
         trails, composes) */
static int codec_init(codec *self, PyObject *args, PyObject *kwds) {
    PyObject *codec_name, *encoding, *forms, *decode_form, *leads, *trails;
    const char *module_dir;
    int composes;
    if (kwds != NULL && PyDict_GET_SIZE(kwds) != 0) {
        PyErr_SetString(PyExc_TypeError, "Codec() takes no keyword arguments");
        return -1;
    }
    if (!PyArg_ParseTuple(args, "UUO!OsSSp", &codec_name, &encoding, &PyTuple_Type, &forms,
                          &decode_form, &module_dir, &leads, &trails, &composes)) {
        return -1;
    }
    if (PyTuple_GET_SIZE(forms) != STR_KINDS) {
        PyErr_SetString(PyExc_ValueError, "encode_forms names a form for each str width");
        return -1;
    }
    close_pools(self);
    if (copy_name(self->codec_name, sizeof self->codec_name, codec_name) < 0 ||
        copy_name(self->encoding, sizeof self->encoding, encoding) < 0 ||
        copy_table(self->lead, leads) < 0 || copy_table(self->trail, trails) < 0) {
        return -1;
    }
    for (int k = 0; k < STR_KINDS; ++k) {
        self->encode_form[k] = form_argument(PyTuple_GET_ITEM(forms, k));
    }
    self->decode_form = form_argument(decode_form);
    if (PyErr_Occurred()) {
        return -1;
    }
    PyMem_Free(self->module_dir);
    if ((self->module_dir = PyMem_Malloc(strlen(module_dir) + 1)) == NULL) {
        PyErr_NoMemory();
        return -1;
    }
    strcpy(self->module_dir, module_dir);
    self->composes = composes;
    init_pools(self);
    return 0;
}

static void codec_dealloc(codec *self) {
    close_pools(self);
    PyMem_Free(self->module_dir);
    Py_TYPE(self)->tp_free((PyObject *)self);
}

static PyObject *codec_repr(codec *self) {
    return PyUnicode_FromFormat("<icv._icv.Codec %s>", self->codec_name);
}

static PyMemberDef codec_members[] = {
    {"name", T_STRING_INPLACE, offsetof(codec, codec_name), READONLY, "The codec's name."},
    {NULL, 0, 0, 0, NULL},
};

static PyMethodDef codec_methods[] = {
    {"encode", (PyCFunction)(void (*)(void))codec_encode, METH_FASTCALL,
     "encode(s, errors=None) -> (bytes, len(s))\n\nThe bytes of s in the encoding."},
    {"encode_piece", (PyCFunction)(void (*)(void))codec_encode_piece, METH_FASTCALL,
     "encode_piece(s, errors, final) -> (bytes, held)\n\nAs encode; without final, the "
     "characters at the end that could join the next piece (a Hong Kong letter, the start of "
     "an escape under icv-hex) are not encoded, and held counts them."},
    {"decode", (PyCFunction)(void (*)(void))codec_decode, METH_FASTCALL,
     "decode(data, errors=None, final=True) -> (str, consumed)\n\nThe text of data; without "
     "final, a character cut at the end is left unconsumed."},
    {NULL, NULL, 0, NULL},
};

PyTypeObject codec_type = {
    PyVarObject_HEAD_INIT(NULL, 0).tp_name = "icv._icv.Codec",
    .tp_basicsize = sizeof(codec),
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = "Codec(codec_name, encoding, encode_forms, decode_form, module_dir, leads, trails, "
              "composes)\n\nThe conversions of one encoding with str, on the modules of "
              "module_dir: encode_forms names the module form for a str of 1, 2 and 4 bytes a "
              "character (None: no module), decode_form the form decoded into.",
    .tp_new = PyType_GenericNew,
    .tp_init = (initproc)codec_init,
    .tp_dealloc = (destructor)codec_dealloc,
    .tp_repr = (reprfunc)codec_repr,
    .tp_methods = codec_methods,
    .tp_members = codec_members,
};
