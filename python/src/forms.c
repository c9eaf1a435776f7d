/*
 * Maps a module name to a form and back, and lays out a range of a str's characters in that form
 * for a module to read. str_input_range points straight into the str when the form is its own
 * storage, and otherwise writes the characters one by one through put_char into a buffer that is
 * reused. str_input_chars goes the other way, turning a count of bytes read into a count of
 * characters.
 */
#include "forms.h"

#include <string.h>

/* Indexed by enum form, so the order here must follow the enum's. */
static const char *const names[FORM_COUNT] = {"ISO-8859-1", "UCS-2LE", "UCS-4LE", "UTF-8",
                                              "UCS-2BE"};

enum form form_of(const char *name) {
    for (int f = 0; f < FORM_COUNT; ++f) {
        if (strcmp(name, names[f]) == 0) {
            return (enum form)f;
        }
    }
    return FORM_COUNT;
}

const char *form_name(enum form f) {
    return names[f];
}

size_t form_unit(enum form f) {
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

static size_t put_utf8(unsigned char *out, Py_UCS4 c) {
    if (c < 0x80) {
        out[0] = (unsigned char)c;
        return 1;
    }
    /* Must come before the three-byte branch, which would make three bytes of a surrogate. */
    if (c >= 0xD800 && c <= 0xDFFF) {
        out[0] = 0xFF; /* never part of UTF-8: one illegal unit for one character */
        return 1;
    }
    if (c == 0xFEFF) {
        c = 0xFFFF;
    }
    if (c < 0x800) {
        out[0] = (unsigned char)(0xC0 | c >> 6);
        out[1] = (unsigned char)(0x80 | (c & 0x3F));
        return 2;
    }
    /* U+4E2D becomes E4 B8 AD. */
    if (c < 0x10000) {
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

static size_t put_char(unsigned char *out, enum form f, Py_UCS4 c) {
    switch (f) {
    case FORM_LATIN1:
        out[0] = (unsigned char)(c <= 0xFF ? c : '?'); /* a 1-byte str holds no more */
        return 1;
    case FORM_UCS2LE:
    case FORM_UCS2BE: {
        const Py_UCS4 unit = c <= 0xFFFF && !(f == FORM_UCS2BE && c == 0xFEFF) ? c : 0xFFFF;
        /* The comparison is the index: the low byte goes to out[1] for UCS-2BE and to out[0] for
           UCS-2LE. */
        out[f == FORM_UCS2BE] = (unsigned char)unit;
        out[f != FORM_UCS2BE] = (unsigned char)(unit >> 8);
        return 2;
    }
    case FORM_UCS4LE:
        for (int k = 0; k < 4; ++k) {
            out[k] = (unsigned char)(c >> (8 * k));
        }
        return 4;
    default:
        return put_utf8(out, c);
    }
}

int str_input_range(PyObject *s, Py_ssize_t start, Py_ssize_t end, enum form f, str_input *in) {
    const int kind = PyUnicode_KIND(s);
    const void *data = PyUnicode_DATA(s);
    /* Here in->bytes borrows the str's storage, so s must outlive the use of it. */
    if (form_is_native(kind, f)) {
        in->bytes = (const unsigned char *)data + (size_t)start * (size_t)kind;
        in->len = (size_t)(end - start) * (size_t)kind;
        return 0;
    }
    /* The worst case, as put_char checks no room; the extra byte keeps the request above zero for
       an empty range. */
    const size_t most = (size_t)(end - start) * (f == FORM_UTF8 ? 4 : form_unit(f)) + 1;
    if (grow_bytes(&in->buffer, &in->buffer_cap, most) != 0) {
        return -1;
    }
    size_t len = 0;
    for (Py_ssize_t i = start; i < end; ++i) {
        len += put_char(in->buffer + len, f, PyUnicode_READ(kind, data, i));
    }
    in->bytes = in->buffer;
    in->len = len;
    return 0;
}

Py_ssize_t str_input_chars(const str_input *in, enum form f, size_t bytes) {
    if (f != FORM_UTF8) {
        return (Py_ssize_t)(bytes / form_unit(f));
    }
    /* Counts the bytes that start a character, so E4 B8 AD 41 gives 2. A character cut short
       counts too, whereas the division above rounds down. */
    Py_ssize_t chars = 0;
    for (size_t k = 0; k < bytes; ++k) {
        chars += (in->bytes[k] & 0xC0) != 0x80;
    }
    return chars;
}
