#!/usr/bin/env python3
"""Generate translit/translit_table.cpp, the table of the transliteration plug-in,
and tools/translit_coverage.txt, its coverage report.

For every character that a target cannot write, the plug-in may offer an
approximation made only of characters the target can write (ASCII or a key of
its Unicode table), at most 8 of them. The plug-in has two tables:

- BIG5's, whose table tools/gen_big5_table.py builds (one source of truth):
  `transliterate` answers from it;
- ASCII's, the approximations every target can write, for the characters
  where BIG5's answer may not serve another target: those BIG5 writes itself
  (“ ” — …, which BIG5's table never holds) and those whose BIG5 answer is
  not ASCII. `transliterate_generic` answers from it; the engine asks it when
  the target cannot write BIG5's answer. It leaves out every character BIG5
  lacks and has no answer for, so that what BIG5 gets stays as it is.

Each approximation comes from the first of these that gives one
(tools/translit_sources.py reads them from the Debian packages unicode-data
and unicode-cldr-core):

1. curated (BIG5's table only): tools/translit_curated.txt, only rows that
   beat the data, each with its reason;
2. decomposition: the canonical or compatibility decomposition of
   UnicodeData.txt, with its combining diacritics dropped (é -> e; never a
   negating overlay, as in ≮, nor any other mark);
3. cldr: CLDR's transforms Latin-ASCII, then Fullwidth-Halfwidth (either way);
4. unihan-traditional, then unihan-semantic: Unihan's kTraditionalVariant,
   then kSemanticVariant. Of several forms the target has, the most common by
   Unihan's kFrequency, then the first listed.

A part of a decomposition or of a transform's output that the target cannot
write is approximated by the same rules. An approximation is discarded when a
part cannot be made writable, when it is longer than 8 values, or when it
turns a non-space character into nothing but spaces (U+02D8 BREVE decomposes
to a space and a combining mark).

The coverage report counts the rows by source and block, the simplified
ideographs of GB2312 that get a traditional form, and compares the plug-in
with glibc's BIG5//TRANSLIT (tools/translit_glibc.py) and with the previous
plug-in (tools/translit_previous.txt). A character that glibc approximates
and the plug-in does not must have a reason in tools/translit_refused.txt.

    python3 tools/gen_translit_table.py            # (re)write the table and report
    python3 tools/gen_translit_table.py --check    # compare with the committed files

Standard library only (Python 3.11 or later). Without glibc's BIG5 converter
the report's glibc section cannot be made: writing refuses, --check compares
the table only. Without the data packages, --check exits with status 77,
which the test suite reports as skipped.
"""

from __future__ import annotations

import argparse
import re
import sys
from collections import Counter
from dataclasses import dataclass
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import gen_big5_table as big5  # noqa: E402  (the BIG5 table: one source of truth)
import translit_sources as src  # noqa: E402

TOOLS_DIR = big5.TOOLS_DIR
REPO_DIR = big5.REPO_DIR
CURATED_FILE = TOOLS_DIR / "translit_curated.txt"
REFUSED_FILE = TOOLS_DIR / "translit_refused.txt"
PREVIOUS_FILE = TOOLS_DIR / "translit_previous.txt"
OUTPUT_FILE = REPO_DIR / "translit" / "translit_table.cpp"
REPORT_FILE = TOOLS_DIR / "translit_coverage.txt"

MAX_VALUES = 8  # the module's transliteration buffer: 8 values, 32 bytes
MAX_CODE_POINT = src.MAX_CODE_POINT
ROWS_PER_LINE = 4
POOL_PER_LINE = 10

# The sources in the order of the table's Source enumeration (translit_table.h).
SOURCES = ("decomposition", "cldr", "unihan-traditional", "unihan-semantic", "curated")
CLDR_TRANSFORMS = ("Latin-ASCII", "Fullwidth-Halfwidth")

# Combining diacritics, the marks a decomposition drops (é -> e). Not the
# overlays U+0334-U+0338, which negate (≮ is < + U+0338), nor any other mark
# (marks for symbols, kana sound marks, vowel signs), which change what is
# written: a decomposition holding one gives no approximation.
DROPPED_MARKS = (
    (0x0300, 0x0333), (0x0339, 0x036F), (0x1AB0, 0x1AFF), (0x1DC0, 0x1DFF), (0xFE20, 0xFE2F))


