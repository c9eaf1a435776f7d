"""The codecs of the package icv against the modules' own conversions.

The build runs these with PYTHONPATH at the build tree's package and
ICV_MODULE_DIR at its modules; ICVCONV names the build's icvconv and
ICV_SAMPLE the bundled UCS-2BE sample.
"""

import codecs
import io
import os
import random
import subprocess
import sys
import tempfile
import unittest

import icv
from icv import _icv

SAMPLE = os.environ.get("ICV_SAMPLE", "")
ICVCONV = os.environ.get("ICVCONV", "")


def cpython_big5_text():
    """CPython's big5 test text (libpython3.11-testsuite), as BIG5 and as str."""
    try:
        import test
    except ImportError:
        return None
    folder = os.path.join(os.path.dirname(test.__file__), "cjkencodings")
    try:
        with open(os.path.join(folder, "big5.txt"), "rb") as f:
            big5 = f.read()
        with open(os.path.join(folder, "big5-utf8.txt"), "rb") as f:
            text = f.read().decode("utf-8")
    except OSError:
        return None
    return big5, text


def sample_text():
    with open(SAMPLE, "rb") as f:
        return f.read().decode("utf-16-be")


def module_encode(text, encoding="BIG5"):
    """The bytes of UTF-8%<encoding> for text."""
    data = text.encode("utf-8")
    out, consumed, err, _ = _icv.convert(encoding, "UTF-8", data)
    assert err == 0 and consumed == len(data)
    return out


def module_decode(data, encoding="BIG5", flags=0):
    """The text of <encoding>%UTF-8 for data."""
    out, consumed, err, _ = _icv.convert("UTF-8", encoding, data, flags)
    assert err == 0 and consumed == len(data)
    return out.decode("utf-8")


def icvconv(data, from_code, to_code):
    return subprocess.run([ICVCONV, "-f", from_code, "-t", to_code], input=data,
                          stdout=subprocess.PIPE, check=True).stdout


class Texts(unittest.TestCase):
    """Whole texts: the codec, the modules and icvconv agree."""

    def texts(self):
        texts = [("sample", sample_text())]
        cpython = cpython_big5_text()
        if cpython is not None:
            texts.append(("cpython big5", cpython[1]))
        # Each storage width of str: one byte (ASCII and Latin-1), four bytes.
        texts.append(("ascii", "plain ASCII text\n" * 200))
        texts.append(("latin-1", "degrees \xb0 and \xb1 and \xa7\n" * 50))
        texts.append(("wide", sample_text() + "\u00b7" * 3))
        return texts

    def test_encode_and_decode_equal_the_modules(self):
        for name, text in self.texts():
            with self.subTest(name):
                big5 = text.encode("icv-big5")
                self.assertEqual(big5, module_encode(text))
                self.assertEqual(big5.decode("icv-big5"), text)
                self.assertEqual(module_decode(big5), text)

    def test_sample_equals_icvconv(self):
        with open(SAMPLE, "rb") as f:
            ucs2be = f.read()
        big5 = icvconv(ucs2be, "UCS-2BE", "BIG5")
        self.assertEqual(sample_text().encode("icv-big5"), big5)
        self.assertEqual(big5.decode("icv-big5").encode("utf-16-be"), ucs2be)

    def test_cpython_big5_text(self):
        cpython = cpython_big5_text()
        if cpython is None:
            self.skipTest("no CPython test texts (libpython3.11-testsuite)")
        big5, text = cpython
        self.assertEqual(text.encode("icv-big5"), big5)
        self.assertEqual(big5.decode("icv-big5"), text)
        self.assertEqual(text.encode("big5"), big5)  # Python's own agrees

    def test_four_byte_storage(self):
        # A str with a character beyond the BMP is stored four bytes wide.
        text = sample_text() + "\U0001F600"
        self.assertEqual(_icv.kind(text), 4)
        self.assertEqual(text.encode("icv-big5", "replace"), module_encode(sample_text()) + b"?")

    def test_names(self):
        self.assertIn("icv-big5", icv.codec_names())
        for name in ("icv-big5", "ICV_BIG5", "icv big5"):
            self.assertEqual(codecs.lookup(name).name, "icv-big5")
        # Python's own codec stays its own.
        self.assertEqual(codecs.lookup("big5").name, "big5")


