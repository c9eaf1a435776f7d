"""Speed of the icv-big5 codec against Python's own big5, on real text.

The real text is the translations of the zh_TW message catalogs of the
machine (/usr/share/locale/zh_TW/LC_MESSAGES/*.mo), those that BIG5 can
encode; the ASCII text is their English originals. Prints characters a
second of str.encode and bytes.decode for both codecs, and the ratio.

    PYTHONPATH=build/python ICV_MODULE_DIR=build/lib/iconv \
        python3 python/bench/bench_codecs.py
"""

import gc
import glob
import gettext
import sys
import time

import icv  # noqa: F401  (registers the codecs)

CATALOGS = "/usr/share/locale/zh_TW/LC_MESSAGES/*.mo"
TARGET_CHARS = 4 << 20  # each text tiled to about this many characters


def catalog_texts():
    chinese, english = [], []
    for path in sorted(glob.glob(CATALOGS)):
        with open(path, "rb") as f:
            try:
                catalog = gettext.GNUTranslations(f)
            except Exception:
                continue
        for msgid, msgstr in catalog._catalog.items():
            if isinstance(msgid, tuple):
                msgid = msgid[0]
            if not msgstr or not msgid:
                continue
            try:
                msgstr.encode("big5")
            except UnicodeEncodeError:
                continue
            chinese.append(msgstr)
            if msgid.isascii():
                english.append(msgid)
    return "\n".join(chinese), "\n".join(english)


def generated_texts():
    words = ["the", "file", "cannot", "be", "opened", "error", "%s", "--help", "user"]
    hanzi = "檔案無法開啟錯誤選項使用者找不到設定說明"
    return ("".join(hanzi[i % len(hanzi)] + words[i % len(words)] * (i % 2) for i in range(50000)),
            " ".join(words[i % len(words)] for i in range(50000)))


def tiled(text):
    return text * max(1, TARGET_CHARS // max(1, len(text)))


def best_rates(fns, chars, rounds=15):
    """Characters a second of each function, the best of its runs; the
    functions take turns, so that a busy moment of the machine falls on
    both alike."""
    best = [float("inf")] * len(fns)
    gc.disable()
    try:
        for _ in range(rounds):
            for k, fn in enumerate(fns):
                start = time.perf_counter()
                fn()
                best[k] = min(best[k], time.perf_counter() - start)
    finally:
        gc.enable()
    return [chars / b for b in best]


def main():
    real, ascii_text = catalog_texts()
    source = "the zh_TW message catalogs"
    if len(real) < 1000:
        real, ascii_text = generated_texts()
        source = "generated text (no zh_TW message catalogs found)"
    print(f"text: {source}")
    for name, text in (("real", tiled(real)), ("ascii", tiled(ascii_text))):
        data = text.encode("big5")
        assert text.encode("icv-big5") == data and data.decode("icv-big5") == text
        print(f"{name}: {len(text)} characters, {len(data)} bytes BIG5")
        for op in ("encode", "decode"):
            if op == "encode":
                fns = [lambda c=codec: text.encode(c) for codec in ("big5", "icv-big5")]
            else:
                fns = [lambda c=codec: data.decode(c) for codec in ("big5", "icv-big5")]
            python, ours = best_rates(fns, len(text))
            print(f"  {op}: big5 {python / 1e6:8.1f} M chars/s   icv-big5 "
                  f"{ours / 1e6:8.1f} M chars/s   x{ours / python:.1f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
