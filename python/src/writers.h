/* Where a conversion's result is built: the bytes of an encoding, the str of
   a decoding. Both write into the result object itself, so that nothing is
   copied at the end; a short result is built on the stack first. */
#ifndef ICV_PY_WRITERS_H
#define ICV_PY_WRITERS_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <stddef.h>

enum { BYTE_WRITER_LOCAL = 512 };

typedef struct {
    unsigned char *buf;
    size_t len;
    size_t cap;
    PyObject *obj; /* the bytes object buf lies in; NULL while buf is `local` */
    unsigned char local[BYTE_WRITER_LOCAL];
} byte_writer;

void byte_writer_open(byte_writer *w, size_t estimate);
/* Room for `more` bytes after len; -1 with MemoryError. */
int byte_writer_reserve(byte_writer *w, size_t more);
int byte_writer_append(byte_writer *w, const void *bytes, size_t n);
/* The bytes written (the writer is spent); NULL on failure. */
PyObject *byte_writer_finish(byte_writer *w);
void byte_writer_discard(byte_writer *w);

/* A str of two or four bytes a character, narrowed at the end to the width
   its characters need. */
enum { STR_WRITER_LOCAL = 1024 };

typedef struct {
    PyObject *obj; /* the str data lies in; NULL while it is `local` */
    void *data;
    int kind; /* 2 or 4 */
    Py_ssize_t len;
    Py_ssize_t cap;
    Py_UCS4 seen;       /* the characters [0, scanned) or-ed together */
    Py_ssize_t scanned; /* what was appended, up to the first write in place */
    unsigned char local[STR_WRITER_LOCAL];
} str_writer;

int str_writer_open(str_writer *w, Py_ssize_t cap);
/* Room for `chars` characters at len, in the writer's kind. */
int str_writer_reserve(str_writer *w, Py_ssize_t chars);
static inline void *str_writer_end(str_writer *w) {
    return (char *)w->data + (size_t)w->len * (size_t)w->kind;
}
/* Appends n code units of 2 or 4 bytes (UCS-2 or UCS-4), widening the writer
   for a character beyond the BMP. */
int str_writer_append_units(str_writer *w, const void *units, int unit_bytes, Py_ssize_t n);
int str_writer_append_str(str_writer *w, PyObject *s);
int str_writer_append_ascii(str_writer *w, const char *text, size_t n);
PyObject *str_writer_finish(str_writer *w);
/* A new str of n UCS-2 or UCS-4 units, as narrow as its characters allow. */
PyObject *str_of_units(const void *units, int unit_bytes, Py_ssize_t n);
void str_writer_discard(str_writer *w);

#endif