class TranslitError(Exception):
    """The curated list or the generated table breaks a rule."""


@dataclass(frozen=True)
class Target:
    name: str  # the name the table carries in the plug-in
    symbol: str  # the C++ prefix of its arrays
    writable: frozenset[int]


def big5_target() -> Target:
    return Target("BIG5", "BIG5", big5.writable_unicode(big5.build_rows()))


ASCII_TARGET = Target("ASCII", "ASCII", frozenset(range(0x80)))

# Approximations each table must give, checked before anything is written.
MUST = {
    "BIG5": {0x00E9: "e", 0x20AC: "EUR", 0xFB01: "fi", 0xFF61: "\u3002", 0xFFE0: "\u00A2",
             0x1D400: "A", 0x0181: "B", 0x53D1: "\u767C", 0x6CFD: "\u6FA4"},
    # Punctuation BIG5 writes itself, and a halfwidth form BIG5 approximates
    # with one of its own characters.
    "ASCII": {0x201C: '"', 0x201D: '"', 0x2018: "'", 0x2019: "'", 0x2014: "-", 0x2013: "-",
              0x2026: "...", 0xFF61: "."},
}


# --- the input lists --------------------------------------------------------

_TOKEN = re.compile(r'\s*(?:"([^"]*)"|([0-9A-Fa-f]{1,6}))')


def _keys(m: re.Match, where: str, assigned: frozenset[int]) -> list[int]:
    first = int(m.group(1), 16)
    last = int(m.group(2), 16) if m.group(2) else first
    if first > last or last > MAX_CODE_POINT:
        raise TranslitError(f"{where}: bad key range")
    if first == last:
        return [first]
    return [c for c in range(first, last + 1) if c in assigned]


def _lines(path: Path):
    try:
        text = path.read_text(encoding="utf-8")
    except OSError as e:
        raise TranslitError(f"cannot read {path}: {e}") from e
    for lineno, raw in enumerate(text.splitlines(), 1):
        line, _, comment = raw.partition("#")
        if line.strip():
            yield f"{path.name}:{lineno}", line.strip(), comment.strip()


def parse_curated(path: Path, writable: frozenset[int],
                  assigned: frozenset[int]) -> dict[int, tuple[int, ...]]:
    """The curated approximations: code point -> output values. Each needs a reason."""
    curated: dict[int, tuple[int, ...]] = {}
    for where, line, comment in _lines(path):
        m = re.match(r"([0-9A-Fa-f]{1,6})(?:\.\.([0-9A-Fa-f]{1,6}))?\s+(.*)$", line)
        if not m:
            raise TranslitError(f"{where}: expected KEY OUTPUT... # reason, got '{line}'")
        if not comment:
            raise TranslitError(f"{where}: a curated row says why it beats the data")
        rest, out, pos = m.group(3), [], 0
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
        if len(out) > MAX_VALUES:
            raise TranslitError(f"{where}: {len(out)} output values, at most {MAX_VALUES}")
        bad = [v for v in out if v not in writable]
        if bad:
            raise TranslitError(f"{where}: output U+{bad[0]:04X} is not writable "
                                "(neither ASCII nor in unicode_big5_tab)")
        for k in _keys(m, where, assigned):
            if k in writable:
                raise TranslitError(f"{where}: U+{k:04X} is writable and must not be "
                                    "approximated")
            if k in curated:
                raise TranslitError(f"{where}: U+{k:04X} is listed twice")
            curated[k] = tuple(out)
    return curated


def parse_refused(path: Path, assigned: frozenset[int]) -> dict[int, str]:
    """Characters glibc approximates and the plug-in does not: code point -> reason."""
    refused: dict[int, str] = {}
    for where, line, comment in _lines(path):
        m = re.fullmatch(r"([0-9A-Fa-f]{1,6})(?:\.\.([0-9A-Fa-f]{1,6}))?", line)
        if not m or not comment:
            raise TranslitError(f"{where}: expected KEY[..LAST] # reason, got '{line}'")
        for k in _keys(m, where, assigned):
            if k in refused:
                raise TranslitError(f"{where}: U+{k:04X} is listed twice")
            refused[k] = comment
    return refused


