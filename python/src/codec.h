/* The Codec type: the conversions of one encoding of the BIG5 family with
   str, and Python's error handling around the modules' calls. */
#ifndef ICV_PY_CODEC_H
#define ICV_PY_CODEC_H

#define PY_SSIZE_T_CLEAN
#include <Python.h>

extern PyTypeObject codec_type;

#endif
