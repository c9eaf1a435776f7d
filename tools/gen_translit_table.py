#!/usr/bin/env python3
"""Generate translit/translit_table.cpp, the table of the transliteration plug-in.

For every character that the module cannot write (neither ASCII nor a key of
unicode_big5_tab, which tools/gen_big5_table.py builds: one source of truth),
the plug-in may offer an approximation made only of characters the module can
write, at most 8 of them. They come from

1. the curated list tools/translit_curated.txt, which takes precedence; else
2. Unicode's decomposition data (Python's unicodedata): the character's
   compatibility composition (NFKC), each part of which is kept when writable,
   replaced by its curated approximation, or else, when it is a letter, reduced
   to its base letter by dropping the diacritics of its canonical decomposition
   that the curated list drops (é -> e; never a negating overlay, as in ≮).

An approximation is discarded when a part cannot be made writable, when it
would be longer than 8 values, or when it would turn a non-space character into
nothing but spaces (U+02D8 BREVE decomposes to a space and a combining mark).

    python3 tools/gen_translit_table.py            # (re)write translit/translit_table.cpp
    python3 tools/gen_translit_table.py --check    # compare with the committed file

Standard library only (Python 3.11 or later). Only characters of the Unicode
version REPERTOIRE_VERSION are approximated: tools/unicode_repertoire.txt lists
them. A later unicodedata assigns more characters but keeps the decompositions
of these, so the table is the same under every Python from 3.11 on. Moving the
table to a newer Unicode version means rewriting that list under a Python of
that version (--write-repertoire) and changing REPERTOIRE_VERSION.

    python3 tools/gen_translit_table.py --write-repertoire
"""

from __future__ import annotations

import argparse
import re
import sys
import unicodedata
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen_big5_table as big5  # noqa: E402  (the BIG5 table: one source of truth)

TOOLS_DIR = big5.TOOLS_DIR
REPO_DIR = big5.REPO_DIR
CURATED_FILE = TOOLS_DIR / "translit_curated.txt"
REPERTOIRE_FILE = TOOLS_DIR / "unicode_repertoire.txt"
REPERTOIRE_VERSION = "14.0.0"
OUTPUT_FILE = REPO_DIR / "translit" / "translit_table.cpp"

MAX_VALUES = 8  # the module's transliteration buffer: 8 values, 32 bytes
MAX_CODE_POINT = 0x10FFFF
ROWS_PER_LINE = 4
POOL_PER_LINE = 10


class TranslitError(Exception):
    """The curated list or the generated table breaks a rule."""


def _version(text: str) -> tuple[int, ...]:
    return tuple(int(part) for part in text.split("."))


def repertoire_ranges() -> list[tuple[int, int]]:
    """The host's assigned code points from U+0080 up, as (first, last) ranges."""
    ranges: list[tuple[int, int]] = []
    first = None
    for cp in range(0x80, MAX_CODE_POINT + 2):
        assigned = cp <= MAX_CODE_POINT and unicodedata.category(chr(cp)) != "Cn"
        if assigned and first is None:
            first = cp
        elif not assigned and first is not None:
            ranges.append((first, cp - 1))
            first = None
    return ranges


def render_repertoire(ranges: list[tuple[int, int]]) -> str:
    lines = [
        f"# The code points from U+0080 up that Unicode {REPERTOIRE_VERSION} assigns (every general",
        "# category but Cn), as ranges FIRST..LAST in hex. tools/gen_translit_table.py",
        "# approximates only these. Written by",
        "#     python3 tools/gen_translit_table.py --write-repertoire",
        f"# under a Python whose unicodedata is Unicode {REPERTOIRE_VERSION}.",
    ]
    lines += [f"{a:04X}..{b:04X}" for a, b in ranges]
    return "\n".join(lines) + "\n"