def parse_previous(path: Path) -> dict[int, tuple[int, ...]]:
    previous: dict[int, tuple[int, ...]] = {}
    for where, line, _ in _lines(path):
        values = [int(v, 16) for v in line.split()]
        if not values:
            raise TranslitError(f"{where}: malformed")
        previous[values[0]] = tuple(values[1:])
    return previous


# --- approximation ----------------------------------------------------------

class Approximator:
    """The approximations of one target from the sources."""

    def __init__(self, target: Target, data: src.UnicodeData, unihan: src.Unihan,
                 cldr: list[dict[int, str]], curated: dict[int, tuple[int, ...]]):
        self.target = target
        self.data = data
        self.unihan = unihan
        self.cldr = cldr
        self.curated = curated

    def _category(self, cp: int) -> str:
        c = self.data.get(cp)
        return c.category if c else "Cn"

    def _resolve(self, cp: int, visiting: frozenset[int]) -> tuple[int, ...] | None:
        """A part made writable: itself, or its approximation."""
        if cp in self.target.writable:
            return (cp,)
        if cp in visiting:
            return None
        got = self.approximate(cp, visiting)
        return got[0] if got else None

    def _parts(self, parts, visiting: frozenset[int]) -> tuple[int, ...] | None:
        out: list[int] = []
        for p in parts:
            got = self._resolve(p, visiting)
            if got is None:
                return None
            out.extend(got)
        return tuple(out)

    def _decomposition(self, cp: int, visiting: frozenset[int]) -> tuple[int, ...] | None:
        c = self.data.get(cp)
        if c is None or not c.decomposition:
            return None
        # Diacritics are dropped from a letter or digit only: a spacing accent
        # (a space and a mark) or a mark on a symbol keeps what it means.
        kept = []
        base_is_letter = self._category(c.decomposition[0])[0] in "LN"
        for p in c.decomposition:
            if self._category(p).startswith("M"):
                if base_is_letter and any(a <= p <= b for a, b in DROPPED_MARKS):
                    continue
                return None
            kept.append(p)
        return self._parts(kept, visiting)

    def _cldr(self, cp: int, visiting: frozenset[int]) -> tuple[int, ...] | None:
        for rules in self.cldr:
            if cp in rules:
                return self._parts(map(ord, rules[cp]), visiting)
        return None

    def _pick(self, forms: tuple[int, ...]) -> tuple[int, ...] | None:
        """Of several variant forms the target has, the most common by kFrequency,
        then the first listed."""
        usable = [(self.unihan.frequency.get(v, 6), i, v)
                  for i, v in enumerate(forms) if v in self.target.writable]
        return (min(usable)[2],) if usable else None

    def _candidates(self, cp: int, visiting: frozenset[int]):
        """(source, output or None) of each source in its order, made when asked for."""
        yield "decomposition", self._decomposition(cp, visiting)
        yield "cldr", self._cldr(cp, visiting)
        yield "unihan-traditional", self._pick(self.unihan.traditional.get(cp, ()))
        yield "unihan-semantic", self._pick(self.unihan.semantic.get(cp, ()))

    def approximate(self, cp: int, visiting: frozenset[int] = frozenset()
                    ) -> tuple[tuple[int, ...], str] | None:
        """The approximation of one code point the target cannot write and its source.
        `visiting` holds the characters being approximated around it, so that two
        characters that map to each other (ｶ and カ both ways) end the search."""
        if cp in self.curated:
            return self.curated[cp], "curated"
        if self._category(cp) in ("Cn", "Cs", "Co"):
            return None
        for source, out in self._candidates(cp, visiting | {cp}):
            if not out or len(out) > MAX_VALUES:
                continue  # only a curated row drops a character
            if all(chr(v).isspace() for v in out) and not chr(cp).isspace():
                continue  # a spacing diacritic would become a bare space
            return out, source
        return None


@dataclass
class Sources:
    data: src.UnicodeData
    unihan: src.Unihan
    cldr: list[dict[int, str]]
    cldr_version: str
    blocks: list[tuple[int, int, str]]


def load_sources() -> Sources:
    data = src.load_unicode_data()
    cldr: list[dict[int, str]] = []
    for name in CLDR_TRANSFORMS:
        rules = src.load_cldr_transform(name)
        cldr += [rules["forward"], rules["backward"]]
    return Sources(data, src.load_unihan(), cldr, src.cldr_version(), src.load_blocks())


