#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<harness>/.

Each seed is one hand-made case in the harness's input format (see the comment
at the top of each harness): ordinary text, illegal units, characters BIG5
lacks, hex escapes whole and split, resets and control requests.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent

SKIP_NUL, ILLEGAL_SUBST = 0x0001, 0x0002
ILLEGAL_DISCARD, ILLEGAL_REPLACE_HEX, ILLEGAL_RESTORE_HEX = 0x0100, 0x0200, 0x0400
NON_ID_DISCARD, NON_ID_REPLACE_HEX, NON_ID_RESTORE_HEX = 0x0800, 0x1000, 0x2000
NON_ID_TRANSLIT = 0x4000


def ucs2(*parts):
    """UCS-2BE bytes of strings (as ASCII) and integers (as code units)."""
    out = b""
    for p in parts:
        if isinstance(p, str):
            out += p.encode("utf-16-be")
        else:
            out += struct.pack(">H", p)
    return out


def flags(value):
    return struct.pack("<I", value & 0xFFFFFFFF)


TEXT = ucs2("A", 0x4E00, 0x00E9, 0x3000, 0xFEFF, "z", 0xFA0C, 0x20AC)
ILLEGAL = ucs2("x", 0xD800, 0xDC00, 0xFFFE, "y")
ESCAPES = ucs2("IL--81IL--a4IL--40NI--e9IL--8GIL-")


# ----- stream and split harnesses: the configuration byte first -------------
FORWARD, REVERSE, DESCRIPTORS = 0, 1, 2
SET_FLAGS = 4  # the control request REQ_SET_FLAGS


def config(value):
    return bytes([value])


# ----- stream harness: configuration, flag word, then operations -------------
def convert(piece, room=0xF0):
    assert len(piece) < 256
    return bytes([0, len(piece), room]) + piece


def reset(null_inbuf_pointer=False):
    return bytes([4 | (8 if null_inbuf_pointer else 0)])


def flush(room=0xF0):
    return bytes([5, room])


def control(request, value=0, null_arg=False):
    return bytes([6 | (8 if null_arg else 0), request & 0xFF]) + struct.pack("<i", value)


DROP = bytes([7])

FWD = config(FORWARD)
STREAM = {
    "text": FWD + flags(0) + convert(TEXT) + flush(),
    "tight_room": FWD + flags(0) + convert(TEXT, 1) + convert(b"", 2) + convert(b"", 3) + flush(),
    "illegal_hex": FWD + flags(ILLEGAL_REPLACE_HEX) + convert(ILLEGAL, 13) + convert(b"") + flush(),
    "illegal_stop": FWD + flags(0) + convert(ILLEGAL) + DROP + convert(TEXT) + flush(),
    "non_id_hex": FWD + flags(NON_ID_REPLACE_HEX) + convert(TEXT, 11) + convert(b"") + flush(),
    "translit": FWD + flags(NON_ID_TRANSLIT) + convert(ucs2(0x00E9, 0x2460, 0x0100, 0x1E00))
    + flush(),
    "escape_split": FWD + flags(ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX)
    + convert(ucs2("I")) + convert(ucs2("L-")) + convert(ucs2("-4")) + convert(ucs2("1IL"))
    + flush(1) + flush(),
    "escape_odd_cut": FWD + flags(ILLEGAL_RESTORE_HEX) + convert(ucs2("IL-")[:-1])
    + convert(b"\x2d") + flush(),
    "restore_switched_off": FWD + flags(ILLEGAL_RESTORE_HEX) + convert(ucs2("IL-"))
    + control(SET_FLAGS, 0) + convert(ucs2("B")) + flush(),
    "controls": FWD + flags(0x10) + control(1) + control(5, 2) + control(2) + control(6, 1)
    + control(3) + control(7) + control(0) + control(8) + control(-1) + control(1, 0, True)
    + control(4, -1) + convert(ILLEGAL + TEXT) + reset() + reset(True) + flush(0),
    "all_flags": FWD + flags(0x7FFF) + convert(ILLEGAL + TEXT + ESCAPES, 7) + convert(b"", 200)
    + flush(),
    # A held candidate, then both restore flags cleared: the held text and
    # what follows fill the room exactly, and the call stops there.
    "held_then_cleared": FWD + flags(ILLEGAL_RESTORE_HEX) + convert(ucs2("IL--"), 1)
    + control(SET_FLAGS, 0) + convert(b"\x00\x45\x00", 5) + convert(b"", 5) + flush(),
    "held_then_cleared_reverse": config(REVERSE) + flags(ILLEGAL_RESTORE_HEX) + convert(b"I", 2)
    + control(SET_FLAGS, ILLEGAL_DISCARD) + convert(b"\x41\x80", 4) + convert(b"", 4) + flush(),
    "held_then_other_prefix": config(REVERSE | DESCRIPTORS) + flags(NON_ID_RESTORE_HEX)
    + convert(b"NI-", 1) + control(SET_FLAGS, ILLEGAL_RESTORE_HEX) + convert(b"--41", 2)
    + flush(),
    # A candidate that fails after being held, room for one character only.
    "held_fails_one_char": FWD + flags(ILLEGAL_RESTORE_HEX) + convert(ucs2("IL--4"), 2)
    + convert(ucs2("G"), 2) + convert(b"", 2) + convert(b"", 2) + flush(2),
    "held_fails_one_char_reverse": config(REVERSE) + flags(ILLEGAL_RESTORE_HEX)
    + convert(b"IL--4", 2) + convert(b"G", 2) + convert(b"", 2) + convert(b"", 2)
    + convert(b"", 2) + convert(b"", 2) + flush(2),
    "held_flushed_one_char": config(REVERSE | DESCRIPTORS) + flags(NON_ID_RESTORE_HEX)
    + convert(b"NI--e", 2) + flush(2) + flush(1) + flush(2) + flush(4) + flush(2),
    "held_rest_is_text": FWD + flags(ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX)
    + convert(ucs2("NI-"), 1) + convert(ucs2("--41"), 1) + convert(ucs2("--41"), 40),
}


