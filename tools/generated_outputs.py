"""What the table generators share: a generated section put into a docs page
between its two marker lines, and the committed outputs written, or with
--check compared with what the generator makes of its source."""

from __future__ import annotations

from pathlib import Path


def section_with(page: Path, begin_marker: str, end_marker: str, section: str) -> str | None:
    """The page's text with `section` in place of its generated section
    (markers included), or None when it has no such section."""
    text = page.read_text(encoding="utf-8")
    begin, end = text.find(begin_marker), text.find(end_marker)
    if begin < 0 or end < begin:
        return None
    return text[:begin] + section + text[end + len(end_marker):]


def check_or_write(tool: str, check: bool, outputs: list[tuple[Path, str, str]],
                   matched: str, wrote: str) -> int:
    """With `check`, compares each output (path, text, what to say when it is
    stale) with its committed file; otherwise writes them. Returns the exit
    status."""
    if check:
        status = 0
        for path, text, stale in outputs:
            if not path.exists() or path.read_text(encoding="utf-8") != text:
                print(f"{tool}: {stale}; regenerate with python3 tools/{tool}.py")
                status = 1
        if status == 0:
            print(f"{tool}: {matched}")
        return status
    for path, text, _ in outputs:
        path.write_text(text, encoding="utf-8")
    print(f"{tool}: {wrote}")
    return 0
