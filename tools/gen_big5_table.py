#!/usr/bin/env python3
"""Generate the BIG5 tables: encodings/big5_table.cpp (Unicode -> BIG5) and
encodings/big5_decode_table.cpp (BIG5 -> Unicode).

The symbol rows (BIG5 regions 0xA140-0xA3BF, 0xC6A1-0xC8FE, 0xF9D6-0xF9DC) come
from tools/big5_symbols.txt, the one list of them, BIG5 code = Unicode value. The
ideograph rows (every legal code of 0xA440-0xC67E and 0xC940-0xF9D5) come from
the host Python's standard 'big5' codec. The decode table is the forward table
reversed, plus seven decode-only rows: codes that decode although nothing
encodes to them, as the common BIG5 decoders (the host Python's among them)
decode them.

Every count, bound and invariant of the BIG5 table is checked before anything is
written; if one breaks, the script prints what broke, writes nothing and exits
with status 1.

    python3 tools/gen_big5_table.py            # (re)write both tables
    python3 tools/gen_big5_table.py --check    # compare with the committed files

Standard library only (Python 3.11). Other tools import this module: the
function build_rows() is the one source of truth for what BIG5 can write.
"""

from __future__ import annotations

import argparse
import os
import re
import sys
import tempfile
from collections import Counter
from pathlib import Path

TOOLS_DIR = Path(__file__).resolve().parent
REPO_DIR = TOOLS_DIR.parent
SYMBOLS_FILE = TOOLS_DIR / "big5_symbols.txt"
OUTPUT_FILE = REPO_DIR / "encodings" / "big5_table.cpp"
DECODE_OUTPUT_FILE = REPO_DIR / "encodings" / "big5_decode_table.cpp"

TOTAL_ROWS = 13710  # UNICODE_BIG5_TAB_ROWS
DECODE_ROWS = 13717  # BIG5_DECODE_TAB_ROWS
ROWS_PER_LINE = 5

TRAILS = tuple(range(0x40, 0x7F)) + tuple(range(0xA1, 0xFF))

# (first code, last code, rows, source) of every region that holds rows.
REGIONS = (
    (0xA140, 0xA3BF, 401, "symbols"),
    (0xA440, 0xC67E, 5401, "ideographs"),
    (0xC6A1, 0xC8FE, 249, "symbols"),
    (0xC940, 0xF9D5, 7652, "ideographs"),
    (0xF9D6, 0xF9DC, 7, "symbols"),
)

# Codes of the symbol regions that have no row.
UNMAPPED_SYMBOL_CODES = frozenset(
    [0xA15A, 0xA1C3, 0xA1C5, 0xA1FE, 0xA240, 0xA2CC, 0xA2CE]
    + [c for c in range(0xC7FD, 0xC8FF) if (c & 0xFF) in TRAILS]
)

# Ranges of codes that no row may have.
FORBIDDEN_CODE_RANGES = ((0xA3C0, 0xA3FE), (0xF9DD, 0xF9FE), (0xFA00, 0xFEFF))

COMPAT_IDEOGRAPHS = {0xC94A: 0xFA0C, 0xDDFC: 0xFA0D}

# Begin and end rows of the ideograph regions: code -> Unicode.
IDEOGRAPH_EDGE_ROWS = {
    0xA440: 0x4E00, 0xA441: 0x4E59, 0xA442: 0x4E01, 0xA443: 0x4E03, 0xA444: 0x4E43,
    0xC67A: 0x9A6A, 0xC67B: 0x9B31, 0xC67C: 0x9E1B, 0xC67D: 0x9E1E, 0xC67E: 0x7C72,
    0xC940: 0x4E42, 0xC941: 0x4E5C, 0xC942: 0x51F5,
    0xF9D3: 0x9F7E, 0xF9D4: 0x9F49, 0xF9D5: 0x9F98,
}