Table = list[tuple[int, tuple[int, ...], str]]  # (key, output, source), ascending


def build_table(target: Target, sources: Sources,
                curated: dict[int, tuple[int, ...]]) -> Table:
    approx = Approximator(target, sources.data, sources.unihan, sources.cldr, curated)
    table: Table = []
    for cp in sources.data.assigned():
        if cp < 0x80 or cp in target.writable:
            continue
        got = approx.approximate(cp)
        if got is not None:
            table.append((cp, got[0], got[1]))
    check_table(target, table)
    return table


def build_ascii_table(big5_target: Target, big5_table: Table, sources: Sources) -> Table:
    """ASCII approximations where BIG5's table gives none that every target writes:
    for the characters BIG5 writes, and for those whose BIG5 answer is not ASCII.
    A character BIG5 lacks and does not approximate gets none here either."""
    approx = Approximator(ASCII_TARGET, sources.data, sources.unihan, sources.cldr, {})
    big5_rows = {k: out for k, out, _ in big5_table}
    table: Table = []
    for cp in sources.data.assigned():
        own = big5_rows.get(cp)
        if cp < 0x80 or (own is None and cp not in big5_target.writable):
            continue
        if own is not None and all(v < 0x80 for v in own):
            continue  # BIG5's answer serves every target already
        got = approx.approximate(cp)
        if got is not None:
            table.append((cp, got[0], got[1]))
    check_table(ASCII_TARGET, table)
    return table


def build_tables(sources: Sources) -> list[tuple[Target, Table]]:
    target = big5_target()
    curated = parse_curated(CURATED_FILE, target.writable, frozenset(sources.data.assigned()))
    table = build_table(target, sources, curated)
    return [(target, table), (ASCII_TARGET, build_ascii_table(target, table, sources))]


def check_table(target: Target, table: Table) -> None:
    """Invariants of a generated table, checked before anything is written."""
    keys = [k for k, _, _ in table]
    if any(a >= b for a, b in zip(keys, keys[1:])):
        raise TranslitError("keys not strictly ascending")
    for k, out, _ in table:
        if k in target.writable:
            raise TranslitError(f"U+{k:04X} is writable but approximated")
        if len(out) > MAX_VALUES:
            raise TranslitError(f"U+{k:04X}: {len(out)} output values")
        if any(v not in target.writable or v > 0xFFFF for v in out):
            raise TranslitError(f"U+{k:04X}: an output value is not writable")
    got = {k: out for k, out, _ in table}
    for k, text in MUST[target.name].items():
        if got.get(k) != tuple(map(ord, text)):
            raise TranslitError(f"U+{k:04X} should give {text!r}, gives {got.get(k)}")


# --- the generated source ---------------------------------------------------

def _pool_and_index(table: Table) -> tuple[list[int], list[tuple[int, int, int, int]]]:
    """The output values, each distinct output stored once, and the rows."""
    pool: list[int] = []
    where: dict[tuple[int, ...], int] = {}
    index = []
    for k, out, source in table:
        if out and out not in where:
            where[out] = len(pool)
            pool.extend(out)
        index.append((k, where.get(out, 0), len(out), SOURCES.index(source)))
    if len(pool) > 0xFFFF:
        raise TranslitError(f"output pool of {len(pool)} values does not fit 16-bit offsets")
    return pool, index


