"""The standard data that tools/gen_translit_table.py builds the plug-in's table from.

Each source is a file of a Debian package, read where the package installs it:

- unicode-data: UnicodeData.txt (names, general categories, decompositions),
  Blocks.txt (the block of a code point, for the coverage report) and Unihan
  (Unihan_Variants.txt.bz2: kTraditionalVariant, kSemanticVariant;
  Unihan_DictionaryLikeData.txt.bz2: kFrequency);
- unicode-cldr-core: CLDR's transforms Latin-ASCII and Fullwidth-Halfwidth.

Standard library only.
"""

from __future__ import annotations

import bz2
import re
from dataclasses import dataclass, field
from pathlib import Path

UNICODE_DIR = Path("/usr/share/unicode")  # where Debian's unicode-data installs
CLDR_TRANSFORMS = Path("cldr/common/transforms")  # under it, unicode-cldr-core's
CLDR_DTD = Path("cldr/common/dtd/ldml.dtd")

MAX_CODE_POINT = 0x10FFFF


class SourceError(Exception):
    """A data file is missing or cannot be read."""


@dataclass
class Char:
    name: str
    category: str
    decomposition: tuple[int, ...] = ()
    compat: bool = False  # the decomposition is a compatibility one (<tag>)


@dataclass
class UnicodeData:
    version: str
    chars: dict[int, Char]
    # Ranges given as <..., First>/<..., Last> pairs: (first, last, name, category).
    ranges: list[tuple[int, int, str, str]] = field(default_factory=list)

    def get(self, cp: int) -> Char | None:
        c = self.chars.get(cp)
        if c is not None:
            return c
        for first, last, name, category in self.ranges:
            if first <= cp <= last:
                return Char(f"{name}-{cp:04X}", category)
        return None

    def assigned(self) -> list[int]:
        points = set(self.chars)
        for first, last, _, _ in self.ranges:
            points.update(range(first, last + 1))
        return sorted(points)


def _read_text(path: Path) -> str:
    try:
        if path.suffix == ".bz2":
            with bz2.open(path, "rt", encoding="utf-8") as f:
                return f.read()
        return path.read_text(encoding="utf-8")
    except OSError as e:
        raise SourceError(f"cannot read {path} ({e}); install the Debian package "
                          f"{'unicode-cldr-core' if 'cldr' in str(path) else 'unicode-data'}") from e


def _version_of(text: str, path: Path) -> str:
    m = re.search(r"Unicode version: (\d+\.\d+\.\d+)", text[:2000])
    if not m:
        raise SourceError(f"{path}: no 'Unicode version' line in its header")
    return m.group(1)


def load_unicode_data(data_dir: Path = UNICODE_DIR) -> UnicodeData:
    path = data_dir / "UnicodeData.txt"
    text = _read_text(path)
    chars: dict[int, Char] = {}
    ranges: list[tuple[int, int, str, str]] = []
    open_range: tuple[int, str] | None = None
    for line in text.splitlines():
        f = line.split(";")
        if len(f) < 6:
            continue
        cp, name, category, decomp = int(f[0], 16), f[1], f[2], f[5]
        if name.endswith(", First>"):
            open_range = (cp, name[1:-len(", First>")])
            continue
        if name.endswith(", Last>") and open_range is not None:
            ranges.append((open_range[0], cp, open_range[1], category))
            open_range = None
            continue
        compat = decomp.startswith("<")
        if compat:
            decomp = decomp.split(">", 1)[1]
        chars[cp] = Char(name, category, tuple(int(x, 16) for x in decomp.split()), compat)
    # UnicodeData.txt carries no version line; Unihan of the same package does.
    variants = data_dir / "Unihan_Variants.txt.bz2"
    return UnicodeData(_version_of(_read_text(variants), variants), chars, ranges)


def load_blocks(data_dir: Path = UNICODE_DIR) -> list[tuple[int, int, str]]:
    blocks = []
    for line in _read_text(data_dir / "Blocks.txt").splitlines():
        m = re.match(r"([0-9A-F]+)\.\.([0-9A-F]+); (.+)", line)
        if m:
            blocks.append((int(m.group(1), 16), int(m.group(2), 16), m.group(3).strip()))
    return blocks


@dataclass
class Unihan:
    version: str
    traditional: dict[int, tuple[int, ...]]  # kTraditionalVariant
    semantic: dict[int, tuple[int, ...]]  # kSemanticVariant, without its sources
    frequency: dict[int, int]  # kFrequency: 1 (most common) to 5