# Rows where BIG5 mappings differ and this table makes a choice (U+FF0F is
# A241, U+20AC has no row, ...): Unicode -> BIG5 code, or None where the
# Unicode value must have no row.
NOTED_ROWS = {
    0x00A2: 0xA246, 0x00A3: 0xA247, 0x00A5: 0xA244,
    0xFFE0: None, 0xFFE1: None, 0xFFE2: None, 0xFFE3: None, 0xFFE4: None, 0xFFE5: None,
    0x2014: 0xA158, 0x2013: 0xA156, 0x2015: None,
    0x2225: 0xA1FC, 0x2016: None,
    0x2022: 0xA145, 0x2027: None,
    0x203E: 0xA1C2, 0x00AF: None,
    0xFF0F: 0xA241, 0xFF3C: 0xA242, 0x2215: None,
    0x223C: 0xA1E3, 0xFF5E: None,
    0x2295: None, 0x2299: None,
    0xFF64: 0xA14E, 0xFE51: None,
    0x5341: 0xA451, 0x5345: 0xA4CA, 0x5344: 0xA2CD,
    0x5140: 0xA461, 0xFA0C: 0xC94A, 0x55C0: 0xDCD1, 0xFA0D: 0xDDFC,
    0x20AC: None, 0x30FB: None, 0x02CD: None, 0x2574: None,
    0x00A1: None, 0xFF65: None,
    0x3000: 0xA140, 0x4E00: 0xA440, 0x7881: 0xF9D6, 0x5AFA: 0xF9DC,
    **{u: None for u in (*range(0x0410, 0x0414), *range(0x041D, 0x0423))},
}

# Codes that no Unicode value encodes to but that decode, as the common BIG5
# decoders decode them: BIG5 code -> Unicode.
DECODE_ONLY_ROWS = {
    0xA15A: 0x2574, 0xA1C3: 0xFFE3, 0xA1C5: 0x02CD, 0xA1FE: 0xFF0F,
    0xA240: 0xFF3C, 0xA2CC: 0x5341, 0xA2CE: 0x5345,
}

FIRST_ROW = (0x00A2, 0xA246)
LAST_ROW = (0xFF64, 0xA14E)


class TableError(Exception):
    """The input or the table breaks one of the counts or invariants below."""


def is_legal_code(code: int) -> bool:
    """A two-byte BIG5 code: lead 0xA1-0xF9, trail 0x40-0x7E or 0xA1-0xFE."""
    return 0xA1 <= code >> 8 <= 0xF9 and (code & 0xFF) in TRAILS


def next_code(code: int) -> int:
    """The legal two-byte code after `code` (trail 0x7E -> 0xA1, 0xFE -> next lead's 0x40)."""
    lead, trail = code >> 8, code & 0xFF
    if trail == 0x7E:
        return (lead << 8) | 0xA1
    if trail == 0xFE:
        return ((lead + 1) << 8) | 0x40
    return code + 1


def legal_codes(first: int, last: int) -> list[int]:
    """Every legal code from `first` to `last`, both included."""
    return [(lead << 8) | t for lead in range(first >> 8, (last >> 8) + 1) for t in TRAILS
            if first <= ((lead << 8) | t) <= last]


_ENTRY = re.compile(r"^([0-9A-Fa-f]{4})(?:[-\u2013]([0-9A-Fa-f]{4}))?"
                    r"=([0-9A-Fa-f]{4,6})(?:[-\u2013]([0-9A-Fa-f]{4,6}))?$")