def render(tables: list[tuple[Target, Table]], sources: Sources) -> str:
    lines = [
        "// Generated by tools/gen_translit_table.py from tools/translit_curated.txt,",
        f"// Unicode {sources.data.version} (UnicodeData.txt, Unihan) and CLDR "
        f"{sources.cldr_version} ({', '.join(CLDR_TRANSFORMS)}),",
        "// for the targets' tables of tools/gen_big5_table.py. Do not edit: regenerate with",
        "//     python3 tools/gen_translit_table.py",
        "// and check with --check. tools/translit_coverage.txt counts the rows.",
        "",
        '#include "translit_table.h"',
        "",
        "namespace cjkv_translit {",
        "",
        "// clang-format off",
    ]
    for target, table in tables:
        pool, index = _pool_and_index(table)
        lines += [
            f"// {target.name}: {len(table)} approximations; every output value is ASCII or",
            "// a character of the target's table.",
            f"const uint16_t {target.symbol}_POOL[{max(len(pool), 1)}] = {{",
        ]
        if not pool:
            lines.append("    0,")
        for i in range(0, len(pool), POOL_PER_LINE):
            lines.append("    " + " ".join(f"0x{v:04X}," for v in pool[i:i + POOL_PER_LINE]))
        lines += ["};", "", f"const Row {target.symbol}_ROWS[{len(index)}] = {{"]
        for i in range(0, len(index), ROWS_PER_LINE):
            lines.append("    " + " ".join(f"{{0x{k:05X}, {o}, {n}, Source({s})}},"
                                           for k, o, n, s in index[i:i + ROWS_PER_LINE]))
        lines += ["};", ""]
    lines += [f"const Table TRANSLIT_TABLES[{len(tables)}] = {{"]
    for target, table in tables:
        lines.append(f'    {{"{target.name}", {target.symbol}_ROWS, {len(table)}, '
                     f"{target.symbol}_POOL}},")
    lines += [
        "};",
        "// clang-format on",
        "",
        f"const uint32_t TRANSLIT_TABLE_COUNT = {len(tables)};",
        "",
        "} // namespace cjkv_translit",
        "",
    ]
    return "\n".join(lines)


# --- the coverage report ----------------------------------------------------

def _u(cp: int) -> str:
    return f"U+{cp:04X}"


def _show(values) -> str:
    text = "".join(chr(v) if isinstance(v, int) else v for v in values)
    return '"' + "".join(c if c.isprintable() else f"\\u{ord(c):04X}" for c in text) + '"'


def _glyph(cp: int, data: src.UnicodeData) -> str:
    c = data.get(cp)
    cat = c.category if c else "Cn"
    return chr(cp) if cat[0] not in "MCZ" else " "


def block_of(cp: int, blocks: list[tuple[int, int, str]]) -> str:
    for first, last, name in blocks:
        if first <= cp <= last:
            return name
    return "No_Block"


def gb2312_ideographs() -> list[int]:
    """GB2312's ideographs (rows 16-87), by Python's gb2312 codec."""
    out = []
    for lead in range(0xB0, 0xF8):
        for trail in range(0xA1, 0xFF):
            try:
                out.append(ord(bytes((lead, trail)).decode("gb2312")))
            except UnicodeDecodeError:
                pass
    return out


def lacking_bmp(target: Target) -> list[int]:
    """The BMP characters from U+0080 up the target cannot write, surrogates aside."""
    return [cp for cp in range(0x80, 0x10000)
            if cp not in target.writable and not 0xD800 <= cp <= 0xDFFF]


def glibc_answers(lacking: list[int]) -> tuple[dict[int, str], int] | None:
    """glibc's BIG5//TRANSLIT approximations of the lacking characters and how many
    of them its BIG5 writes directly; None without glibc's BIG5."""
    try:
        import translit_glibc
        glibc = translit_glibc.GlibcBig5()
    except OSError:
        return None
    answers: dict[int, str] = {}
    direct = 0
    for cp in lacking:
        if glibc.converts(cp):
            direct += 1
            continue
        got = glibc.approximation(cp)
        if got is not None:
            answers[cp] = got
    return answers, direct


def report_sources(target: Target, table: Table) -> list[str]:
    pool, index = _pool_and_index(table)
    by = Counter(s for _, _, s in table)
    bmp = Counter(s for k, _, s in table if k <= 0xFFFF)
    size = len(index) * 8 + len(pool) * 2
    lines = [f"== {target.name}: approximations by source", "",
             f"{'source':<20} {'all':>6} {'BMP':>6} {'beyond':>6}"]
    for s in SOURCES:
        lines.append(f"{s:<20} {by[s]:>6} {bmp[s]:>6} {by[s] - bmp[s]:>6}")
    lines += [f"{'total':<20} {len(table):>6} {sum(bmp.values()):>6} "
              f"{len(table) - sum(bmp.values()):>6}",
              f"of which drop the character: {sum(1 for _, out, _ in table if not out)}",
              f"table: {len(index)} rows of 8 bytes + {len(pool)} output values of 2 bytes "
              f"= {size} bytes ({size / 1024:.1f} KiB), read-only", ""]
    return lines


