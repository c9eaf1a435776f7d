"""Speed of the icv codecs against Python's own codec of the same variant
(icv-big5 / big5, icv-cp950 / cp950, icv-big5-hkscs / big5hkscs).

Prints, for each variant:
- characters a second of str.encode and bytes.decode on real text (the
  translations of the machine's zh_TW message catalogs,
  /usr/share/locale/zh_TW/LC_MESSAGES/*.mo, those the variant encodes) and
  on CJK text, and the ratio;
- the time of one short call: '臺北'.encode, a 16-character string, and
  pandas Series.str.encode over 50,000 short strings (when pandas is there);
- the cost of one error under a Python handler (backslashreplace);
- decoding 100 MB with one bad byte every KB under "replace" (a lead byte
  before a space, illegal in every variant): the time
  and the peak memory of a process that does only that.

    PYTHONPATH=build/python ICV_MODULE_DIR=build/lib/iconv \\
        /usr/bin/python3 python/bench/bench_codecs.py [--quick]
"""

import gc
import gettext
import glob
import resource
import subprocess
import sys
import time

import icv  # noqa: F401  (registers the codecs)

CATALOGS = "/usr/share/locale/zh_TW/LC_MESSAGES/*.mo"
TARGET_CHARS = 4 << 20  # each text tiled to about this many characters
VARIANTS = (("icv-big5", "big5"), ("icv-cp950", "cp950"), ("icv-big5-hkscs", "big5hkscs"))
SHORT = ("臺北", "檔案無法開啟 error 選項使用者")


def catalog_text(codec, ours):
    """The messages both codecs encode alike (their tables differ a little)."""
    texts = []
    for path in sorted(glob.glob(CATALOGS)):
        with open(path, "rb") as f:
            try:
                catalog = gettext.GNUTranslations(f)
            except Exception:
                continue
        for msgstr in catalog._catalog.values():
            try:
                if msgstr.encode(codec) != msgstr.encode(ours):
                    continue
            except UnicodeEncodeError:
                continue
            texts.append(msgstr)
    return "\n".join(texts)


def cjk_text():
    hanzi = "檔案無法開啟錯誤選項使用者找不到設定說明臺北市中文資料處理系統"
    return "".join(hanzi[(i * 7) % len(hanzi)] for i in range(100000))


def tiled(text):
    return text * max(1, TARGET_CHARS // max(1, len(text)))


def best_times(fns, rounds):
    """The best time of each function; they take turns, so that a busy
    moment of the machine falls on all alike."""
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
    return best


def ratio_line(label, python, ours, unit, scale):
    # Times: the ratio is Python's time over ours (above 1: icv is faster).
    return (f"  {label:<28} {python * scale:10.3f} {unit}  {ours * scale:10.3f} {unit}"
            f"   x{python / ours:.2f}")


def bulk(ours, python, quick):
    rounds = 3 if quick else 11
    for label, text in (("real", catalog_text(python, ours)), ("cjk", cjk_text())):
        text = tiled(text)
        data = text.encode(python)
        assert text.encode(ours) == data and data.decode(ours) == text, (ours, label)
        enc = best_times([lambda c=c: text.encode(c) for c in (python, ours)], rounds)
        dec = best_times([lambda c=c: data.decode(c) for c in (python, ours)], rounds)
        print(f"  {label} text, {len(text)} characters (M chars/s: {python}, {ours}, ratio)")
        for op, (tp, to) in (("encode", enc), ("decode", dec)):
            print(f"    {op}: {len(text) / tp / 1e6:8.1f} {len(text) / to / 1e6:8.1f}   x{tp / to:.2f}")


def short(ours, python, quick):
    n = 20000 if quick else 200000
    for s in SHORT:
        tp, to = best_times([lambda c=c: [s.encode(c) for _ in range(n)] for c in (python, ours)], 5)
        print(ratio_line(f"{len(s)} chars .encode", tp / n, to / n, "us", 1e6))
        data = s.encode(python)
        tp, to = best_times([lambda c=c: [data.decode(c) for _ in range(n)] for c in (python, ours)], 5)
        print(ratio_line(f"{len(s)} chars .decode", tp / n, to / n, "us", 1e6))
    try:
        import pandas
    except ImportError:
        print("  (no pandas: Series.str.encode not timed)")
        return
    series = pandas.Series([SHORT[k % 2][: 2 + k % 9] for k in range(50000)])
    tp, to = best_times([lambda c=c: series.str.encode(c) for c in (python, ours)], 5)
    print(ratio_line("Series.str.encode 50,000", tp, to, "s ", 1))


def handler_cost(ours, python, quick):
    text = ("中文" * 20 + "\u0b13") * (2000 if quick else 20000)
    errors = text.count("\u0b13")
    tp, to = best_times([lambda c=c: text.encode(c, "backslashreplace") for c in (python, ours)], 3)
    print(ratio_line("an error, backslashreplace", tp / errors, to / errors, "us", 1e6))


DECODE_SCRIPT = """if 1:
    import os, resource, sys, time
    import icv
    codec, size, python = sys.argv[1], int(sys.argv[2]), sys.argv[3]
    # 1022 bytes of text, then a lead byte before a space: one bad byte in
    # every variant (the space is read again).
    text, unit = "檔案無法開啟錯誤 file %s 選項", b""
    while len(unit) < 1021:
        unit += text[len(unit) % len(text)].encode(python)
    unit = unit[:1020] if len(unit) > 1022 else unit
    unit = unit.ljust(1022, b" ") + b"\\xa4 "
    data = unit * (size // 1024)
    with open("/proc/self/statm") as f:  # resident now, in KB as ru_maxrss
        before = int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") // 1024
    start = time.perf_counter()
    text = data.decode(codec, "replace")
    took = time.perf_counter() - start
    peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(took, (peak - before) / 1024, len(data) / 1048576, text.count("\\ufffd"))
"""


def bad_bytes(ours, python, quick):
    """Each codec in a process of its own: the peak memory is what the
    decoding added to the resident input."""
    size = (10 if quick else 100) << 20
    rows = {}
    for codec in (python, ours):
        done = subprocess.run([sys.executable, "-c", DECODE_SCRIPT, codec, str(size), python],
                              stdout=subprocess.PIPE, text=True, check=True)
        rows[codec] = [float(x) for x in done.stdout.split()]
    (tp, mp, mb, np_), (to, mo, _, no) = rows[python], rows[ours]
    assert np_ == no, (np_, no)
    print(f"  {mb:.0f} MB, a bad byte a KB, replace: {tp:.3f} s {mp:.0f} MB   {to:.3f} s "
          f"{mo:.0f} MB   x{tp / to:.2f} time, x{mo / mp:.2f} memory")


def main():
    quick = "--quick" in sys.argv
    print(f"text: {'the zh_TW message catalogs' if glob.glob(CATALOGS) else 'generated only'};"
          f" columns: Python's codec, icv's, Python's time / icv's")
    for ours, python in VARIANTS:
        if ours not in icv.codec_names():
            print(f"{ours}: no modules")
            continue
        print(f"{ours} against {python}")
        bulk(ours, python, quick)
        short(ours, python, quick)
        handler_cost(ours, python, quick)
        bad_bytes(ours, python, quick)
    print(f"(peak memory of this process: {resource.getrusage(resource.RUSAGE_SELF).ru_maxrss >> 10} MB)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