def parse_symbols(path: Path = SYMBOLS_FILE) -> list[tuple[int, int]]:
    """(code, Unicode) pairs of the symbol listing, in the listing's order."""
    pairs: list[tuple[int, int]] = []
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise TableError(f"cannot read {path}: {e}") from e
    for lineno, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0]
        for entry in line.split(";"):
            entry = entry.strip().rstrip(".").strip()
            if not entry:
                continue
            where = f"{path.name}:{lineno}: '{entry}'"
            m = _ENTRY.match(entry)
            if not m:
                raise TableError(f"{where}: not of the form CODE=U or FIRST-LAST=FROM-TO")
            first = int(m.group(1), 16)
            last = int(m.group(2), 16) if m.group(2) else first
            ufrom = int(m.group(3), 16)
            uto = int(m.group(4), 16) if m.group(4) else ufrom
            if bool(m.group(2)) != bool(m.group(4)):
                raise TableError(f"{where}: a range needs a range on both sides")
            if not is_legal_code(first) or not is_legal_code(last):
                raise TableError(f"{where}: not a legal two-byte BIG5 code")
            codes = [first]
            while codes[-1] < last:
                codes.append(next_code(codes[-1]))
            if codes[-1] != last:
                raise TableError(f"{where}: range does not end on a legal code")
            if uto < ufrom or uto - ufrom + 1 != len(codes):
                raise TableError(f"{where}: {len(codes)} codes but "
                                 f"{uto - ufrom + 1} Unicode values")
            pairs.extend(zip(codes, range(ufrom, uto + 1)))
    return pairs


def ideograph_pairs() -> list[tuple[int, int]]:
    """(code, Unicode) pairs of the two ideograph regions from Python's 'big5' codec."""
    pairs: list[tuple[int, int]] = []
    for first, last, _, source in REGIONS:
        if source != "ideographs":
            continue
        for code in legal_codes(first, last):
            try:
                text = bytes([code >> 8, code & 0xFF]).decode("big5")
            except UnicodeDecodeError as e:
                raise TableError(f"the host's big5 codec has no character for "
                                 f"0x{code:04X}") from e
            if len(text) != 1:
                raise TableError(f"the host's big5 codec gives {len(text)} characters "
                                 f"for 0x{code:04X}")
            pairs.append((code, ord(text)))
    return pairs