# ----- split harness: configuration, flag word, pieces (length, room), flag
# changes (place, flag word), text ------------------------------------------
def split(flag_word, pieces, text, cfg=FORWARD, changes=()):
    return (config(cfg) + flags(flag_word) + bytes([len(pieces)])
            + b"".join(bytes(p) for p in pieces) + bytes([len(changes)])
            + b"".join(bytes([place]) + flags(f) for place, f in changes) + text)


BOTH_RESTORE = ILLEGAL_RESTORE_HEX | NON_ID_RESTORE_HEX
HELD = "IL--4GaNI--e" + "\u4e00" + "NI---41IL--41IL--4"
SPLIT = {
    "text": split(0, [(3, 1), (4, 2), (5, 0)], TEXT),
    "illegal_hex": split(ILLEGAL_REPLACE_HEX, [(1, 5), (2, 12)], ILLEGAL + TEXT),
    "illegal_subst": split(ILLEGAL_SUBST | NON_ID_DISCARD, [(3, 3)], ILLEGAL + TEXT),
    "escapes": split(BOTH_RESTORE, [(2, 1), (4, 0), (6, 3), (1, 1)], ESCAPES),
    "escapes_il_only": split(ILLEGAL_RESTORE_HEX, [(10, 2), (6, 1)], ESCAPES + TEXT),
    "translit": split(NON_ID_TRANSLIT, [(1, 1), (3, 2)], ucs2(0x00E9, 0x2460, "a", 0x1E00)),
    "odd_tail": split(0, [(5, 9)], TEXT + b"\x41"),
    # Candidates that fail after being held, with room for one character.
    "held_one_char": split(BOTH_RESTORE, [(2, 2)] * 31, ucs2(HELD)),
    "held_one_char_reverse": split(BOTH_RESTORE, [(1, 2)] * 31,
                                   HELD.replace("\u4e00", "").encode() + b"\xa4\x40IL--4",
                                   cfg=REVERSE),
    "held_one_char_descriptors": split(BOTH_RESTORE | ILLEGAL_DISCARD, [(3, 2)] * 20,
                                       b"IL--4\x80" * 3 + b"NI--e", cfg=REVERSE | DESCRIPTORS),
    # Restore flags changed where a candidate is held.
    "cleared_while_held": split(ILLEGAL_RESTORE_HEX, [(8, 1), (6, 5)], ucs2("IL--E") + b"\x00",
                                changes=[(4, 0)]),
    "cleared_while_held_reverse": split(ILLEGAL_RESTORE_HEX, [(1, 2), (2, 4)], b"IA\x80",
                                        cfg=REVERSE, changes=[(1, ILLEGAL_DISCARD)]),
    "switched_while_held": split(NON_ID_RESTORE_HEX, [(1, 1)] * 8, b"NI---41NI--4",
                                 cfg=REVERSE | DESCRIPTORS,
                                 changes=[(3, BOTH_RESTORE), (10, 0)]),
}

