"""The codecs of the package icv against the modules' own conversions.

The build runs these with PYTHONPATH at the build tree's package and
ICV_MODULE_DIR at its modules; ICVCONV names the build's icvconv and
ICV_SAMPLE the bundled UCS-2BE sample.
"""

import codecs
import io
import os
import random
import re
import subprocess
import sys
import tempfile
import threading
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


VARIANTS = ("icv-big5", "icv-cp950", "icv-big5-hkscs")
PYTHONS = {"icv-big5": "big5", "icv-cp950": "cp950", "icv-big5-hkscs": "big5hkscs"}
MODULE_NAMES = {"icv-big5": "BIG5", "icv-cp950": "CP950", "icv-big5-hkscs": "BIG5-HKSCS"}


class Variants(unittest.TestCase):
    """What every variant must do alike."""

    def test_one_replacement_a_character(self):
        for name in VARIANTS:
            with self.subTest(name):
                self.assertEqual("a\udc80b".encode(name, "replace"), b"a?b")
                self.assertEqual("a\udc80\U0001F600b".encode(name, "replace"), b"a??b")

    def test_byte_order_mark_is_an_error(self):
        for name in VARIANTS:
            with self.subTest(name):
                with self.assertRaises(UnicodeEncodeError) as raised:
                    "a\ufeffb".encode(name)
                self.assertEqual((raised.exception.start, raised.exception.end), (1, 2))
                self.assertEqual("a\ufeffb".encode(name, "replace"), b"a?b")

    def test_illegal_units_as_the_module_reads_them(self):
        # Every lead byte with every byte after it, then an ASCII byte: the
        # replacements fall where the module's own substitution puts them.
        data = b"".join(bytes([lead, trail]) + b"z"
                        for lead in range(0x81, 0x100) for trail in range(0x100))
        for name in VARIANTS:
            with self.subTest(name):
                module = module_decode(data, MODULE_NAMES[name], _icv.CONV_ILLEGAL_SUBST)
                ours = data.decode(name, "replace")
                self.assertEqual(ours.count("\ufffd"), module.count("?") - data.count(b"?"))
                self.assertEqual(ours.replace("\ufffd", "?"), module)

    def test_cp950_reads_0xff_after_a_lead_byte_again(self):
        self.assertEqual(b"\xa4\xff".decode("icv-cp950", "replace"), "\ufffd\uf8f8")
        with self.assertRaises(UnicodeDecodeError) as raised:
            b"\xa4\xff".decode("icv-cp950")
        self.assertEqual((raised.exception.start, raised.exception.end), (0, 1))

    def test_errors_against_pythons_own(self):
        # Text with errors of both kinds at many distances: the same bytes,
        # or the same first error, as Python's codec of the same variant.
        rng = random.Random(7)
        pool = "\u4e2d\u6587a\n?\u00e9\ud800\U0001F600\u0b13"
        for name in VARIANTS:
            for k in range(40):
                text = "".join(rng.choice(pool) for _ in range(rng.randint(0, 2000)))
                for errors in ("strict", "replace", "ignore", "xmlcharrefreplace",
                               "backslashreplace"):
                    with self.subTest(name=name, k=k, errors=errors):
                        try:
                            expected = text.encode(PYTHONS[name], errors)
                        except UnicodeEncodeError as e:
                            with self.assertRaises(UnicodeEncodeError) as raised:
                                text.encode(name, errors)
                            self.assertEqual((raised.exception.start, raised.exception.end),
                                             (e.start, e.end))
                            continue
                        self.assertEqual(text.encode(name, errors), expected)

    def test_decode_errors_against_pythons_own(self):
        # Bad units both read alike (a lead byte before an ASCII byte, 0x80
        # where it is no character, a cut character at the end).
        rng = random.Random(8)
        for name in VARIANTS:
            pieces = [b"a", b"\n", b"\xa4\x40", b"\xa4\xa4", b"\xa4\x0a"]
            if name != "icv-cp950":  # CP950 decodes 0x80 to U+0080
                pieces.append(b"\x80")
            data = b"".join(rng.choice(pieces) for _ in range(5000)) + b"\xa4"
            for errors in ("replace", "ignore", "backslashreplace"):
                with self.subTest(name=name, errors=errors):
                    self.assertEqual(data.decode(name, errors), data.decode(PYTHONS[name], errors))

    def test_hex_round_trip_of_truncated_bytes(self):
        # Any bytes, cut anywhere, come back through icv-hex, in one call and
        # through the incremental codecs in pieces; where two codes stand for
        # one character (a decode-only code), the one written decodes the same.
        rng = random.Random(9)
        for name in VARIANTS:
            for k in range(60):
                data = bytes(rng.randrange(256) for _ in range(rng.randint(0, 300)))
                data = data[: rng.randint(0, len(data))]
                with self.subTest(name=name, k=k):
                    text = data.decode(name, "icv-hex")
                    back = text.encode(name, "icv-hex")
                    if back != data:
                        self.assertEqual(back.decode(name, "icv-hex"), text)
                    size = rng.randint(1, 9)
                    decoder = codecs.getincrementaldecoder(name)("icv-hex")
                    pieces = [decoder.decode(data[i : i + size]) for i in range(0, len(data), size)]
                    pieces.append(decoder.decode(b"", True))
                    self.assertEqual("".join(pieces), text)
                    encoder = codecs.getincrementalencoder(name)("icv-hex")
                    out = [encoder.encode(text[i : i + size]) for i in range(0, len(text), size)]
                    out.append(encoder.encode("", True))
                    self.assertEqual(b"".join(out), back)

    def test_the_guide_says_which_codes_do_not_round_trip(self):
        # docs/python.md names the decode-only codes of each codec, which do
        # not come back through icv-hex; every other code does.
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs",
                               "python.md"), encoding="utf-8") as f:
            guide = " ".join(f.read().split())
        said = re.search(r"(\d+) BIG5 codes \(([0-9A-F, ]+);.*?\), (\d+) CP950 codes "
                         r"and (\d+) BIG5-HKSCS codes", guide)
        self.assertIsNotNone(said, "docs/python.md does not say which codes do not round-trip")
        big5_codes = said.group(2).split(", ")
        self.assertEqual(int(said.group(1)), len(big5_codes))
        for name, expected in (("icv-big5", len(big5_codes)), ("icv-cp950", int(said.group(3))),
                               ("icv-big5-hkscs", int(said.group(4)))):
            changed = []
            for lead in range(0x81, 0xFF):
                for trail in (*range(0x40, 0x7F), *range(0xA1, 0xFF)):
                    code = bytes((lead, trail))
                    back = code.decode(name, "icv-hex").encode(name, "icv-hex")
                    if back != code:
                        changed.append(code.hex().upper())
            with self.subTest(name):
                self.assertEqual(len(changed), expected, changed)
                if name == "icv-big5":
                    self.assertEqual(changed, big5_codes)

    def test_what_does_not_round_trip(self):
        # A decode-only code comes back as the code of its character, and
        # text that holds an escape comes back as its byte.
        self.assertEqual(b"\xa2\xcc".decode("icv-big5").encode("icv-big5"), b"\xa4\x51")
        self.assertEqual(b"IL--A4".decode("icv-big5", "icv-hex").encode("icv-big5", "icv-hex"),
                         b"\xa4")

