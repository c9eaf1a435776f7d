"""Python codecs on the icv conversion modules.

Importing the package registers a codec for every encoding of the BIG5
family (BIG5, CP950, BIG5-HKSCS) that the installed modules convert to or
from Unicode: "icv-big5", "icv-cp950", "icv-big5-hkscs". They convert whole
buffers in the module, reading a str's own storage::

    import icv
    "文字".encode("icv-big5")
    open(path, encoding="icv-big5")

Errors follow Python's rules: "strict" raises UnicodeEncodeError or
UnicodeDecodeError with the offending range, "replace" writes "?" or
U+FFFD, "ignore" drops, and any handler registered with
codecs.register_error runs as usual. Two handlers give the modules' own
policies: "icv-hex" writes hex escapes (NI--XX for each UCS-2BE byte of a
character the encoding lacks, IL--XX for each byte of illegal input) and,
when encoding, turns IL--XX escapes in the text back into their bytes;
"icv-translit" writes the transliteration plug-in's approximation of a
character the encoding lacks ("?" where it has none).

The modules are looked up where libicv looks (the environment variable
ICV_MODULE_DIR, else its default directory); set_module_dir() chooses
another directory before the codecs are first used.
"""

import codecs
import os

from . import _icv

__all__ = ["codec_names", "module_dir", "set_module_dir", "register"]

# The encodings a codec is made for, by their module names, and the bytes
# that begin a two-byte character in each (the length of an illegal unit).
FAMILY = {"BIG5": range(0xA1, 0xFF), "CP950": range(0x81, 0xFF), "BIG5-HKSCS": range(0x81, 0xFF)}

# The forms a str is read in, best first for each storage width, and the
# forms a str is built from.
ENCODE_FORMS = {
    1: ("ISO-8859-1", "UCS-2LE", "UTF-8", "UCS-2BE"),
    2: ("UCS-2LE", "UTF-8", "UCS-2BE"),
    4: ("UCS-4LE", "UTF-8", "UCS-2BE"),
}
DECODE_FORMS = ("UCS-2LE", "UTF-8", "UCS-2BE")
# The forms of one width a character, in which errors are searched in C.
FIXED_FORMS = ("ISO-8859-1", "UCS-2LE", "UCS-4LE", "UCS-2BE")
# The form kept across the pieces of an incremental encoding (any width).
STREAM_FORMS = ("UCS-2LE", "UTF-8", "UCS-2BE")

HEX = "icv-hex"
TRANSLIT = "icv-translit"

# The module flags that carry out an error policy inside the module.
ENCODE_FLAGS = {
    "replace": _icv.CONV_ILLEGAL_SUBST,
    "ignore": _icv.CONV_ILLEGAL_DISCARD | _icv.CONV_NON_ID_DISCARD,
    TRANSLIT: _icv.CONV_NON_ID_TRANSLIT,
}
DECODE_FLAGS = {
    "ignore": _icv.CONV_ILLEGAL_DISCARD,
    HEX: _icv.CONV_ILLEGAL_REPLACE_HEX,
}

_module_dir = None


def set_module_dir(path):
    """Use the modules of `path` (None: libicv's choice) from now on."""
    global _module_dir
    _module_dir = None if path is None else os.fspath(path)
    _encodings.clear()


def module_dir():
    """The directory the codecs take their modules from."""
    if _module_dir is not None:
        return _module_dir
    return os.environ.get("ICV_MODULE_DIR") or _icv.default_module_dir()


def _pairs():
    try:
        names = os.listdir(module_dir())
    except OSError:
        return set()
    return {tuple(n[:-3].split("%")) for n in names if n.endswith(".so") and n.count("%") == 1}


def _first(forms, have):
    return next((f for f in forms if f in have), None)


def _error_reason(kind):
    return "illegal input" if kind == _icv.EILSEQ else "character the encoding lacks"


