/*
 * icv._icv: the codecs' conversions on libicv (icv/framework.h). The Codec
 * type (codec.c) does the work of the codecs in icv/__init__.py; convert()
 * gives a module's own output for bytes, as the tests compare with it.
 */
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <errno.h>

#include "codec.h"
#include "icv/framework.h"

static PyObject *default_module_dir(PyObject *self, PyObject *unused) {
    (void)self;
    (void)unused;
    /* Decoded as Python decodes file names, so bytes that are invalid in the file system encoding
       survive as surrogates and can be encoded back. */
    return PyUnicode_DecodeFSDefault(icv_default_module_dir());
}

static PyObject *str_kind(PyObject *self, PyObject *arg) {
    (void)self;
    if (!PyUnicode_Check(arg)) {
        PyErr_SetString(PyExc_TypeError, "a str is required");
        return NULL;
    }
    /* The kind constants are the widths themselves: "abc" gives 1, a str whose widest character is
       U+4E2D gives 2, and one with U+20000 gives 4. */
    return PyLong_FromLong(PyUnicode_KIND(arg));
}

/* Converts all of in (then flushes) on a conversion of its own, as far as it
   goes; out grows while the module reports E2BIG. */
static size_t convert_all(icv_t cd, const char *in, size_t len, PyObject **out, size_t *consumed,
                          int *err) {
    /* cap must equal the size convert() gave *out, since the room passed to the module is worked
       out from it. */
    size_t cap = len * 4 + 64, used = 0, count = 0;
    char *inp = (char *)in;
    size_t left = len;
    *err = 0;
    for (;;) {
        char *outp = PyBytes_AS_STRING(*out) + used;
        size_t room = cap - used;
        /* Once the input is used up, the next pass flushes what the conversion still holds. Empty
           input goes straight to the flush. */
        const int flushing = left == 0;
        const size_t r = flushing ? icv_iconv(cd, NULL, NULL, &outp, &room)
                                  : icv_iconv(cd, &inp, &left, &outp, &room);
        /* Saved at once, before another call can change errno. */
        const int e = errno;
        /* Taken before the result is looked at, so that output written ahead of an error or a full
           buffer is kept. */
        used = (size_t)(outp - PyBytes_AS_STRING(*out));
        if (r != (size_t)-1) {
            count += r;
            if (flushing) {
                break;
            }
            continue;
        }
        /* Any other error ends the loop without a flush; the output so far is still returned, with
           the errno and the count of bytes consumed. */
        if (e != E2BIG) {
            *err = e;
            break;
        }
        /* Ten bytes of input start with room for 104 bytes, then 208. The resize may move the
           object, which is why outp is computed afresh on each pass. */
        cap *= 2;
        if (_PyBytes_Resize(out, (Py_ssize_t)cap) < 0) {
            return (size_t)-1;
        }
    }
    *consumed = len - left;
    /* A failed resize frees the object and sets *out to NULL, so the caller has nothing left to
       release. The count covers only the calls that succeeded. */
    return _PyBytes_Resize(out, (Py_ssize_t)used) < 0 ? (size_t)-1 : count;
}

/* convert(tocode, fromcode, data, flags=0, module_dir=None)
       -> (bytes, consumed, errno, non_identical) */