def check_rows(rows: list[tuple[int, int]]) -> list[str]:
    """Every count and invariant of the table; returns the list of what breaks."""
    errors: list[str] = []
    err = errors.append

    if len(rows) != TOTAL_ROWS:
        err(f"{len(rows)} rows in all, expected {TOTAL_ROWS}")

    keys = [k for k, _ in rows]
    values = [v for _, v in rows]
    for i in range(1, len(keys)):
        if keys[i - 1] >= keys[i]:
            err(f"keys not strictly ascending at row {i}: "
                f"U+{keys[i - 1]:04X} then U+{keys[i]:04X}")
            break
    if len(set(keys)) != len(keys):
        dups = sorted(k for k, n in Counter(keys).items() if n > 1)[:5]
        err("duplicate Unicode keys: " + ", ".join(f"U+{k:04X}" for k in dups))
    if len(set(values)) != len(values):
        seen: dict[int, int] = {}
        dups = []
        for k, v in rows:
            if v in seen:
                dups.append(f"0x{v:04X} (U+{seen[v]:04X}, U+{k:04X})")
            seen[v] = k
        err("duplicate BIG5 values: " + ", ".join(dups[:5]))

    if rows:
        if rows[0] != FIRST_ROW:
            err(f"first row is U+{rows[0][0]:04X}=0x{rows[0][1]:04X}, "
                f"expected U+{FIRST_ROW[0]:04X}=0x{FIRST_ROW[1]:04X}")
        if rows[-1] != LAST_ROW:
            err(f"last row is U+{rows[-1][0]:04X}=0x{rows[-1][1]:04X}, "
                f"expected U+{LAST_ROW[0]:04X}=0x{LAST_ROW[1]:04X}")
    for k, v in rows:
        if not 0x80 <= k <= 0xFFFF:
            err(f"key U+{k:04X} outside U+0080-U+FFFF")
        if not 0xA140 <= v <= 0xF9DC:
            err(f"value 0x{v:04X} (U+{k:04X}) outside 0xA140-0xF9DC")
        if not is_legal_code(v):
            err(f"value 0x{v:04X} (U+{k:04X}) is not a legal two-byte BIG5 code")
        for lo, hi in FORBIDDEN_CODE_RANGES:
            if lo <= v <= hi:
                err(f"value 0x{v:04X} (U+{k:04X}) lies in 0x{lo:04X}-0x{hi:04X}")

    by_code = {v: k for k, v in rows}
    in_region = 0
    for first, last, want, source in REGIONS:
        codes = legal_codes(first, last)
        have = [c for c in codes if c in by_code]
        in_region += len(have)
        if len(have) != want:
            err(f"region 0x{first:04X}-0x{last:04X}: {len(have)} rows, expected {want}")
        missing = {c for c in codes if c not in by_code}
        if source == "ideographs":
            if missing:
                err(f"region 0x{first:04X}-0x{last:04X}: no row for "
                    + ", ".join(f"0x{c:04X}" for c in sorted(missing)[:5]))
            for c in have:
                u = by_code[c]
                if c in COMPAT_IDEOGRAPHS:
                    if u != COMPAT_IDEOGRAPHS[c]:
                        err(f"0x{c:04X}=U+{u:04X}, expected U+{COMPAT_IDEOGRAPHS[c]:04X}")
                    continue
                top = 0x9F9C if first == 0xA440 else 0x9FFF
                if not 0x4E00 <= u <= top:
                    err(f"ideograph 0x{c:04X}=U+{u:04X} outside U+4E00-U+{top:04X}")
        else:
            want_missing = {c for c in codes if c in UNMAPPED_SYMBOL_CODES}
            if missing != want_missing:
                extra = sorted(missing - want_missing)
                lost = sorted(want_missing - missing)
                if extra:
                    err(f"region 0x{first:04X}-0x{last:04X}: unexpected codes without a "
                        "row: " + ", ".join(f"0x{c:04X}" for c in extra[:8]))
                if lost:
                    err(f"region 0x{first:04X}-0x{last:04X}: codes that must have no row "
                        "have one: " + ", ".join(f"0x{c:04X}" for c in lost[:8]))
    if in_region != len(by_code):
        err(f"{len(by_code) - in_region} values lie outside the five regions")

    for code, u in IDEOGRAPH_EDGE_ROWS.items():
        if by_code.get(code) != u:
            got = by_code.get(code)
            err(f"0x{code:04X} should be U+{u:04X}, is "
                + ("no row" if got is None else f"U+{got:04X}"))

    by_key = dict(rows)
    for u, code in NOTED_ROWS.items():
        got = by_key.get(u)
        if got != code:
            err(f"U+{u:04X} should be " + ("no row" if code is None else f"0x{code:04X}")
                + ", is " + ("no row" if got is None else f"0x{got:04X}"))
    return errors


def build_rows(symbols: Path = SYMBOLS_FILE) -> list[tuple[int, int]]:
    """The checked forward table: (Unicode, BIG5 code) rows ascending by Unicode.

    Raises TableError when an input or an invariant of the table breaks.
    """
    pairs = parse_symbols(symbols)
    sym_codes = [c for c, _ in pairs]
    for c in sym_codes:
        if not any(f <= c <= l and s == "symbols" for f, l, _, s in REGIONS):
            raise TableError(f"symbol listing has code 0x{c:04X} outside the symbol regions")
    if len(set(sym_codes)) != len(sym_codes):
        raise TableError("symbol listing names a code twice")
    pairs += ideograph_pairs()
    rows = sorted((u, c) for c, u in pairs)
    errors = check_rows(rows)
    if errors:
        raise TableError("the table breaks its invariants:\n  "
                         + "\n  ".join(errors))
    return rows