class ModuleSets(unittest.TestCase):
    """The codecs follow the modules a directory has."""

    SCRIPT = """if 1:
        import icv, sys
        text = open(sys.argv[1], "rb").read().decode("utf-16-be")
        big5 = text.encode("icv-big5")
        assert big5.decode("icv-big5") == text
        try:
            ("a" + text + "\u00e9").encode("icv-big5")
        except UnicodeEncodeError as e:
            assert (e.start, e.end) == (len(text) + 1, len(text) + 2)
        print(icv.codec_names(), big5.hex())
    """

    def run_with(self, modules):
        with tempfile.TemporaryDirectory() as folder:
            for name in modules:
                source = os.path.join(os.environ["ICV_MODULE_DIR"], name)
                os.symlink(source if os.path.exists(source) else os.devnull,
                           os.path.join(folder, name))
            env = dict(os.environ, ICV_MODULE_DIR=folder)
            done = subprocess.run([sys.executable, "-c", self.SCRIPT, SAMPLE], env=env,
                                  stdout=subprocess.PIPE, check=True, text=True)
            names, big5 = done.stdout.split("] ")
            return names + "]", bytes.fromhex(big5)

    def test_only_the_ucs2be_pairs(self):
        # Without the modules of a str's forms the codec reads and builds
        # UCS-2BE (whose decoder writes a byte-order mark first).
        names, big5 = self.run_with(["UCS-2BE%BIG5.so", "BIG5%UCS-2BE.so"])
        self.assertEqual(names, "['icv-big5']")
        self.assertEqual(big5, module_encode(sample_text()))

    def test_codecs_for_each_encoding_found(self):
        names, _ = self.run_with(["UCS-2LE%BIG5.so", "BIG5%UCS-2LE.so", "CP950%UTF-8.so",
                                  "BIG5-HKSCS%UCS-2BE.so", "EUC-TW%UTF-8.so"])
        self.assertEqual(names, "['icv-big5', 'icv-big5-hkscs', 'icv-cp950']")


class Incremental(unittest.TestCase):
    """Pieces of every size give what one call gives."""

    def encode_in_pieces(self, text, size, errors="strict"):
        encoder = codecs.getincrementalencoder("icv-big5")(errors)
        out = [encoder.encode(text[i : i + size]) for i in range(0, len(text), size)]
        return b"".join(out) + encoder.encode("", final=True)

    def decode_in_pieces(self, data, size, errors="strict"):
        decoder = codecs.getincrementaldecoder("icv-big5")(errors)
        out = [decoder.decode(data[i : i + size]) for i in range(0, len(data), size)]
        return "".join(out) + decoder.decode(b"", final=True)

    def test_encoder(self):
        text = sample_text()
        whole = text.encode("icv-big5")
        for size in range(1, len(text) + 1):
            self.assertEqual(self.encode_in_pieces(text, size), whole, size)

    def test_decoder(self):
        data = sample_text().encode("icv-big5")
        for size in range(1, len(data) + 1):
            self.assertEqual(self.decode_in_pieces(data, size), data.decode("icv-big5"), size)

    def test_escapes_cut_between_pieces(self):
        # Escapes restored while encoding wait when a piece ends inside one.
        text = "a IL--A4IL--40 b IL--A4 \u4e2d\u00e9 IL--8 IL--zz"
        whole = text.encode("icv-big5", "icv-hex")
        self.assertEqual(whole, b"a \xa4\x40 b \xa4 \xa4\xa4NI--00NI--E9 IL--8 IL--zz")
        for size in range(1, len(text) + 1):
            self.assertEqual(self.encode_in_pieces(text, size, "icv-hex"), whole, size)

    def test_errors_across_pieces(self):
        data = b"ab\xa4\x40\xff\xa4\x40\x80c\xa4"
        for errors in ("replace", "ignore", "icv-hex", "backslashreplace"):
            whole = data.decode("icv-big5", errors)
            for size in range(1, len(data) + 1):
                self.assertEqual(self.decode_in_pieces(data, size, errors), whole, (errors, size))

    def test_streams(self):
        text = sample_text() + "IL--A4IL--40\n"
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "text.big5")
            with open(path, "w", encoding="icv-big5", errors="icv-hex", newline="") as f:
                for line in text.splitlines(keepends=True):
                    f.write(line)
            with open(path, "rb") as f:
                self.assertEqual(f.read(), module_encode(text[:-13]) + b"\xa4\x40\n")
            with open(path, encoding="icv-big5", newline="") as f:
                self.assertEqual(f.read(), text[:-13] + "\u4e00\n")
            with codecs.open(path, "r", "icv-big5") as f:
                self.assertEqual(f.readline(), text.splitlines(keepends=True)[0])
        buffer = io.BytesIO()
        writer = codecs.getwriter("icv-big5")(buffer)
        writer.write("\u4e2d\u6587")
        self.assertEqual(buffer.getvalue(), b"\xa4\xa4\xa4\xe5")
        # A writer's reset writes what waits for the rest of an escape.
        buffer = io.BytesIO()
        writer = codecs.getwriter("icv-big5")(buffer, "icv-hex")
        writer.write("IL--A4IL--4")
        self.assertEqual(buffer.getvalue(), b"\xa4")
        writer.reset()
        self.assertEqual(buffer.getvalue(), b"\xa4IL--4")
        reader = codecs.getreader("icv-big5")(io.BytesIO(b"\xa4\xa4\xa4\xe5"))
        self.assertEqual(reader.read(1), "\u4e2d")


