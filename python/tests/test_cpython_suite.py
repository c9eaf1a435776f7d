"""CPython's own tests of its CJK codecs (libpython3.11-testsuite's
multibytecodec_support.TestBase: decoding and encoding its sample texts,
error handling, handler callbacks, incremental codecs and streams), run
against the icv codecs. Where a variant reads bytes otherwise than Python's
codec of the same name, its cases are listed here with the reason."""

import unittest

try:
    from test import multibytecodec_support, test_codecencodings_hk, test_codecencodings_tw
except ImportError:  # no libpython3.11-testsuite
    multibytecodec_support = None

import icv  # noqa: F401  (registers the codecs)

if multibytecodec_support is None:
    raise unittest.SkipTest("CPython's test suite (libpython3.11-testsuite) is not installed")

Base = multibytecodec_support.TestBase


class Big5(Base, unittest.TestCase):
    encoding = "icv-big5"
    tstring = multibytecodec_support.load_teststring("big5")
    codectests = test_codecencodings_tw.Test_Big5.codectests


class CP950(Base, unittest.TestCase):
    encoding = "icv-cp950"
    tstring = multibytecodec_support.load_teststring("big5")
    # CP950 decodes the single bytes 0x80 (U+0080) and 0xFF (U+F8F8), which
    # Python's big5 cases use as illegal bytes: the same cases with a lead
    # byte before an ASCII byte, illegal in both.
    codectests = (
        (b"abc\xa4\x01\xa4\x01\xc1\xc4", "strict", None),
        (b"abc\xc8", "strict", None),
        (b"abc\xa4\x01\xc1\xc4", "replace", "abc\ufffd\x01\u8b10"),
        (b"abc\x80\xff\xc1\xc4\xc8", "replace", "abc\x80\uf8f8\u8b10\ufffd"),
        (b"abc\xa4\x01\xc1\xc4", "ignore", "abc\x01\u8b10"),
    )


class Big5HKSCS(Base, unittest.TestCase):
    encoding = "icv-big5-hkscs"
    tstring = multibytecodec_support.load_teststring("big5hkscs")
    codectests = test_codecencodings_hk.Test_Big5HKSCS.codectests


del Base

if __name__ == "__main__":
    unittest.main()