class HeldBetweenPieces(unittest.TestCase):
    """What may join the next piece is state of the encoder."""

    def test_hong_kong_letter_and_mark_in_pieces(self):
        for errors in ("strict", "replace"):
            e = codecs.getincrementalencoder("icv-big5-hkscs")(errors)
            self.assertEqual(e.encode("\xca") + e.encode("\u0304", True), b"\x88b")
        buffer = io.BytesIO()
        writer = codecs.getwriter("icv-big5-hkscs")(buffer)
        writer.write("\xea")
        writer.write("\u030c\n")
        self.assertEqual(buffer.getvalue(), b"\x88\xa5\n")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "hk.txt")
            with open(path, "w", encoding="icv-big5-hkscs") as f:
                f.write("\xea")
                f.write("\u030c\n")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"\x88\xa5\n")

    def test_random_letters_and_marks_in_pieces(self):
        rng = random.Random(11)
        pool = "\xca\xea\u0304\u030ca\u4e2d"
        for k in range(300):
            text = "".join(rng.choice(pool) for _ in range(rng.randint(1, 30)))
            whole = text.encode("icv-big5-hkscs", "replace")
            self.assertEqual(whole, text.encode("big5hkscs", "replace"), text)
            e = codecs.getincrementalencoder("icv-big5-hkscs")("replace")
            size = rng.randint(1, 4)
            out = b"".join(e.encode(text[i : i + size]) for i in range(0, len(text), size))
            self.assertEqual(out + e.encode("", True), whole, text)

    def test_state_holds_the_start_of_an_escape(self):
        e = codecs.getincrementalencoder("icv-big5")("icv-hex")
        self.assertEqual(e.encode("abIL"), b"ab")
        state = e.getstate()
        self.assertNotEqual(state, 0)
        other = codecs.getincrementalencoder("icv-big5")("icv-hex")
        other.setstate(state)
        self.assertEqual(other.encode("--A4cd"), b"\xa4cd")
        other.setstate(0)
        self.assertEqual(other.encode("--A4", True), b"--A4")

    def test_state_as_pythons_own_encoders_give_it(self):
        e = codecs.getincrementalencoder("icv-big5-hkscs")()
        ours = codecs.getincrementalencoder("big5hkscs")()
        e.encode("\xca")
        ours.encode("\xca")
        self.assertEqual(e.getstate(), ours.getstate())
        with self.assertRaises(UnicodeError):
            e.setstate(int.from_bytes(b"\x09" + bytes(9), "little"))

    def test_errors_cannot_be_deleted(self):
        e = codecs.getincrementalencoder("icv-big5")()
        with self.assertRaises(AttributeError):
            del e.errors


