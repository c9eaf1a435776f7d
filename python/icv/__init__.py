"""Python codecs on the icv conversion modules.

Importing the package registers a codec for every encoding of the BIG5
family (BIG5, CP950, BIG5-HKSCS) that the modules found convert to or from
Unicode: "icv-big5", "icv-cp950", "icv-big5-hkscs". They convert whole
buffers in the module, reading a str's own storage::

    import icv
    "文字".encode("icv-big5")
    b"\\xa4\\xe5\\xa6r".decode("icv-big5")
    open(path, encoding="icv-big5")

Errors follow Python's codecs: "strict" raises UnicodeEncodeError or
UnicodeDecodeError with the offending range, "replace" writes "?" or
U+FFFD, "ignore" drops, and any handler registered with
codecs.register_error runs with Python's contract, looked up at the first
error. Two handlers give the modules' own policies: "icv-hex" writes hex
escapes (NI--XX for each UTF-16BE byte of a character the encoding lacks,
IL--XX for each byte of illegal input) and, when encoding, turns IL--XX
escapes in the text back into their bytes; "icv-translit" writes the
transliteration plug-in's approximation of a character the encoding lacks
("?" where it has none).

The incremental encoders, stream writers and text files hold back what may
join the next piece: a Hong Kong letter (Ê, ê) that a mark may follow, and
the start of an escape under "icv-hex"; final=True (or a writer's reset())
writes it.

The modules are looked up in module_dir(): the directory given to
set_module_dir(), else the environment variable ICV_MODULE_DIR, else the
modules installed with the package (or libicv's own directory). A relative
directory is made absolute when it is chosen.
"""

import codecs
import os

from . import _icv
from ._version import __version__

__all__ = ["__version__", "codec_names", "module_dir", "set_module_dir", "register",
           "hex_handler", "translit_handler"]


def _bytes_in(*ranges):
    table = bytearray(256)
    for r in ranges:
        for b in r:
            table[b] = 1
    return bytes(table)


# How each encoding reads an illegal unit: the bytes that begin a two-byte
# code, and those a lead byte takes with it into the unit.
FAMILY = {
    "BIG5": dict(leads=_bytes_in(range(0xA1, 0xFF)), trails=_bytes_in(range(0x80, 0x100)),
                 composes=False, wide=False),
    "CP950": dict(leads=_bytes_in(range(0x81, 0xFF)),
                  trails=_bytes_in(range(0x40, 0x7F), range(0x80, 0xFF)),
                  composes=False, wide=False),
    "BIG5-HKSCS": dict(leads=_bytes_in(range(0x81, 0xFF)), trails=_bytes_in(range(0x80, 0x100)),
                       composes=True, wide=True),
}

# The forms a str is read in, best first for each storage width, and the
# forms a str is built from (only the wide ones for an encoding with
# characters beyond the BMP).
ENCODE_FORMS = (
    ("ISO-8859-1", "UCS-2LE", "UTF-8", "UCS-2BE"),
    ("UCS-2LE", "UTF-8", "UCS-2BE"),
    ("UCS-4LE", "UTF-8", "UCS-2BE"),
)
DECODE_FORMS = ("UCS-2LE", "UCS-4LE", "UTF-8", "UCS-2BE")
WIDE_DECODE_FORMS = ("UCS-4LE", "UTF-8")

HEX = "icv-hex"
TRANSLIT = "icv-translit"

_module_dir = None


def set_module_dir(path):
    """Use the modules of `path` (None: the default) from now on.

    Codecs already looked up keep their modules (Python keeps what a
    lookup found): call this before the first use.
    """
    global _module_dir
    _module_dir = None if path is None else os.path.abspath(os.fspath(path))
    _codecs.clear()


def _default_module_dir():
    given = os.environ.get("ICV_MODULE_DIR")
    if given:
        return os.path.abspath(given)
    return _icv.default_module_dir()


def module_dir():
    """The directory the codecs take their modules from."""
    return _module_dir if _module_dir is not None else _startup_module_dir


# Fixed when the package is imported, so that a later os.chdir() does not
# move a relative ICV_MODULE_DIR.
_startup_module_dir = _default_module_dir()


def _pairs():
    try:
        names = os.listdir(module_dir())
    except OSError:
        return set()
    return {tuple(n[:-3].split("%")) for n in names if n.endswith(".so") and n.count("%") == 1}


def _first(forms, have):
    return next((f for f in forms if f in have), None)


def _make_codec(name, pairs):
    family = FAMILY[name]
    sources = {a for a, b in pairs if b == name}
    targets = {b for a, b in pairs if a == name}
    decode_forms = WIDE_DECODE_FORMS if family["wide"] else DECODE_FORMS
    return _icv.Codec("icv-" + name.lower(), name,
                      tuple(_first(forms, sources) for forms in ENCODE_FORMS),
                      _first(decode_forms, targets), module_dir(), family["leads"],
                      family["trails"], family["composes"])