# ----- one-shot harness: str_flags, room (2 bytes), text ---------------------
def oneshot(str_flags, room, text):
    return flags(str_flags) + struct.pack("<H", room) + text


ICONVSTR = {
    "nul": oneshot(0, 100, ucs2("A", 0, "B")),
    "skip_nul": oneshot(SKIP_NUL, 100, ucs2("A", 0, "B")),
    "nul_no_room": oneshot(0, 1, ucs2("A", 0, "B")),
    "surrogate": oneshot(0, 100, ucs2("A", 0xD800)),
    "surrogate_subst": oneshot(ILLEGAL_SUBST, 100, ucs2("A", 0xD800)),
    "odd_tail_subst": oneshot(ILLEGAL_SUBST, 100, ucs2("A") + b"\x00"),
    "odd_tail": oneshot(0x0100, 100, ucs2("A") + b"\x00"),
    "text": oneshot(3, 5, TEXT),
}

# ----- engine harness: configuration, rows, flag word, pieces, text ----------
UCS2_TO_BIG5, BIG5_TO_UCS2, BIG5_TO_BIG5, UCS2_TO_UCS2 = 0, 1, 2, 3
WIDE, DIRECT, COMPOSE, DECOMPOSE = 0x04, 0x08, 0x10, 0x20
DECODE = 0x80


def row(seq, composed):
    """A composition row over "A".."F" (0..5) with a composed-value choice."""
    return bytes([len(seq)]) + bytes(list(seq) + [0] * (4 - len(seq))) + bytes([composed])


def engine(config, rows, flag_word, pieces, text):
    return (bytes([config, len(rows)]) + b"".join(rows) + flags(flag_word)
            + bytes([len(pieces)]) + b"".join(bytes(p) for p in pieces) + text)


DENSE = bytes([0xD7, 0x02, 0, 0, 0x41, 0, 0, 0, 0x80, 0, 0, 0])  # 727, "A", 0x80
ENGINE = {
    "pair": engine(UCS2_TO_BIG5, [], 0, [(3, 2)], TEXT),
    "reverse": engine(BIG5_TO_UCS2, [], ILLEGAL_SUBST, [(1, 3)], b"A\xa4\x40\x80\xa1"),
    "decode": engine(BIG5_TO_UCS2 | DECODE, [], ILLEGAL_REPLACE_HEX | NON_ID_RESTORE_HEX,
                     [(1, 3), (5, 2)], b"A\xa4\x40\xa1\nNI--e9\xc8@ \xa1\x5a" * 3),
    "same": engine(BIG5_TO_BIG5, [], ILLEGAL_RESTORE_HEX,
                   [(2, 1)], b"IL--a4IL--40IL-"),
    "ucs2_both": engine(UCS2_TO_UCS2, [], NON_ID_RESTORE_HEX, [(4, 1)], ESCAPES),
    "wide_in": engine(BIG5_TO_UCS2 | WIDE, [], ILLEGAL_REPLACE_HEX, [(4, 5)], DENSE),
    "wide_out": engine(UCS2_TO_BIG5 | WIDE, [], 0, [(2, 3)], TEXT),
    "direct": engine(UCS2_TO_BIG5 | DIRECT, [], NON_ID_REPLACE_HEX, [(2, 7)],
                     ucs2("a", 0xE9, 0x3001, 0xD800, 0x4E00)),
    "compose": engine(UCS2_TO_BIG5 | COMPOSE, [row([0, 1], 0), row([0], 1), row([2, 3, 4], 3)],
                      0, [(2, 1), (2, 4)], ucs2("ABACDEAD", 0xFEFF, "AB")),
    "compose_cut": engine(UCS2_TO_BIG5 | COMPOSE, [row([0, 1, 2, 3], 2)], 0, [(2, 9)],
                          ucs2("ABC")),
    "decompose": engine(UCS2_TO_BIG5 | DIRECT | COMPOSE | DECOMPOSE,
                        [row([0, 1], 1), row([], 2), row([2, 3, 4, 5], 3)], 0, [(2, 3)],
                        ucs2(0x3001, 0x3002, 0x3003, "z")),
}


def main():
    for harness, seeds in (("stream", STREAM), ("split", SPLIT), ("iconvstr", ICONVSTR),
                           ("engine", ENGINE)):
        directory = HERE / "corpus" / harness
        directory.mkdir(parents=True, exist_ok=True)
        for name, data in seeds.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