class EndOfStream(unittest.TestCase):
    """The end of a stream is the end of the input."""

    def test_reader_at_a_cut_character(self):
        for name in VARIANTS:
            with self.subTest(name):
                with self.assertRaises(UnicodeDecodeError):
                    codecs.getreader(name)(io.BytesIO(b"ab\xa4")).read()
                reader = codecs.getreader(name)(io.BytesIO(b"ab\xa4"), "replace")
                self.assertEqual(reader.read(), "ab\ufffd")
                reader = codecs.getreader(name)(io.BytesIO(b"ab\xa4"), "icv-hex")
                self.assertEqual(reader.read(), "abIL--A4")
                lines = codecs.getreader(name)(io.BytesIO(b"a\nb\xa4\xa4\n"))
                self.assertEqual(lines.readlines(), ["a\n", "b\u4e2d\n"])

    def test_files(self):
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "cut.big5")
            with open(path, "wb") as f:
                f.write(b"ab\xa4")
            with codecs.open(path, "r", "icv-big5") as f, self.assertRaises(UnicodeDecodeError):
                f.read()
            with open(path, encoding="icv-big5") as f, self.assertRaises(UnicodeDecodeError):
                f.read()
            with open(path, encoding="icv-big5", errors="replace") as f:
                self.assertEqual(f.read(), "ab\ufffd")


