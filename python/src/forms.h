/* The forms a str is read in and built from, as module names, and a str's
   characters in one of them. */
#ifndef ICV_PY_FORMS_H
#define ICV_PY_FORMS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stddef.h>

/* ISO-8859-1, UCS-2LE and UCS-4LE are a str's own storage on this
   little-endian machine; UTF-8 and UCS-2BE serve when an encoding has no
   modules on those. */
enum form { FORM_LATIN1, FORM_UCS2LE, FORM_UCS4LE, FORM_UTF8, FORM_UCS2BE, FORM_COUNT };

/* The form of a module name, or FORM_COUNT. */
enum form form_of(const char *name);
const char *form_name(enum form f);

/* Whether the form is a str's own storage at that kind. */
/* Makes *buf hold at least need bytes (its contents kept), growing *cap;
   -1 with MemoryError set when it cannot. */
static inline int grow_bytes(unsigned char **buf, size_t *cap, size_t need) {
    if (need > *cap) {
        unsigned char *grown = PyMem_Realloc(*buf, need);
        if (grown == NULL) {
            PyErr_NoMemory();
            return -1;
        }
        *buf = grown;
        *cap = need;
    }
    return 0;
}

static inline int form_is_native(int kind, enum form f) {
    return (kind == PyUnicode_1BYTE_KIND && f == FORM_LATIN1) ||
           (kind == PyUnicode_2BYTE_KIND && f == FORM_UCS2LE) ||
           (kind == PyUnicode_4BYTE_KIND && f == FORM_UCS4LE);
}

/* Bytes of one character in a form of fixed width (1 for UTF-8). */
size_t form_unit(enum form f);

/* The characters [start, end) of a str in a form: its own storage when the
   form is its kind, else a copy in `buffer` (kept by the caller across
   calls, freed with PyMem_Free). A character the form cannot carry becomes
   a unit the module cannot convert, so that it stops or counts exactly
   there: a lone surrogate is one illegal byte in UTF-8, a character beyond
   UCS-2 is U+FFFF, and U+FEFF, which the UTF-8 and UCS-2BE readers take for
   a byte-order mark, is U+FFFF too. */
typedef struct {
    const unsigned char *bytes;
    size_t len;
    unsigned char *buffer;
    size_t buffer_cap;
} str_input;

int str_input_range(PyObject *s, Py_ssize_t start, Py_ssize_t end, enum form f, str_input *in);

/* How many characters the first `bytes` bytes of the input hold. */
Py_ssize_t str_input_chars(const str_input *in, enum form f, size_t bytes);

#endif