class Encoding:
    """The conversions of one encoding of the family, by the modules found."""

    def __init__(self, name, pairs):
        self.name = name
        self.codec_name = "icv-" + name.lower()
        self.leads = FAMILY[name]
        sources = {a for a, b in pairs if b == name}
        targets = {b for a, b in pairs if a == name}
        self.encode_forms = {k: _first(forms, sources) for k, forms in ENCODE_FORMS.items()}
        self.stream_form = _first(STREAM_FORMS, sources)
        self.decode_form = _first(DECODE_FORMS, targets)
        # ASCII input makes a one-byte str, built by the module directly.
        self.ascii_form = "ISO-8859-1" if "ISO-8859-1" in targets else self.decode_form

    def open_encoder(self, form, flags=0):
        if form is None:
            raise LookupError(f"no module converts to {self.name}")
        return _icv.Conversion(self.name, form, flags, _module_dir)

    def open_decoder(self, flags=0, ascii=False):
        if self.decode_form is None:
            raise LookupError(f"no module converts from {self.name}")
        form = self.ascii_form if ascii else self.decode_form
        return _icv.Conversion(form, self.name, flags, _module_dir)

    # -- encoding ----------------------------------------------------------

    def encode(self, s, errors="strict", conv=None, final=True):
        """The bytes of s; conv, when given, is kept across calls."""
        flags = ENCODE_FLAGS.get(errors)
        if conv is None and flags is not None:
            # The module's own policy: one call.
            form = self.encode_forms[_icv.kind(s)]
            out, stop, err, _ = self.open_encoder(form, flags).encode(s, 0, len(s), True)
            if err == 0:
                return out
            return out + self._encode_errors(s, stop, errors)
        if conv is None and errors != HEX:
            form = self.encode_forms[_icv.kind(s)]
            out, stop, err, lacking = self.open_encoder(form).encode(s, 0, len(s), True)
            if err == 0 and lacking == 0:
                return out
        return self._encode_errors(s, 0, errors, conv, final)

    def _encode_errors(self, s, pos, errors, conv=None, final=True):
        """Encodes s from pos, each error through its handler. The text between
        errors goes through `conv` (escapes restored under icv-hex), which a
        character in error cannot be part of, so it is flushed before one."""
        handler = None if errors == "strict" else codecs.lookup_error(errors)
        form = self.encode_forms[_icv.kind(s)]
        if conv is None and errors != HEX and form in FIXED_FORMS:
            return self._encode_scanning(s, pos, errors, handler, form)
        if conv is None:
            flags = _icv.CONV_ILLEGAL_RESTORE_HEX if errors == HEX else ENCODE_FLAGS.get(errors, 0)
            conv = self.open_encoder(form, flags)
        # Under the modules' own policies only illegal input is left to the handler.
        lacking_is_error = errors not in ENCODE_FLAGS
        parts = []
        n = len(s)
        while True:
            bad, kind = self._next_error(s, pos, lacking_is_error, form)
            end = n if bad is None else bad
            out, _, _, _ = conv.encode(s, pos, end, final or bad is not None)
            parts.append(out)
            if bad is None:
                return b"".join(parts)
            pos = self._handle_encode_error(s, bad, kind, handler, parts)

    def _encode_scanning(self, s, pos, errors, handler, form):
        """As _encode_errors, the text between errors converted as it is
        searched (nothing is restored, so no state is kept)."""
        lacking_is_error = errors not in ENCODE_FLAGS
        probe = self.open_encoder(form, ENCODE_FLAGS.get(errors, 0))
        parts = []
        n = len(s)
        while True:
            out, bad, kind = probe.scan(s, pos, n, lacking_is_error)
            parts.append(out)
            if bad == n:
                return b"".join(parts)
            pos = self._handle_encode_error(s, bad, kind, handler, parts)

    def _handle_encode_error(self, s, bad, kind, handler, parts):
        """Runs the handler on the error at bad; appends its bytes and returns
        where to go on."""
        exc = UnicodeEncodeError(self.codec_name, s, bad, bad + 1, _error_reason(kind))
        if handler is None:
            raise exc
        replacement, pos = handler(exc)
        if isinstance(replacement, str):
            # BIG5 and its relatives write ASCII as it is.
            replacement = (replacement.encode("ascii") if replacement.isascii()
                           else self.encode(replacement, "strict"))
        parts.append(bytes(replacement))
        n = len(s)
        pos = pos + n if pos < 0 else pos
        if not 0 <= pos <= n:
            raise IndexError(f"position {pos} from the error handler is out of range")
        return pos

    def _next_error(self, s, pos, lacking_is_error, form):
        """The first character from pos that is illegal or that the encoding
        lacks, with its kind (EILSEQ or 0); None when there is none. Looked
        for in growing windows, and by halves within the window that has it."""
        n = len(s)
        if form in FIXED_FORMS:
            _, bad, kind = self.open_encoder(form).scan(s, pos, n, lacking_is_error)
            return (None, 0) if bad == n else (bad, kind)
        window = 256  # the next error is mostly near, after the first
        while pos < n:
            hi = min(n, pos + window)
            _, stop, err, lacking = self.open_encoder(form).encode(s, pos, hi, True)
            if err and lacking_is_error:
                # A call that ends in an error reports no count: the text
                # before the error is asked again.
                lacking = self.open_encoder(form).encode(s, pos, stop, True)[3]
            if lacking and lacking_is_error:
                return self._first_lacking(s, form, pos, stop), 0
            if err:
                return stop, _icv.EILSEQ
            pos, window = hi, window * 2
        return None, 0

    def _first_lacking(self, s, form, lo, hi):
        # [lo, hi) holds a character the encoding lacks. Each try converts
        # from lo itself, so that a character written together with the one
        # before it (a letter and its mark in BIG5-HKSCS) is tried in context.
        start = lo
        while hi - lo > 1:
            mid = (lo + hi) // 2
            if self.open_encoder(form).encode(s, start, mid, True)[3]:
                hi = mid
            else:
                lo = mid
        return lo

    # -- decoding ----------------------------------------------------------

    def decode(self, data, errors="strict", final=True):
        """(str, bytes consumed): without final, an incomplete character at
        the end is left unconsumed."""
        data = memoryview(data).cast("B")
        ascii = data.nbytes > 64 and _icv.is_ascii(data)
        flags = DECODE_FLAGS.get(errors)
        handler = None
        if flags is None:
            flags = 0
            if errors != "strict":
                handler = codecs.lookup_error(errors)
        conv = self.open_decoder(flags, ascii)
        parts = []
        pos = 0
        n = len(data)
        whole = None  # the input as bytes, for the errors' object
        while True:
            text, stop, err, _ = conv.decode(data, pos, n, final)
            parts.append(text)
            if err == 0 or (err == _icv.EINVAL and not final):
                return "".join(parts), stop
            if err == _icv.EINVAL:
                end, reason = n, "incomplete multibyte sequence"
            else:
                end, reason = stop + self._illegal_length(data, stop), "illegal multibyte sequence"
            if whole is None:
                whole = data.obj if type(data.obj) is bytes and len(data.obj) == n else bytes(data)
            exc = UnicodeDecodeError(self.codec_name, whole, stop, end, reason)
            if handler is None:
                if flags & _icv.CONV_ILLEGAL_DISCARD:
                    pos = end  # "ignore": an incomplete character at the end
                    continue
                if flags & _icv.CONV_ILLEGAL_REPLACE_HEX:
                    handler = codecs.lookup_error(HEX)
                else:
                    raise exc
            replacement, pos = handler(exc)
            parts.append(replacement)
            pos = pos + n if pos < 0 else pos
            if not 0 <= pos <= n:
                raise IndexError(f"position {pos} from the error handler is out of range")

    def _illegal_length(self, data, pos):
        # As the module reads: a lead byte takes the next byte with it unless
        # that byte is ASCII.
        if data[pos] in self.leads and pos + 1 < len(data) and data[pos + 1] >= 0x80:
            return 2
        return 1

    # -- the codec ---------------------------------------------------------

    def codec_info(self):
        encoding = self

        def encode(s, errors="strict"):
            return encoding.encode(s, errors), len(s)

        def decode(data, errors="strict"):
            return encoding.decode(data, errors, True)

        class IncrementalEncoder(codecs.IncrementalEncoder):
            def __init__(self, errors="strict"):
                super().__init__(errors)
                self._conv = None

            def encode(self, s, final=False):
                if self.errors != HEX:
                    return encoding.encode(s, self.errors)
                # An escape cut between pieces waits in the conversion.
                if self._conv is None:
                    self._conv = encoding.open_encoder(
                        encoding.stream_form, _icv.CONV_ILLEGAL_RESTORE_HEX)
                out = encoding.encode(s, self.errors, self._conv, final)
                if final:
                    self._conv = None
                return out

            def reset(self):
                self._conv = None

        class IncrementalDecoder(codecs.BufferedIncrementalDecoder):
            def _buffer_decode(self, data, errors, final):
                return encoding.decode(data, errors, final)

        class StreamWriter(codecs.StreamWriter):
            def __init__(self, stream, errors="strict"):
                super().__init__(stream, errors)
                self._encoder = IncrementalEncoder(errors)

            def encode(self, s, errors="strict"):
                self._encoder.errors = errors
                return self._encoder.encode(s), len(s)

            def reset(self):
                # What the encoder holds (the start of an escape) is text.
                self.stream.write(self._encoder.encode("", final=True))
                super().reset()

        class StreamReader(codecs.StreamReader):
            def decode(self, data, errors="strict"):
                return encoding.decode(data, errors, False)

        return codecs.CodecInfo(
            name=self.codec_name,
            encode=encode,
            decode=decode,
            incrementalencoder=IncrementalEncoder,
            incrementaldecoder=IncrementalDecoder,
            streamwriter=StreamWriter,
            streamreader=StreamReader,
        )


_encodings = {}


def _encodings_found():
    if not _encodings:
        pairs = _pairs()
        for name in FAMILY:
            if any(name in pair for pair in pairs):
                _encodings[name] = Encoding(name, pairs)
    return _encodings


def _lookup_key(name):
    return name.lower().replace("_", "-")


def codec_names():
    """The names of the codecs the installed modules serve."""
    return sorted(e.codec_name for e in _encodings_found().values())


def _search(name):
    key = _lookup_key(name)
    for encoding in _encodings_found().values():
        if key in (encoding.codec_name, encoding.codec_name.replace("-big5-", "-big5")):
            return encoding.codec_info()
    return None


# -- the modules' policies as error handlers ---------------------------------


def _hex_escapes(prefix, data):
    return "".join(f"{prefix}{b:02X}" for b in data)


def hex_handler(exc):
    """icv-hex: IL--XX for every byte of illegal input (a surrogate, when
    encoding), NI--XX for every UCS-2BE byte of a character the encoding
    lacks (UTF-16BE beyond the BMP)."""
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
    """icv-translit outside the modules' own policy: "?" for what cannot be
    encoded, U+FFFD for what cannot be decoded."""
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