class Errors(unittest.TestCase):
    """Every error mode; strict errors with their positions."""

    ENCODE = [
        # text, errors, result
        ("a\u00e9\u4e2d", "replace", b"a?\xa4\xa4"),
        ("a\u00e9\u4e2d\ud800b", "replace", b"a?\xa4\xa4?b"),
        ("a\u00e9\u4e2d\ud800b", "ignore", b"a\xa4\xa4b"),
        ("a\u00e9\u4e2d\ud800b", "icv-hex", b"aNI--00NI--E9\xa4\xa4IL--D8IL--00b"),
        ("\ufeff\U0001F600", "icv-hex", b"NI--FENI--FFNI--D8NI--3DNI--DENI--00"),
        ("caf\u00e9", "xmlcharrefreplace", b"caf&#233;"),
        ("x\U0001F600y", "backslashreplace", b"x\\U0001f600y"),
        ("\u00e9\u20ac", "icv-translit", b"eEUR"),
        ("\u4e2d\ud800", "icv-translit", b"\xa4\xa4?"),
    ]

    def test_encode_modes(self):
        for text, errors, result in self.ENCODE:
            with self.subTest(text=text, errors=errors):
                self.assertEqual(text.encode("icv-big5", errors), result)

    STRICT_ENCODE = [
        # text, start of the first error, its reason
        ("caf\u00e9", 3, "character the encoding lacks"),  # one byte a character
        ("\u4e2d\u6587\u00e9\u4e2d", 2, "character the encoding lacks"),
        ("\u4e2d" * 5000 + "\u00e9", 5000, "character the encoding lacks"),
        ("\u4e2d\ud800\u00e9", 1, "illegal input"),
        ("a\u00e9\ud800", 1, "character the encoding lacks"),
        ("\U0001F600", 0, "character the encoding lacks"),
        ("\ufeff", 0, "character the encoding lacks"),
    ]

    def test_strict_encode_positions(self):
        for text, start, reason in self.STRICT_ENCODE:
            with self.subTest(text=text[:8]):
                with self.assertRaises(UnicodeEncodeError) as raised:
                    text.encode("icv-big5")
                e = raised.exception
                self.assertEqual((e.encoding, e.start, e.end, e.reason),
                                 ("icv-big5", start, start + 1, reason))
                self.assertEqual(e.object, text)

    def test_strict_position_after_a_joined_sequence(self):
        # BIG5-HKSCS writes a letter and its mark as one code: the mark is
        # no error, the character after it is.
        if "icv-big5-hkscs" not in icv.codec_names():
            self.skipTest("no BIG5-HKSCS modules")
        text = "\u00ca\u0304a\U0002000b"
        with self.assertRaises(UnicodeEncodeError) as raised:
            text.encode("icv-big5-hkscs")
        self.assertEqual((raised.exception.start, raised.exception.end), (3, 4))
        self.assertEqual(text.encode("icv-big5-hkscs", "replace"), b"\x88\x62a?")

    DECODE = [
        # data, errors, result
        (b"a\xa4\x40\xff\xa4", "replace", "a\u4e00\ufffd\ufffd"),
        (b"a\xa4\x40\xff\xa4", "ignore", "a\u4e00"),
        (b"a\xa4\x40\xff\xa4", "icv-hex", "a\u4e00IL--FFIL--A4"),
        (b"\xa4\nb", "replace", "\ufffd\nb"),  # the line feed after a lead byte stays
        (b"\xa3\xe1x", "replace", "\ufffdx"),  # a pair with no character
        (b"\x80\xa4\x40", "backslashreplace", "\\x80\u4e00"),
        (b"\xa4\xa4\xa3\xe1", "icv-translit", "\u4e2d\ufffd"),
    ]

    def test_decode_modes(self):
        for data, errors, result in self.DECODE:
            with self.subTest(data=data, errors=errors):
                self.assertEqual(data.decode("icv-big5", errors), result)

    STRICT_DECODE = [
        # data, start, end, reason
        (b"ab\xff", 2, 3, "illegal multibyte sequence"),
        (b"\xa4\x40\x80\xa4\x40", 2, 3, "illegal multibyte sequence"),
        (b"\xa4\x40\xa4\x0a", 2, 3, "illegal multibyte sequence"),
        (b"\xa3\xe1", 0, 2, "illegal multibyte sequence"),
        (b"\xa4\x40\xa4", 2, 3, "incomplete multibyte sequence"),
        (b"x" * 100000 + b"\xa4\x40\xfe", 100002, 100003, "incomplete multibyte sequence"),
    ]

    def test_strict_decode_positions(self):
        for data, start, end, reason in self.STRICT_DECODE:
            with self.subTest(data=data[-8:]):
                with self.assertRaises(UnicodeDecodeError) as raised:
                    data.decode("icv-big5")
                e = raised.exception
                self.assertEqual((e.encoding, e.start, e.end, e.reason),
                                 ("icv-big5", start, end, reason))

    def test_encode_agrees_with_pythons_big5(self):
        # Mixed text with errors of both kinds at every distance, in each
        # storage width: the same bytes and the same first strict error as
        # Python's own big5 (whose table the ideographs come from).
        rng = random.Random(5)
        pool = "\u4e2d\u6587\u00e9\u00b0a\n\ud800\U0001F600\u20ac\ufeff"
        for k in range(90):
            text = "".join(rng.choice(pool) for _ in range(rng.randint(0, 3000)))
            text = {0: text, 1: text.replace("\U0001F600", ""),
                    2: text.encode("latin-1", "ignore").decode("latin-1")}[k % 3]
            for errors in ("strict", "replace", "ignore", "xmlcharrefreplace", "backslashreplace"):
                with self.subTest(k=k, errors=errors):
                    try:
                        expected = text.encode("big5", errors)
                    except UnicodeEncodeError as e:
                        with self.assertRaises(UnicodeEncodeError) as raised:
                            text.encode("icv-big5", errors)
                        self.assertEqual((raised.exception.start, raised.exception.end),
                                         (e.start, e.end))
                        continue
                    self.assertEqual(text.encode("icv-big5", errors), expected)

    def test_hex_round_trip(self):
        data = b"ok \xa4\x40\xff\xa4\x40\x80 \xa4"
        text = data.decode("icv-big5", "icv-hex")
        self.assertEqual(text.encode("icv-big5", "icv-hex"), data)

    def test_handler_of_the_caller(self):
        seen = []

        def mark(exc):
            seen.append((type(exc).__name__, exc.start, exc.end))
            if isinstance(exc, UnicodeEncodeError):
                # Bytes are taken as they are; the next position may skip on.
                return b"<" + exc.object[exc.start].encode("utf-8") + b">", exc.end + 1
            return "<%02x>" % exc.object[exc.start], exc.end

        codecs.register_error("test-icv-mark", mark)
        self.assertEqual("a\u00e9x\u4e2d\u00e8z".encode("icv-big5", "test-icv-mark"),
                         b"a<\xc3\xa9>\xa4\xa4<\xc3\xa8>")
        self.assertEqual(b"\xffa\x80".decode("icv-big5", "test-icv-mark"), "<ff>a<80>")
        self.assertEqual(seen, [("UnicodeEncodeError", 1, 2), ("UnicodeEncodeError", 4, 5),
                                ("UnicodeDecodeError", 0, 1), ("UnicodeDecodeError", 2, 3)])

    def test_handler_replacement_that_cannot_be_encoded(self):
        codecs.register_error("test-icv-bad", lambda exc: ("\u00e9", exc.end))
        with self.assertRaises(UnicodeEncodeError):
            "\u00e8".encode("icv-big5", "test-icv-bad")

    def test_handler_position_out_of_range(self):
        codecs.register_error("test-icv-far", lambda exc: ("?", len(exc.object) + 5))
        with self.assertRaises(IndexError):
            "\u00e8".encode("icv-big5", "test-icv-far")
        with self.assertRaises(IndexError):
            b"\xff".decode("icv-big5", "test-icv-far")

    def test_unknown_handler_is_looked_up_at_the_first_error(self):
        self.assertEqual("abc".encode("icv-big5", "no-such-handler"), b"abc")
        self.assertEqual(b"abc".decode("icv-big5", "no-such-handler"), "abc")
        with self.assertRaises(LookupError):
            "\u00e8".encode("icv-big5", "no-such-handler")
        with self.assertRaises(LookupError):
            b"\xff".decode("icv-big5", "no-such-handler")

    def test_handlers_with_other_codecs(self):
        self.assertEqual("a\u00e9".encode("ascii", "icv-hex"), b"aNI--00NI--E9")
        self.assertEqual(b"a\xff".decode("utf-8", "icv-hex"), "aIL--FF")


if __name__ == "__main__":
    unittest.main()