def parse_repertoire(path: Path) -> frozenset[int]:
    """The code points of the repertoire file."""
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise TranslitError(f"cannot read {path}: {e}") from e
    points: set[int] = set()
    for n, line in enumerate(text.splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        m = re.fullmatch(r"([0-9A-F]{4,6})\.\.([0-9A-F]{4,6})", line)
        if not m:
            raise TranslitError(f"{path.name}:{n}: malformed range {line!r}")
        first, last = int(m.group(1), 16), int(m.group(2), 16)
        if first > last or last > MAX_CODE_POINT:
            raise TranslitError(f"{path.name}:{n}: bad range {line!r}")
        points.update(range(first, last + 1))
    return frozenset(points)


def check_host_unicode() -> None:
    """An older unicodedata lacks characters of the repertoire."""
    if _version(unicodedata.unidata_version) < _version(REPERTOIRE_VERSION):
        raise TranslitError(f"Python's unicodedata is Unicode {unicodedata.unidata_version}, "
                            f"older than the repertoire's {REPERTOIRE_VERSION}")


_TOKEN = re.compile(r'\s*(?:"([^"]*)"|([0-9A-Fa-f]{1,6}))')


def parse_curated(path: Path, writable: frozenset[int],
                  repertoire: frozenset[int]) -> dict[int, tuple[int, ...]]:
    """The curated approximations: code point -> output values."""
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise TranslitError(f"cannot read {path}: {e}") from e
    curated: dict[int, tuple[int, ...]] = {}
    for lineno, raw in enumerate(text.splitlines(), 1):
        line = raw.split("#", 1)[0].strip()
        if not line:
            continue
        where = f"{path.name}:{lineno}"
        m = re.match(r"([0-9A-Fa-f]{1,6})(?:\.\.([0-9A-Fa-f]{1,6}))?\s+(.*)$", line)
        if not m:
            raise TranslitError(f"{where}: expected KEY OUTPUT..., got '{line}'")
        first = int(m.group(1), 16)
        last = int(m.group(2), 16) if m.group(2) else first
        rest, out = m.group(3), []
        pos = 0
        while pos < len(rest):
            t = _TOKEN.match(rest, pos)
            if not t or t.end() == pos:
                raise TranslitError(f"{where}: cannot read output '{rest[pos:].strip()}'")
            if t.group(1) is not None:
                out.extend(ord(c) for c in t.group(1))
            else:
                out.append(int(t.group(2), 16))
            pos = t.end()
            while pos < len(rest) and rest[pos].isspace():
                pos += 1
        out_t = tuple(out)
        if len(out_t) > MAX_VALUES:
            raise TranslitError(f"{where}: {len(out_t)} output values, at most {MAX_VALUES}")
        bad = [v for v in out_t if v not in writable]
        if bad:
            raise TranslitError(f"{where}: output U+{bad[0]:04X} is not writable "
                                "(neither ASCII nor in unicode_big5_tab)")
        if first > last or last > MAX_CODE_POINT:
            raise TranslitError(f"{where}: bad key range")
        keys = [first] if first == last else [
            c for c in range(first, last + 1) if c in repertoire]
        for k in keys:
            if k in writable:
                raise TranslitError(f"{where}: U+{k:04X} is writable and must not be "
                                    "approximated")
            if k in curated:
                raise TranslitError(f"{where}: U+{k:04X} is listed twice")
            curated[k] = out_t
    return curated


def _part(c: str, writable: frozenset[int],
          curated: dict[int, tuple[int, ...]]) -> tuple[int, ...] | None:
    """One part of a decomposition made writable, or None."""
    cp = ord(c)
    if cp in writable:
        return (cp,)
    if cp in curated:
        return curated[cp]
    nfd = unicodedata.normalize("NFD", c)
    if nfd == c:
        return None
    out: list[int] = []
    base_is_letter = unicodedata.category(nfd[0]).startswith("L")
    for d in nfd:
        if unicodedata.category(d).startswith("M"):
            # A diacritic on a letter is dropped when the curated list drops it
            # on its own; any other mark (a negating overlay, a kana sound mark,
            # a mark on a symbol) leaves the part without an approximation.
            if base_is_letter and curated.get(ord(d)) == ():
                continue
            return None
        if ord(d) in writable:
            out.append(ord(d))
        elif ord(d) in curated:
            out.extend(curated[ord(d)])
        else:
            return None
    return tuple(out)


def approximate(cp: int, writable: frozenset[int], curated: dict[int, tuple[int, ...]],
                repertoire: frozenset[int]) -> tuple[int, ...] | None:
    """The approximation of one unwritable code point, or None."""
    if cp in curated:
        return curated[cp]
    c = chr(cp)
    if cp not in repertoire or unicodedata.category(c) in ("Cs", "Co"):
        return None
    nfkc = unicodedata.normalize("NFKC", c)
    if nfkc == c and unicodedata.normalize("NFD", c) == c:
        return None  # no decomposition at all
    out: list[int] = []
    for part in nfkc:
        got = _part(part, writable, curated)
        if got is None:
            return None
        out.extend(got)
    if not out or len(out) > MAX_VALUES:
        return None
    if all(chr(v).isspace() for v in out) and not c.isspace():
        return None  # a spacing diacritic would become a bare space
    return tuple(out)


def build_table() -> tuple[list[tuple[int, tuple[int, ...]]], dict[str, int]]:
    """The checked approximations, ascending by code point, and some counts."""
    check_host_unicode()
    repertoire = parse_repertoire(REPERTOIRE_FILE)
    rows = big5.build_rows()
    writable = big5.writable_unicode(rows)
    curated = parse_curated(CURATED_FILE, writable, repertoire)
    table: list[tuple[int, tuple[int, ...]]] = []
    for cp in range(0x80, MAX_CODE_POINT + 1):
        if cp in writable:
            continue
        out = approximate(cp, writable, curated, repertoire)
        if out is not None:
            table.append((cp, out))

    # Invariants of the generated table, checked before anything is written.
    keys = [k for k, _ in table]
    if any(a >= b for a, b in zip(keys, keys[1:])):
        raise TranslitError("keys not strictly ascending")
    for k, out in table:
        if k in writable:
            raise TranslitError(f"U+{k:04X} is writable but approximated")
        if len(out) > MAX_VALUES:
            raise TranslitError(f"U+{k:04X}: {len(out)} output values")
        if any(v not in writable or v > 0xFFFF for v in out):
            raise TranslitError(f"U+{k:04X}: an output value is not writable")
    must = {0x00E9: (0x65,), 0x20AC: tuple(map(ord, "EUR")), 0x2015: (0x2014,),
            0xFB01: tuple(map(ord, "fi")), 0xFF61: (0x3002,), 0xFFE0: (0x00A2,)}
    got = dict(table)
    for k, out in must.items():
        if got.get(k) != out:
            raise TranslitError(f"U+{k:04X} should give {out}, gives {got.get(k)}")
    counts = {
        "rows": len(table),
        "curated": sum(1 for k, _ in table if k in curated),
        "dropped": sum(1 for _, out in table if not out),
        "bmp": sum(1 for k, _ in table if k <= 0xFFFF),
    }
    return table, counts


def render(table: list[tuple[int, tuple[int, ...]]], counts: dict[str, int]) -> str:
    pool: list[int] = []
    index: list[tuple[int, int, int]] = []
    for k, out in table:
        index.append((k, len(pool) if out else 0, len(out)))
        pool.extend(out)
    if len(pool) > 0xFFFF:
        raise TranslitError(f"output pool of {len(pool)} values does not fit 16-bit offsets")
    lines = [
        "// Generated by tools/gen_translit_table.py from tools/translit_curated.txt, the",
        f"// decompositions of the Unicode {REPERTOIRE_VERSION} characters "
        "(tools/unicode_repertoire.txt,",
        "// Python's unicodedata) and the BIG5 table of tools/gen_big5_table.py.",
        "// Do not edit: regenerate with",
        "//     python3 tools/gen_translit_table.py",
        "// and check with --check.",
        "//",
        f"// {counts['rows']} approximations ({counts['curated']} curated, "
        f"{counts['dropped']} drop the character, {counts['bmp']} in the BMP);",
        "// every output value is ASCII or a key of unicode_big5_tab.",
        "",
        '#include "translit_table.h"',
        "",
        "namespace cjkv_translit {",
        "",
        "// clang-format off",
        f"const uint16_t kPool[{max(len(pool), 1)}] = {{",
    ]
    if not pool:
        lines.append("    0,")
    for i in range(0, len(pool), POOL_PER_LINE):
        lines.append("    " + " ".join(f"0x{v:04X}," for v in pool[i:i + POOL_PER_LINE]))
    lines += ["};", "", f"const Row kRows[{len(index)}] = {{"]
    for i in range(0, len(index), ROWS_PER_LINE):
        lines.append("    " + " ".join(f"{{0x{k:05X}, {o}, {n}}},"
                                       for k, o, n in index[i:i + ROWS_PER_LINE]))
    lines += [
        "};",
        "// clang-format on",
        "",
        f"const uint32_t kRowCount = {len(index)};",
        "",
        "} // namespace cjkv_translit",
        "",
    ]
    return "\n".join(lines)


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="regenerate in memory and compare with the committed file")
    ap.add_argument("--write-repertoire", action="store_true",
                    help=f"rewrite {REPERTOIRE_FILE.name} from this Python's unicodedata")
    ap.add_argument("--output", type=Path, default=OUTPUT_FILE,
                    help="generated source (default: %(default)s)")
    args = ap.parse_args(argv)
    if args.write_repertoire:
        if unicodedata.unidata_version != REPERTOIRE_VERSION:
            print(f"gen_translit_table: the repertoire is Unicode {REPERTOIRE_VERSION}, this "
                  f"Python's unicodedata {unicodedata.unidata_version}; change "
                  "REPERTOIRE_VERSION first.\nnothing written.", file=sys.stderr)
            return 1
        big5.write_atomically(REPERTOIRE_FILE, render_repertoire(repertoire_ranges()))
        print(f"wrote {REPERTOIRE_FILE}")
        return 0
    try:
        table, counts = build_table()
        text = render(table, counts)
    except (TranslitError, big5.TableError) as e:
        print(f"gen_translit_table: {e}\nnothing written.", file=sys.stderr)
        return 1
    if args.check:
        rc = big5.check_file(args.output, text, "python3 tools/gen_translit_table.py")
        if rc == 0 and unicodedata.unidata_version == REPERTOIRE_VERSION:
            # Under the repertoire's own version the list itself can be checked too.
            rc = big5.check_file(REPERTOIRE_FILE, render_repertoire(repertoire_ranges()),
                                 "python3 tools/gen_translit_table.py --write-repertoire")
        if rc == 0:
            print(f"{args.output}: up to date, {counts['rows']} approximations")
        return rc
    big5.write_atomically(args.output, text)
    print(f"wrote {args.output}: {counts['rows']} approximations "
          f"({counts['curated']} curated, {counts['dropped']} dropping)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