def _codec_info(codec):
    """The CodecInfo of a Codec, with its incremental and stream classes."""

    class IncrementalEncoder(codecs.IncrementalEncoder):
        """Encodes text in pieces; what may join the next piece waits."""

        def __init__(self, errors="strict"):
            self._errors = errors
            self._pending = ""

        # The handler may change between calls, but not go away.
        errors = property(lambda self: self._errors,
                          lambda self, value: setattr(self, "_errors", value))

        def encode(self, input, final=False):
            text = self._pending + input if self._pending else input
            out, held = codec.encode_piece(text, self._errors, final)
            self._pending = text[len(text) - held:] if held else ""
            return out

        def reset(self):
            self._pending = ""

        def getstate(self):
            # As Python's own CJK encoders: the length of the held text's
            # UTF-8 and that UTF-8, little-endian.
            held = self._pending.encode("utf-8")
            return int.from_bytes(bytes([len(held)]) + held, "little") if held else 0

        def setstate(self, state):
            raw = state.to_bytes(max(1, (state.bit_length() + 7) // 8), "little")
            if raw[0] > 8:
                raise UnicodeError("pending buffer too large")
            self._pending = raw[1 : 1 + raw[0]].decode("utf-8")

    class IncrementalDecoder(codecs.BufferedIncrementalDecoder):
        """Decodes bytes in pieces; a character cut between them waits."""

        def _buffer_decode(self, input, errors, final):
            return codec.decode(input, errors, final)

    class StreamWriter(codecs.StreamWriter):
        """Writes text to a byte stream; reset() writes what is held."""

        def __init__(self, stream, errors="strict"):
            super().__init__(stream, errors)
            self._encoder = IncrementalEncoder(errors)

        def encode(self, input, errors="strict"):
            self._encoder.errors = errors
            return self._encoder.encode(input), len(input)

        def reset(self):
            held = self._encoder.encode("", final=True)
            if held:
                self.stream.write(held)

    class StreamReader(codecs.StreamReader):
        """Reads text from a byte stream: the end of the stream is the end
        of the input, where a cut character is an error (or its
        replacement), as in one call."""

        def decode(self, input, errors="strict"):
            return codec.decode(input, errors, False)

        def read(self, size=-1, chars=-1, firstline=False):
            size = -1 if size is None else size
            if self.linebuffer:
                self.charbuffer = "".join(self.linebuffer)
                self.linebuffer = None
            if chars < 0:
                chars = size  # one argument, as other read() methods take
            while chars < 0 or len(self.charbuffer) < chars:
                more = self.stream.read() if size < 0 else self.stream.read(size)
                data = self.bytebuffer + more
                if not data:
                    break
                try:
                    text, used = codec.decode(data, self.errors, not more)
                except UnicodeDecodeError as exc:
                    # readline() takes the lines before a bad one first.
                    if not firstline:
                        raise
                    text, used = codec.decode(data[: exc.start], self.errors, False)
                    if len(text.splitlines(True)) <= 1:
                        raise
                self.bytebuffer = data[used:]
                self.charbuffer += text
                if not more:
                    break
            if chars < 0:
                text, self.charbuffer = self.charbuffer, ""
            else:
                text, self.charbuffer = self.charbuffer[:chars], self.charbuffer[chars:]
            return text

    return codecs.CodecInfo(
        name=codec.name,
        encode=codec.encode,
        decode=codec.decode,
        incrementalencoder=IncrementalEncoder,
        incrementaldecoder=IncrementalDecoder,
        streamwriter=StreamWriter,
        streamreader=StreamReader,
    )


_codecs = {}


def _codecs_found():
    """{codec name: CodecInfo} of the encodings the module directory serves."""
    if not _codecs:
        pairs = _pairs()
        for name in FAMILY:
            if any(name in pair for pair in pairs):
                _codecs["icv-" + name.lower()] = _codec_info(_make_codec(name, pairs))
    return _codecs


def codec_names():
    """The names of the codecs the modules found serve."""
    return sorted(_codecs_found())


def _search(name):
    key = name.lower().replace("_", "-").replace(" ", "-")
    found = _codecs_found()
    return found.get(key) or found.get(key.replace("-big5hkscs", "-big5-hkscs"))


# -- the modules' policies as error handlers of any codec ---------------------


def _hex_escapes(prefix, data):
    return "".join(f"{prefix}{b:02X}" for b in data)


def hex_handler(exc):
    """icv-hex: IL--XX for every byte of illegal input (a surrogate, when
    encoding), NI--XX for every UTF-16BE byte of a character the encoding
    lacks."""
    if isinstance(exc, UnicodeDecodeError):
        return _hex_escapes("IL--", exc.object[exc.start : exc.end]), exc.end
    if isinstance(exc, UnicodeEncodeError):
        text = []
        for c in exc.object[exc.start : exc.end]:
            prefix = "IL--" if 0xD800 <= ord(c) <= 0xDFFF else "NI--"
            text.append(_hex_escapes(prefix, c.encode("utf-16-be", "surrogatepass")))
        return "".join(text), exc.end
    raise exc


def translit_handler(exc):
    """icv-translit outside the modules: "?" for what cannot be encoded,
    U+FFFD for what cannot be decoded."""
    if isinstance(exc, UnicodeEncodeError):
        return "?" * (exc.end - exc.start), exc.end
    if isinstance(exc, UnicodeDecodeError):
        return "\ufffd", exc.end
    raise exc


_registered = False


def register():
    """Registers the codecs and the handlers (done on import; once)."""
    global _registered
    if not _registered:
        codecs.register_error(HEX, hex_handler)
        codecs.register_error(TRANSLIT, translit_handler)
        codecs.register(_search)
        _registered = True


register()
