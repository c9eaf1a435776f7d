/*
 * Sorts the errors argument of a codec call into a handler kind and carries out Python's error
 * protocol for it. An error_state serves one call on one input: after error_state_init,
 * encode_error_at or decode_error_at prepares the exception, and only then may raise_error or
 * call_handler use it. The exception and the looked-up callable stay in the state from one error
 * to the next, until error_state_clear_objects drops them.
 */
#include "handlers.h"

#include <string.h>

/* Compared as bytes, by length so that each comparison is of a known size:
   this runs on every call, and an errors argument is almost always one of
   these (pandas passes "strict" explicitly). */
enum handler handler_of(PyObject *errors) {
    /* An ASCII str stores one byte a character, which the memcmp calls below rely on; the length
       picked by the switch keeps them within the text. */
    if (!PyUnicode_IS_ASCII(errors)) {
        return H_OTHER;
    }
    const char *t = PyUnicode_DATA(errors);
    switch (PyUnicode_GET_LENGTH(errors)) {
    case 6:
        return memcmp(t, "strict", 6) == 0   ? H_STRICT
               : memcmp(t, "ignore", 6) == 0 ? H_IGNORE
                                             : H_OTHER;
    case 7:
        return memcmp(t, "replace", 7) == 0   ? H_REPLACE
               : memcmp(t, "icv-hex", 7) == 0 ? H_HEX
                                              : H_OTHER;
    case 12:
        return memcmp(t, "icv-translit", 12) == 0 ? H_TRANSLIT : H_OTHER;
    default:
        return H_OTHER;
    }
}

void error_state_init(error_state *e, PyObject *errors, const char *codec_name) {
    e->kind = handler_kind(errors);
    /* The NULL never reaches the lookup in call_handler, because handler_kind makes None strict
       and strict returns before it. */
    e->errors = errors == Py_None ? NULL : errors;
    e->callable = NULL;
    e->exc = NULL;
    e->reason = NULL;
    e->codec_name = codec_name;
}

void error_state_clear_objects(error_state *e) {
    Py_CLEAR(e->callable);
    Py_CLEAR(e->exc);
}

/* Moves the exception to the next error; its reason is set again only when
   it changes (a new str each time). */
static int move_error(error_state *e, int encoding, Py_ssize_t start, Py_ssize_t end,
                      const char *reason) {
    /* Compares pointers, not texts: an equal text at another address only costs setting the reason
       again. */
    const int same = reason == e->reason;
    e->reason = reason;
    if (encoding) {
        return PyUnicodeEncodeError_SetStart(e->exc, start) < 0 ||
                       PyUnicodeEncodeError_SetEnd(e->exc, end) < 0 ||
                       (!same && PyUnicodeEncodeError_SetReason(e->exc, reason) < 0)
                   ? -1
                   : 0;
    }
    return PyUnicodeDecodeError_SetStart(e->exc, start) < 0 ||
                   PyUnicodeDecodeError_SetEnd(e->exc, end) < 0 ||
                   (!same && PyUnicodeDecodeError_SetReason(e->exc, reason) < 0)
               ? -1
               : 0;
}

static int error_at(error_state *e, int encoding, PyObject *object, Py_ssize_t start,
                    Py_ssize_t end, const char *reason) {
    /* Only the positions and the reason move; the exception keeps the object and the codec name of
       the first error, so a state must not be shared between inputs. */
    if (e->exc != NULL) {
        return move_error(e, encoding, start, end, reason);
    }
    e->reason = reason;
    e->exc = PyObject_CallFunction(encoding ? PyExc_UnicodeEncodeError : PyExc_UnicodeDecodeError,
                                   "sOnns", e->codec_name, object, start, end, reason);
    return e->exc == NULL ? -1 : 0;
}

int encode_error_at(error_state *e, PyObject *s, Py_ssize_t start, Py_ssize_t end,
                    const char *reason) {
    return error_at(e, 1, s, start, end, reason);
}

int decode_error_at(error_state *e, PyObject *object, Py_ssize_t start, Py_ssize_t end,
                    const char *reason) {
    return error_at(e, 0, object, start, end, reason);
}

void raise_error(error_state *e) {
    /* PyErr_SetObject takes a reference of its own, so the state still owns exc and must still be
       cleared. */
    PyErr_SetObject((PyObject *)Py_TYPE(e->exc), e->exc);
}

/* Python's contract: a tuple of the replacement and an int. */
static int valid_result(PyObject *result, int encoding) {
    /* The order matters: the unchecked item access is valid only once the type and the size are
       known. */
    if (!PyTuple_Check(result) || PyTuple_GET_SIZE(result) != 2 ||
        !PyLong_Check(PyTuple_GET_ITEM(result, 1))) {
        return 0;
    }
    PyObject *replacement = PyTuple_GET_ITEM(result, 0);
    return PyUnicode_Check(replacement) || (encoding && PyBytes_Check(replacement));
}

int call_handler(error_state *e, int encoding, Py_ssize_t n, PyObject **replacement,
                 Py_ssize_t *next) {
    if (e->kind == H_STRICT) {
        raise_error(e);
        return -1;
    }
    /* Looked up by name once and kept for the later errors of the call. Kinds other than strict
       that get here, such as H_REPLACE, go through the registry as well. */
    if (e->callable == NULL) {
        const char *name = PyUnicode_AsUTF8(e->errors);
        if (name == NULL || (e->callable = PyCodec_LookupError(name)) == NULL) {
            return -1;
        }
    }
    PyObject *result = PyObject_CallOneArg(e->callable, e->exc);
    if (result == NULL) {
        return -1;
    }
    if (!valid_result(result, encoding)) {
        Py_DECREF(result);
        PyErr_SetString(PyExc_TypeError,
                        encoding ? "encoding error handler must return (str, int) tuple"
                                 : "decoding error handler must return (str, int) tuple");
        return -1;
    }
    /* A negative position counts from the end: with n = 10, -3 becomes 7, while -12 becomes -2 and
       is refused below. An int too large for Py_ssize_t gives -1 with an exception set, so it is
       not adjusted. */
    Py_ssize_t pos = PyLong_AsSsize_t(PyTuple_GET_ITEM(result, 1));
    if (pos < 0 && !PyErr_Occurred()) {
        pos += n;
    }
    /* A position equal to n is allowed and means the input is finished. PyErr_Clear drops a
       pending OverflowError so that the caller sees IndexError instead. */
    if (pos < 0 || pos > n) {
        PyErr_Clear();
        PyErr_Format(PyExc_IndexError, "position %zd from error handler out of bounds", pos);
        Py_DECREF(result);
        return -1;
    }
    *replacement = Py_NewRef(PyTuple_GET_ITEM(result, 0));
    *next = pos;
    /* The replacement already has a reference of its own and outlives the tuple. */
    Py_DECREF(result);
    return 0;
}

/* Reads exactly four characters of prefix and writes no terminating NUL; out needs 6 * n bytes.
   With the prefix "IL--", the byte 0xA4 gives "IL--A4". */
size_t hex_escapes(char *out, const char *prefix, const unsigned char *bytes, size_t n) {
    static const char digits[] = "0123456789ABCDEF";
    for (size_t k = 0; k < n; ++k) {
        memcpy(out + 6 * k, prefix, 4);
        out[6 * k + 4] = digits[bytes[k] >> 4];
        out[6 * k + 5] = digits[bytes[k] & 0xF];
    }
    return 6 * n;
}