static PyObject *convert(PyObject *self, PyObject *args) {
    (void)self;
    const char *tocode, *fromcode, *module_dir = NULL;
    Py_buffer view;
    int flags = 0;
    /* When parsing fails, view holds no buffer; from here on every path must reach
       PyBuffer_Release. */
    if (!PyArg_ParseTuple(args, "ssy*|iz", &tocode, &fromcode, &view, &flags, &module_dir)) {
        return NULL;
    }
    PyObject *result = NULL;
    icv_t cd = icv_open_attr(tocode, fromcode, flags, module_dir);
    if (cd == ICV_OPEN_FAILED) {
        PyErr_SetString(PyExc_LookupError, icv_open_error());
    } else {
        /* The same size as cap in convert_all; change both together. */
        PyObject *out = PyBytes_FromStringAndSize(NULL, view.len * 4 + 64);
        size_t consumed;
        int err;
        const size_t count =
            out == NULL ? (size_t)-1
                        : convert_all(cd, view.buf, (size_t)view.len, &out, &consumed, &err);
        if (count != (size_t)-1) {
            /* N hands over the references to out and to the count, so out must not be released on
               this path. consumed and err are read only here, where convert_all has set them. */
            result =
                Py_BuildValue("(NniN)", out, (Py_ssize_t)consumed, err, PyLong_FromSize_t(count));
        } else {
            Py_XDECREF(out);
        }
        icv_close(cd);
    }
    PyBuffer_Release(&view);
    return result;
}

static PyMethodDef module_methods[] = {
    {"default_module_dir", default_module_dir, METH_NOARGS,
     "default_module_dir() -> str\n\nThe module directory libicv uses when given none."},
    {"kind", str_kind, METH_O,
     "kind(s) -> int\n\nThe width in bytes of a str's storage: 1, 2 or 4."},
    {"convert", convert, METH_VARARGS,
     "convert(tocode, fromcode, data, flags=0, module_dir=None) -> (bytes, consumed, errno, "
     "non_identical)\n\nA module's own conversion of data, in one call and a flush."},
    {NULL, NULL, 0, NULL},
};

/* A size of -1 says that the module keeps global state and does not support sub-interpreters. */
static struct PyModuleDef icv_module = {
    PyModuleDef_HEAD_INIT,
    .m_name = "icv._icv",
    .m_doc = "The conversions of the icv codecs, on libicv and its modules.",
    .m_size = -1,
    .m_methods = module_methods,
};

/* Exports the values this build was compiled with, as errno numbers differ between platforms and
   Python code should compare by name. */
static int add_constants(PyObject *m) {
    static const struct {
        const char *name;
        int value;
    } constants[] = {
        {"EILSEQ", EILSEQ},
        {"EINVAL", EINVAL},
        {"CONV_ILLEGAL_SUBST", CONV_ILLEGAL_SUBST},
        {"CONV_ILLEGAL_DISCARD", CONV_ILLEGAL_DISCARD},
        {"CONV_ILLEGAL_REPLACE_HEX", CONV_ILLEGAL_REPLACE_HEX},
        {"CONV_ILLEGAL_RESTORE_HEX", CONV_ILLEGAL_RESTORE_HEX},
        {"CONV_NON_ID_DISCARD", CONV_NON_ID_DISCARD},
        {"CONV_NON_ID_REPLACE_HEX", CONV_NON_ID_REPLACE_HEX},
        {"CONV_NON_ID_TRANSLIT", CONV_NON_ID_TRANSLIT},
    };
    for (size_t k = 0; k < sizeof constants / sizeof constants[0]; ++k) {
        if (PyModule_AddIntConstant(m, constants[k].name, constants[k].value) < 0) {
            return -1;
        }
    }
    return 0;
}

PyMODINIT_FUNC PyInit__icv(void) {
    /* A static type must be made ready before use, as this fills in its inherited slots. */
    if (PyType_Ready(&codec_type) < 0) {
        return NULL;
    }
    PyObject *m = PyModule_Create(&icv_module);
    if (m == NULL) {
        return NULL;
    }
    /* PyModule_AddObject takes over a reference only when it succeeds, so the failure path drops
       this one itself, along with the module. */
    Py_INCREF(&codec_type);
    if (PyModule_AddObject(m, "Codec", (PyObject *)&codec_type) < 0) {
        Py_DECREF(&codec_type);
        Py_DECREF(m);
        return NULL;
    }
    if (add_constants(m) < 0) {
        Py_DECREF(m);
        return NULL;
    }
    return m;
}
