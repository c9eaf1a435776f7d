/* The error handlers of a codec call: Python's own names done in C, and any
   other handler looked up at the first error, called with Python's
   contract and its result checked as Python's codecs check it. */
#ifndef ICV_PY_HANDLERS_H
#define ICV_PY_HANDLERS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <string.h>

enum handler { H_STRICT, H_IGNORE, H_REPLACE, H_HEX, H_TRANSLIT, H_OTHER, H_COUNT };

/* The handler an errors argument (a str) names. */
enum handler handler_of(PyObject *errors);

/* The handler of a call's errors argument (NULL or None: strict). */
static inline enum handler handler_kind(PyObject *errors) {
    if (errors == NULL || errors == Py_None) {
        return H_STRICT;
    }
    /* "strict" spelled out (pandas passes it on every call) without a call. */
    if (PyUnicode_IS_COMPACT_ASCII(errors) && PyUnicode_GET_LENGTH(errors) == 6 &&
        memcmp(PyUnicode_DATA(errors), "strict", 6) == 0) {
        return H_STRICT;
    }
    return handler_of(errors);
}

/* One call's error state: the handler, looked up when first needed, and
   the exception object, made once and moved to each error. */
typedef struct {
    enum handler kind;
    PyObject *errors; /* the name, borrowed; NULL for strict */
    PyObject *callable;
    PyObject *exc;
    const char *reason; /* the exception's, one of a few constant texts */
    const char *codec_name;
} error_state;

void error_state_init(error_state *e, PyObject *errors, const char *codec_name);
void error_state_clear_objects(error_state *e);
static inline void error_state_clear(error_state *e) {
    if (e->callable != NULL || e->exc != NULL) {
        error_state_clear_objects(e);
    }
}

/* Sets the exception of an encoding error at [start, end) of s (exc made
   or moved); -1 on failure. */
int encode_error_at(error_state *e, PyObject *s, Py_ssize_t start, Py_ssize_t end,
                    const char *reason);
/* The same for decoding; `object` is the input as bytes. */
int decode_error_at(error_state *e, PyObject *object, Py_ssize_t start, Py_ssize_t end,
                    const char *reason);

/* Raises the prepared exception. */
void raise_error(error_state *e);

/* Calls the handler on the prepared exception (strict: raises it): the
   replacement (str, or for encoding also bytes, new references) and the
   position to go on from, checked against the input's length n. -1 with an
   exception set. */
int call_handler(error_state *e, int encoding, Py_ssize_t n, PyObject **replacement,
                 Py_ssize_t *next);

/* "IL--XX" or "NI--XX" for each byte, into out (6 bytes a byte). */
size_t hex_escapes(char *out, const char *prefix, const unsigned char *bytes, size_t n);

#endif