def _code_points(value: str) -> tuple[int, ...]:
    # "U+5F8C<kMatthews,kMeyerWempe U+540E": the part before '<' of each item.
    return tuple(int(item.split("<", 1)[0][2:], 16) for item in value.split())


def load_unihan(data_dir: Path = UNICODE_DIR) -> Unihan:
    path = data_dir / "Unihan_Variants.txt.bz2"
    text = _read_text(path)
    fields: dict[str, dict[int, tuple[int, ...]]] = {"kTraditionalVariant": {},
                                                    "kSemanticVariant": {}}
    for line in text.splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[1] in fields:
            fields[parts[1]][int(parts[0][2:], 16)] = _code_points(parts[2])
    frequency: dict[int, int] = {}
    for line in _read_text(data_dir / "Unihan_DictionaryLikeData.txt.bz2").splitlines():
        parts = line.split("\t")
        if len(parts) == 3 and parts[1] == "kFrequency":
            frequency[int(parts[0][2:], 16)] = int(parts[2])
    return Unihan(_version_of(text, path), fields["kTraditionalVariant"],
                  fields["kSemanticVariant"], frequency)


# --- CLDR transforms ------------------------------------------------------

def _unquote(side: str) -> str | None:
    """One side of a rule as text, or None when it is not plain text (a set,
    a variable, a context)."""
    out: list[str] = []
    i = 0
    while i < len(side):
        c = side[i]
        if c.isspace():
            i += 1
        elif c == "'":
            if side.startswith("''", i):
                out.append("'")
                i += 2
                continue
            j = i + 1
            while j < len(side):
                if side.startswith("''", j):
                    out.append("'")
                    j += 2
                elif side[j] == "'":
                    break
                else:
                    out.append(side[j])
                    j += 1
            if j >= len(side):
                return None
            i = j + 1
        elif c == "\\":
            m = re.match(r"\\u([0-9A-Fa-f]{4})|\\U([0-9A-Fa-f]{8})", side[i:])
            if m:
                out.append(chr(int(m.group(1) or m.group(2), 16)))
                i += m.end()
            elif i + 1 < len(side):
                out.append(side[i + 1])
                i += 2
            else:
                return None
        elif c in "[]{}$|^&:@":
            return None
        else:
            out.append(c)
            i += 1
    return "".join(out)


def _strip_comment(line: str) -> str:
    quoted = False
    i = 0
    while i < len(line):
        c = line[i]
        if c == "\\" and not quoted:
            i += 2
            continue
        if c == "'":
            quoted = not quoted
        elif c == "#" and not quoted:
            return line[:i]
        i += 1
    return line


_ARROWS = ("↔", "→", "←")


def _split_rule(rule: str) -> tuple[str, str, str] | None:
    i = 0
    quoted = False
    while i < len(rule):
        c = rule[i]
        if c == "\\" and not quoted:
            i += 2
            continue
        if c == "'":
            quoted = not quoted
        elif not quoted and c in _ARROWS:
            return rule[:i], c, rule[i + 1:]
        i += 1
    return None


def load_cldr_transform(name: str, data_dir: Path = UNICODE_DIR) -> dict[str, dict[int, str]]:
    """The single-character rules of one transform: {"forward": {cp: text},
    "backward": {cp: text}}. Rules with a context, a set or a variable, and
    filters and ::-steps, are left out: the plug-in sees one character."""
    path = data_dir / CLDR_TRANSFORMS / f"{name}.xml"
    text = _read_text(path)
    m = re.search(r"<tRule><!\[CDATA\[(.*?)\]\]></tRule>", text, re.S)
    if not m:
        raise SourceError(f"{path}: no tRule")
    forward: dict[int, str] = {}
    backward: dict[int, str] = {}
    for line in m.group(1).splitlines():
        rule = _strip_comment(line).strip()
        if not rule or rule.startswith("::"):
            continue
        rule = rule.rstrip(";").strip()
        split = _split_rule(rule)
        if split is None:
            continue
        left, arrow, right = (_unquote(split[0]), split[1], _unquote(split[2]))
        if left is None or right is None:
            continue
        if arrow in "→↔" and len(left) == 1:
            forward.setdefault(ord(left), right)
        if arrow in "←↔" and len(right) == 1:
            backward.setdefault(ord(right), left)
    return {"forward": forward, "backward": backward}


def cldr_version(data_dir: Path = UNICODE_DIR) -> str:
    path = data_dir / CLDR_DTD
    m = re.search(r'cldrVersion CDATA #FIXED "([0-9.]+)"', _read_text(path))
    if not m:
        raise SourceError(f"{path}: no cldrVersion")
    return m.group(1)