def report_blocks(target: Target, table: Table, blocks) -> list[str]:
    per: dict[str, Counter] = {}
    for k, _, s in table:
        per.setdefault(block_of(k, blocks), Counter())[s] += 1
    short = ("decomp", "cldr", "trad", "sem", "curated")
    lines = [f"== {target.name}: approximations by block", "",
             f"{'block':<44} " + " ".join(f"{h:>7}" for h in short) + f" {'total':>7}"]
    order = {name: first for first, _, name in blocks}
    for name in sorted(per, key=lambda n: order.get(n, MAX_CODE_POINT + 1)):
        c = per[name]
        lines.append(f"{name:<44} " + " ".join(f"{c[s]:>7}" for s in SOURCES)
                     + f" {sum(c.values()):>7}")
    return lines + [""]


def report_gb2312(target: Target, table: Table, sources: Sources) -> list[str]:
    got = {k: (out, s) for k, out, s in table}
    ideographs = gb2312_ideographs()
    lacking = [c for c in ideographs if c not in target.writable]
    by = Counter(got[c][1] if c in got else "none" for c in lacking)
    lines = [f"== {target.name}: the simplified ideographs of GB2312", "",
             f"GB2312 ideographs: {len(ideographs)}; without a {target.name} code: {len(lacking)}",
             f"a traditional form (kTraditionalVariant): {by['unihan-traditional']}",
             f"a semantic variant (kSemanticVariant): {by['unihan-semantic']}",
             f"another source: {len(lacking) - by['none'] - by['unihan-traditional'] - by['unihan-semantic']}",
             f"none: {by['none']}", "",
             "Several traditional forms the target has (the one chosen first; kFrequency of each):"]
    for c in lacking:
        forms = [v for v in sources.unihan.traditional.get(c, ()) if v in target.writable]
        if len(forms) > 1:
            freq = " ".join(f"{chr(v)}:{sources.unihan.frequency.get(v, '-')}" for v in forms)
            lines.append(f"  {_u(c)} {chr(c)} -> {chr(got[c][0][0])}   ({freq})")
    return lines + [""]


def report_glibc(target: Target, table: Table, sources: Sources, glibc,
                 refused: dict[int, str]) -> list[str]:
    lacking = lacking_bmp(target)
    got = {k: out for k, out, _ in table}
    answers, direct = glibc
    both = [c for c in answers if c in got]
    only_glibc = [c for c in answers if c not in got]
    only_plugin = [c for c in lacking if c in got and c not in answers]
    same = sum(1 for c in both if "".join(map(chr, got[c])) == answers[c])
    lines = [f"== {target.name}: glibc's BIG5//TRANSLIT in C.UTF-8, one character at a time", "",
             f"BMP characters from U+0080 up that {target.name} lacks (no surrogates): "
             f"{len(lacking)}",
             f"glibc's BIG5 writes itself, without transliteration: {direct}",
             f"glibc approximates (dropping counts): {len(answers)}; the plug-in: "
             f"{sum(1 for c in lacking if c in got)}",
             f"both: {len(both)} (the same text: {same}); only the plug-in: {len(only_plugin)}",
             f"only glibc: {len(only_glibc)}, each with its reason (tools/translit_refused.txt):"]
    missing = [c for c in only_glibc if c not in refused]
    if missing:
        raise TranslitError(
            f"{len(missing)} characters glibc approximates have no approximation and no "
            f"reason in {REFUSED_FILE.name}, first {_u(missing[0])} (glibc: "
            f"{_show(answers[missing[0]])})")
    for c in sorted(only_glibc):
        lines.append(f"glibc-only {_u(c)} {_glyph(c, sources.data)} glibc {_show(answers[c])}: "
                     f"{refused[c]}")
    return lines + [""]


def report_previous(target: Target, table: Table, sources: Sources,
                    previous: dict[int, tuple[int, ...]], refused: dict[int, str]) -> list[str]:
    got = {k: out for k, out, _ in table}
    kept = [c for c in previous if c in got]
    same = sum(1 for c in kept if got[c] == previous[c])
    lost = sorted(c for c in previous if c not in got)
    missing = [c for c in lost if c not in refused]
    if missing:
        raise TranslitError(f"{len(missing)} characters the previous plug-in approximated "
                            f"lost their approximation with no reason in {REFUSED_FILE.name}, "
                            f"first {_u(missing[0])}")
    lines = [f"== {target.name}: the previous plug-in (tools/translit_previous.txt)", "",
             f"its approximations: {len(previous)}; kept: {len(kept)} (the same text: {same}, "
             f"changed: {len(kept) - same}); new: {sum(1 for k in got if k not in previous)}",
             f"lost: {len(lost)}, each with its reason (tools/translit_refused.txt):"]
    for c in lost:
        lines.append(f"lost {_u(c)} {_glyph(c, sources.data)} previous {_show(previous[c])}: "
                     f"{refused[c]}")
    return lines + [""]


