"""glibc's BIG5//TRANSLIT, queried one character at a time, for the coverage report
of tools/gen_translit_table.py.

glibc is a peer: its answers are compared with the plug-in's, never copied into
the table. The C.UTF-8 locale is set first, since iconv(3) takes its
transliteration rules from the locale's LC_CTYPE.
"""

from __future__ import annotations

import ctypes
import ctypes.util

LC_ALL = 6  # glibc's value
_ICONV_ERROR = ctypes.c_size_t(-1).value


class GlibcBig5:
    """glibc's iconv from UCS-4BE to BIG5, plain and with //TRANSLIT."""

    def __init__(self) -> None:
        name = ctypes.util.find_library("c")
        if name is None:
            raise OSError("no C library")
        libc = ctypes.CDLL(name, use_errno=True)
        libc.setlocale.restype = ctypes.c_char_p
        libc.setlocale.argtypes = [ctypes.c_int, ctypes.c_char_p]
        if libc.setlocale(LC_ALL, b"C.UTF-8") is None:
            raise OSError("no C.UTF-8 locale")
        libc.iconv_open.restype = ctypes.c_void_p
        libc.iconv_open.argtypes = [ctypes.c_char_p, ctypes.c_char_p]
        libc.iconv.restype = ctypes.c_size_t
        libc.iconv.argtypes = [ctypes.c_void_p] + [ctypes.c_void_p] * 4
        self._libc = libc
        self._plain = libc.iconv_open(b"BIG5", b"UCS-4BE")
        self._translit = libc.iconv_open(b"BIG5//TRANSLIT", b"UCS-4BE")
        if self._plain in (None, _ICONV_ERROR) or self._translit in (None, _ICONV_ERROR):
            raise OSError("glibc has no BIG5 converter")
        self._in = ctypes.create_string_buffer(4)
        self._out = ctypes.create_string_buffer(64)

    def _convert(self, cd: int, cp: int) -> bytes | None:
        self._in.raw = cp.to_bytes(4, "big")
        in_ptr = ctypes.c_void_p(ctypes.addressof(self._in))
        in_left = ctypes.c_size_t(4)
        out_ptr = ctypes.c_void_p(ctypes.addressof(self._out))
        out_left = ctypes.c_size_t(len(self._out))
        self._libc.iconv(cd, None, None, None, None)
        r = self._libc.iconv(cd, ctypes.byref(in_ptr), ctypes.byref(in_left),
                             ctypes.byref(out_ptr), ctypes.byref(out_left))
        if r == _ICONV_ERROR or in_left.value != 0:
            return None
        return self._out.raw[:len(self._out) - out_left.value]

    def converts(self, cp: int) -> bool:
        """glibc's BIG5 writes the character itself (its private-use rows)."""
        return self._convert(self._plain, cp) is not None

    def approximation(self, cp: int) -> str | None:
        """glibc's //TRANSLIT text for a character its BIG5 lacks, decoded, or
        None when it writes "?" (its answer for what it cannot approximate)."""
        got = self._convert(self._translit, cp)
        if got is None or got == b"?":
            return None
        return got.decode("big5", errors="replace")