def check_decode_rows(decode: list[tuple[int, int]],
                      rows: list[tuple[int, int]]) -> list[str]:
    """The decode table against the forward table; returns the list of what breaks."""
    errors: list[str] = []
    err = errors.append
    if len(decode) != DECODE_ROWS:
        err(f"{len(decode)} decode rows, expected {DECODE_ROWS}")
    codes = [c for c, _ in decode]
    if any(a >= b for a, b in zip(codes, codes[1:])):
        err("decode codes not strictly ascending")
    by_code = dict(decode)
    for u, c in rows:
        if by_code.get(c) != u:
            err(f"0x{c:04X} must decode to U+{u:04X}, the value that encodes to it")
    forward_codes = {c for _, c in rows}
    for c, u in DECODE_ONLY_ROWS.items():
        if c in forward_codes:
            err(f"decode-only code 0x{c:04X} has a forward row")
        if by_code.get(c) != u:
            err(f"decode-only code 0x{c:04X} must decode to U+{u:04X}")
        try:
            host = bytes([c >> 8, c & 0xFF]).decode("big5")
        except UnicodeDecodeError:
            host = None
        if host != chr(u):
            err(f"the host's big5 codec decodes 0x{c:04X} otherwise than U+{u:04X}")
    extra = set(codes) - forward_codes - set(DECODE_ONLY_ROWS)
    if extra:
        err("decode rows without a source: " + ", ".join(f"0x{c:04X}" for c in sorted(extra)[:5]))
    for c, u in decode:
        if not is_legal_code(c):
            err(f"decode code 0x{c:04X} is not a legal two-byte BIG5 code")
        # What a code decodes to is written as one UCS-2 code unit, and is never
        # the byte-order mark, which a UCS-2 reader would drop.
        if not 0x80 <= u <= 0xFFFD or 0xD800 <= u <= 0xDFFF or u == 0xFEFF:
            err(f"0x{c:04X} decodes to U+{u:04X}, which is no UCS-2 character")
    return errors


def build_decode_rows(rows: list[tuple[int, int]]) -> list[tuple[int, int]]:
    """The checked decode table: (BIG5 code, Unicode) rows ascending by code.

    Raises TableError when an invariant breaks.
    """
    decode = sorted([(c, u) for u, c in rows] + list(DECODE_ONLY_ROWS.items()))
    errors = check_decode_rows(decode, rows)
    if errors:
        raise TableError("the decode table breaks its invariants:\n  " + "\n  ".join(errors))
    return decode


def writable_unicode(rows: list[tuple[int, int]] | None = None) -> frozenset[int]:
    """Every Unicode value the module can write: ASCII and the table's keys."""
    if rows is None:
        rows = build_rows()
    return frozenset(range(0x80)) | frozenset(k for k, _ in rows)


def row_lines(rows: list[tuple[int, int]]) -> list[str]:
    """The rows as C initialisers {key, value}, ROWS_PER_LINE to a line."""
    return ["    " + " ".join(f"{{0x{k:04X}, 0x{v:04X}}}," for k, v in rows[i:i + ROWS_PER_LINE])
            for i in range(0, len(rows), ROWS_PER_LINE)]


def render(rows: list[tuple[int, int]]) -> str:
    """The text of encodings/big5_table.cpp."""
    out = [
        "// Generated by tools/gen_big5_table.py from tools/big5_symbols.txt and the",
        "// host Python's big5 codec. Do not edit: regenerate with",
        "//     python3 tools/gen_big5_table.py",
        "// and check with --check.",
        "//",
        f"// unicode_big5_tab: {len(rows)} rows {{Unicode, BIG5 code}}, ascending by Unicode.",
        "// big5_unicode_tab: one placeholder row {0, 0}, which big5_desc searches; the",
        "// full decode table is big5_decode_tab (big5_decode_table.cpp).",
        "// big5_encode_index: the forward lookup in constant time, and",
        "// big5_store_index: the bytes of every UCS-2BE code unit ready to store,",
        "// both built from unicode_big5_tab by the compiler.",
        "",
        '#include "big5_encode_index.h"',
        '#include "big5_store_index.h"',
        '#include "BIG5_exports.h"',
        "",
        "// clang-format off",
        "constexpr struct map_row unicode_big5_tab[UNICODE_BIG5_TAB_ROWS] = {",
    ]
    out += row_lines(rows)
    out += [
        "};",
        "",
        "const struct map_row big5_unicode_tab[BIG5_UNICODE_TAB_ROWS] = {{0, 0}};",
        "// clang-format on",
        "",
        "constinit const big5_encode_index_t big5_encode_index =",
        "    make_big5_encode_index(unicode_big5_tab);",
        "constinit const big5_store_index_t big5_store_index =",
        "    make_big5_store_index(unicode_big5_tab);",
        "",
    ]
    return "\n".join(out)