class HandlerContract(unittest.TestCase):
    """A handler's result is checked as Python's codecs check it."""

    def register(self, name, result):
        codecs.register_error(name, lambda exc: result(exc))
        return name

    def test_bad_results(self):
        bad = {
            "list": lambda exc: ([65, 66], exc.end),
            "bytearray": lambda exc: (bytearray(b"AB"), exc.end),
            "none-position": lambda exc: ("x", None),
            "not-a-tuple": lambda exc: "x",
            "three": lambda exc: ("x", exc.end, 0),
        }
        for label, result in bad.items():
            name = self.register("test-icv-" + label, result)
            for variant in VARIANTS:
                with self.subTest(label=label, variant=variant):
                    with self.assertRaisesRegex(TypeError, r"must return \(str, int\) tuple"):
                        "a\u0b13".encode(variant, name)
                    with self.assertRaisesRegex(TypeError, r"must return \(str, int\) tuple"):
                        b"a\xa4\x01".decode(variant, name)

    def test_bytes_only_when_encoding(self):
        name = self.register("test-icv-bytes", lambda exc: (b"<>", exc.end))
        self.assertEqual("a\u0b13b".encode("icv-cp950", name), b"a<>b")
        with self.assertRaises(TypeError):
            b"a\xa4\x01".decode("icv-cp950", name)

    def test_positions(self):
        end = self.register("test-icv-from-end", lambda exc: ("R", -1))
        self.assertEqual("\u0b13ab".encode("icv-big5-hkscs", end), b"Rb")
        far = self.register("test-icv-huge", lambda exc: ("x", sys.maxsize + 1))
        with self.assertRaises(IndexError):
            "\u00e9".encode("icv-big5", far)
        with self.assertRaises(IndexError):
            b"\xff".decode("icv-big5", far)


class KeptOpen(unittest.TestCase):
    """The modules stay loaded, in threads and after fork."""

    @staticmethod
    def loaded(module):
        with open("/proc/self/maps") as f:
            return module in f.read()

    def test_module_stays_loaded_after_a_call(self):
        "\u81fa\u5317".encode("icv-big5")
        b"\xa5x".decode("icv-big5")
        self.assertTrue(self.loaded("UCS-2LE%BIG5.so"))
        self.assertTrue(self.loaded("BIG5%UCS-2LE.so"))

    def test_threads_and_fork(self):
        text = sample_text()
        big5 = module_encode(text)
        failures = []

        def work():
            for _ in range(50):
                if text.encode("icv-big5") != big5 or big5.decode("icv-big5") != text:
                    failures.append(1)

        threads = [threading.Thread(target=work) for _ in range(4)]
        for t in threads:
            t.start()
        pid = os.fork()
        if pid == 0:
            ok = text.encode("icv-big5") == big5 and "\u81fa".encode("icv-big5") == b"\xbbO"
            os._exit(0 if ok else 1)
        for t in threads:
            t.join()
        _, status = os.waitpid(pid, 0)
        self.assertEqual(status, 0)
        self.assertEqual(failures, [])


class ModuleDirectory(unittest.TestCase):
    def test_relative_directory_survives_chdir(self):
        folder = os.environ["ICV_MODULE_DIR"]
        parent = os.path.dirname(folder)
        script = ("import icv, os; os.chdir('/'); "
                  "print('\u81fa\u5317'.encode('icv-big5').hex(), icv.module_dir())")
        env = dict(os.environ, ICV_MODULE_DIR=os.path.basename(folder))
        done = subprocess.run([sys.executable, "-c", script], cwd=parent, env=env,
                              stdout=subprocess.PIPE, text=True, check=True)
        self.assertEqual(done.stdout.split(), ["bb4fa55f", folder])


class Package(unittest.TestCase):
    def test_version_and_help(self):
        with open(os.path.join(os.path.dirname(__file__), "..", "..", "VERSION")) as f:
            self.assertEqual(icv.__version__, f.read().strip())
        self.assertIn("icv-big5", icv.__doc__)
        self.assertTrue(_icv.Codec.encode.__doc__)


if __name__ == "__main__":
    unittest.main()
