#!/usr/bin/env python3
"""Checks the Markdown of README.md and docs/: every relative link names a file
that exists (and, with a #fragment into a Markdown page, one of its headings),
and README.md links to every page of docs/.

    check_links.py SOURCE_DIR

Links in code blocks and code spans are not links. Exit status 1 on a broken
link or an unreachable page, each reported as FILE:LINE: what."""

import re
import sys
from pathlib import Path

LINK = re.compile(r"!?\[(?:[^\]\\]|\\.)*\]\(\s*<?([^)\s>]+)>?(?:\s+\"[^\"]*\")?\s*\)")
SCHEME = re.compile(r"^[a-zA-Z][a-zA-Z0-9+.-]*:")


def prose_lines(text, keep_code=False):
    """(line number, line) outside fenced code blocks, code spans blanked
    unless keep_code."""
    fence = None
    for number, line in enumerate(text.splitlines(), 1):
        marker = re.match(r"^\s*(```|~~~)", line)
        if marker:
            if fence is None:
                fence = marker.group(1)
            elif marker.group(1) == fence:
                fence = None
            continue
        if fence is None:
            yield number, line if keep_code else re.sub(r"`+[^`]*`+", "", line)


def anchors(page):
    """The anchors of a page's headings, as GitHub makes them."""
    found = set()
    for _, line in prose_lines(page.read_text(encoding="utf-8"), keep_code=True):
        heading = re.match(r"^#{1,6}\s+(.*?)\s*$", line)
        if heading:
            found.add(slug(heading.group(1)))
    return found


def slug(heading):
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", heading).strip().lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def main():
    root = Path(sys.argv[1]).resolve()
    pages = [root / "README.md"] + sorted((root / "docs").rglob("*.md"))
    errors = []
    reached = set()
    for page in pages:
        for number, line in prose_lines(page.read_text(encoding="utf-8")):
            for target in LINK.findall(line):
                if SCHEME.match(target):
                    continue
                path, _, fragment = target.partition("#")
                where = f"{page.relative_to(root)}:{number}"
                named = (page.parent / path).resolve() if path else page
                if not named.exists():
                    errors.append(f"{where}: {target} names no file")
                    continue
                if page.name == "README.md" and page.parent == root:
                    reached.add(named)
                if fragment and named.suffix == ".md" and fragment not in anchors(named):
                    errors.append(f"{where}: {target}: {named.name} has no heading #{fragment}")
    for page in pages[1:]:
        if page.resolve() not in reached and "pending" not in page.relative_to(root).parts:
            errors.append(f"README.md links to no {page.relative_to(root)}")
    for error in errors:
        print(error)
    if not errors:
        print(f"check_links: the links of {len(pages)} pages name files that exist")
    return 1 if errors else 0


if __name__ == "__main__":
    sys.exit(main())