def render_decode(decode: list[tuple[int, int]]) -> str:
    """The text of encodings/big5_decode_table.cpp."""
    only = "; ".join(f"{c:04X}={u:04X}" for c, u in sorted(DECODE_ONLY_ROWS.items()))
    out = [
        "// Generated by tools/gen_big5_table.py from tools/big5_symbols.txt and the",
        "// host Python's big5 codec. Do not edit: regenerate with",
        "//     python3 tools/gen_big5_table.py",
        "// and check with --check.",
        "//",
        f"// big5_decode_tab: {len(decode)} rows {{BIG5 code, Unicode}}, ascending by code:",
        "// every row of unicode_big5_tab reversed, and seven decode-only rows, codes",
        "// that decode although nothing encodes to them:",
        f"//     {only}.",
        "// big5_decode_index: the lookup in constant time, built from big5_decode_tab",
        "// by the compiler.",
        "",
        '#include "big5_decode_index.h"',
        '#include "BIG5_exports.h"',
        "",
        "// clang-format off",
        "constexpr struct map_row big5_decode_tab[BIG5_DECODE_TAB_ROWS] = {",
    ]
    out += row_lines(decode)
    out += [
        "};",
        "// clang-format on",
        "",
        "constinit const big5_decode_index_t big5_decode_index =",
        "    make_big5_decode_index(big5_decode_tab);",
        "",
    ]
    return "\n".join(out)


def write_atomically(path: Path, text: str) -> None:
    path.parent.mkdir(parents=True, exist_ok=True)
    fd, tmp = tempfile.mkstemp(prefix=path.name + ".", dir=path.parent)
    try:
        with os.fdopen(fd, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        os.chmod(tmp, 0o644)
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise


def check_file(path: Path, text: str, regenerate_hint: str) -> int:
    """Compare `text` with the committed `path`; 0 when equal."""
    try:
        committed = path.read_text(encoding="utf-8")
    except OSError as e:
        print(f"{path}: cannot read: {e}", file=sys.stderr)
        return 1
    if committed != text:
        old, new = committed.splitlines(), text.splitlines()
        for n, (a, b) in enumerate(zip(old, new), 1):
            if a != b:
                print(f"{path}:{n}: differs from the generated text\n"
                      f"  committed: {a}\n  generated: {b}", file=sys.stderr)
                break
        else:
            print(f"{path}: {len(old)} lines, generated text has {len(new)}",
                  file=sys.stderr)
        print(f"{path} is out of date; run {regenerate_hint}", file=sys.stderr)
        return 1
    return 0


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="regenerate in memory and compare with the committed file")
    ap.add_argument("--symbols", type=Path, default=SYMBOLS_FILE,
                    help="symbol listing (default: %(default)s)")
    ap.add_argument("--output", type=Path, default=OUTPUT_FILE,
                    help="generated forward table (default: %(default)s)")
    ap.add_argument("--decode-output", type=Path, default=DECODE_OUTPUT_FILE,
                    help="generated decode table (default: %(default)s)")
    args = ap.parse_args(argv)
    try:
        rows = build_rows(args.symbols)
        decode = build_decode_rows(rows)
    except TableError as e:
        print(f"gen_big5_table: {e}\nnothing written.", file=sys.stderr)
        return 1
    outputs = ((args.output, render(rows), len(rows)),
               (args.decode_output, render_decode(decode), len(decode)))
    if args.check:
        rc = 0
        for path, text, count in outputs:
            if check_file(path, text, "python3 tools/gen_big5_table.py") == 0:
                print(f"{path}: up to date, {count} rows, all invariants hold")
            else:
                rc = 1
        return rc
    for path, text, count in outputs:
        write_atomically(path, text)
        print(f"wrote {path}: {count} rows")
    return 0


if __name__ == "__main__":
    sys.exit(main())