def render_report(tables: list[tuple[Target, Table]], sources: Sources, glibc,
                  refused: dict[int, str], previous: dict[int, tuple[int, ...]]) -> str:
    lines = [
        "Coverage of the transliteration plug-in's table. Generated by",
        "tools/gen_translit_table.py; do not edit. Sources: Unicode "
        f"{sources.data.version} (UnicodeData.txt, Unihan),",
        f"CLDR {sources.cldr_version} ({', '.join(CLDR_TRANSFORMS)}), tools/translit_curated.txt.",
        "",
    ]
    (big5_target, big5_table), (ascii_target, ascii_table) = tables
    lines += report_sources(big5_target, big5_table)
    lines += report_gb2312(big5_target, big5_table, sources)
    lines += report_glibc(big5_target, big5_table, sources, glibc, refused)
    lines += report_previous(big5_target, big5_table, sources, previous, refused)
    lines += report_blocks(big5_target, big5_table, sources.blocks)
    written = sum(1 for k, _, _ in ascii_table if k in big5_target.writable)
    lines += report_sources(ascii_target, ascii_table)
    lines += [f"{ascii_target.name}: for characters BIG5 writes itself: {written}; for those "
              f"BIG5 approximates with more than ASCII: {len(ascii_table) - written}", ""]
    lines += report_blocks(ascii_target, ascii_table, sources.blocks)
    return "\n".join(lines)


def check_refused(tables: list[tuple[Target, Table]], refused: dict[int, str]) -> None:
    for target, table in tables:
        approximated = [k for k, _, _ in table if k in refused]
        if approximated:
            raise TranslitError(f"{REFUSED_FILE.name}: {_u(approximated[0])} has an "
                                f"approximation for {target.name}; remove its reason")


def main(argv: list[str] | None = None) -> int:
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--check", action="store_true",
                    help="regenerate in memory and compare with the committed files")
    ap.add_argument("--output", type=Path, default=OUTPUT_FILE,
                    help="generated source (default: %(default)s)")
    ap.add_argument("--report", type=Path, default=REPORT_FILE,
                    help="coverage report (default: %(default)s)")
    args = ap.parse_args(argv)
    try:
        sources = load_sources()
        assigned = frozenset(sources.data.assigned())
        tables = build_tables(sources)
        refused = parse_refused(REFUSED_FILE, assigned)
        check_refused(tables, refused)
        text = render(tables, sources)
        glibc = glibc_answers(lacking_bmp(tables[0][0]))
        report = None
        if glibc is not None:
            report = render_report(tables, sources, glibc, refused, parse_previous(PREVIOUS_FILE))
    except src.SourceError as e:
        # Exit status 77: the test suite reports the check as skipped, not failed.
        print(f"gen_translit_table: {e}\nnothing written.", file=sys.stderr)
        return 77 if args.check else 1
    except (TranslitError, big5.TableError) as e:
        print(f"gen_translit_table: {e}\nnothing written.", file=sys.stderr)
        return 1
    rows = sum(len(t) for _, t in tables)
    hint = "python3 tools/gen_translit_table.py"
    if args.check:
        rc = big5.check_file(args.output, text, hint)
        if report is None:
            print(f"{args.report}: not checked, glibc's BIG5 converter is not available")
        elif big5.check_file(args.report, report, hint) != 0:
            rc = 1
        if rc == 0:
            print(f"{args.output}: up to date, {rows} approximations")
        return rc
    if report is None:
        print("gen_translit_table: glibc's BIG5 converter is needed for the coverage report\n"
              "nothing written.", file=sys.stderr)
        return 1
    big5.write_atomically(args.output, text)
    big5.write_atomically(args.report, report)
    print(f"wrote {args.output}: {rows} approximations; {args.report}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
