"""The codecs' conversions on libicv and its modules."""

from typing import Optional, Tuple

from _typeshed import ReadableBuffer

EILSEQ: int
EINVAL: int
CONV_ILLEGAL_SUBST: int
CONV_ILLEGAL_DISCARD: int
CONV_ILLEGAL_REPLACE_HEX: int
CONV_ILLEGAL_RESTORE_HEX: int
CONV_NON_ID_DISCARD: int
CONV_NON_ID_REPLACE_HEX: int
CONV_NON_ID_TRANSLIT: int

class Codec:
    """The conversions of one encoding with str, on the modules of a directory."""

    name: str

    def __init__(
        self,
        codec_name: str,
        encoding: str,
        encode_forms: Tuple[Optional[str], Optional[str], Optional[str]],
        decode_form: Optional[str],
        module_dir: str,
        leads: bytes,
        trails: bytes,
        composes: bool,
    ) -> None: ...
    def encode(self, s: str, errors: Optional[str] = ...) -> Tuple[bytes, int]: ...
    def encode_piece(self, s: str, errors: Optional[str], final: bool) -> Tuple[bytes, int]: ...
    def decode(
        self, data: ReadableBuffer, errors: Optional[str] = ..., final: bool = ...
    ) -> Tuple[str, int]: ...

def default_module_dir() -> str: ...
def kind(s: str) -> int: ...
def convert(
    tocode: str, fromcode: str, data: ReadableBuffer, flags: int = ..., module_dir: Optional[str] = ...
) -> Tuple[bytes, int, int, int]: ...
