"""The Dask example on a LocalCluster of 4 worker processes over 20 good
files, a file with an illegal byte and one with a decode-only code (it
decodes, but does not encode back): the good files' output equals a
conversion in this process, byte for byte, in more than one worker
process; the two others leave no output, are named with their byte offset
in the summary, and the run exits 1. ICV_DASK_EXAMPLE names the example's
folder."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

import icv  # noqa: F401  (the codecs of this process, for the reference)

sys.path.insert(0, os.environ.get("ICV_DASK_EXAMPLE", ""))
import convert_folder  # noqa: E402

SAMPLE = os.environ.get("ICV_SAMPLE", "")
FILES = 20
BAD = {"bad.big5": b"ok\n" * 100 + b"\xff tail", "decode-only.big5": b"\xa4\x40" * 50 + b"\xa1\xc5"}


def big5_files(folder):
    """20 BIG5 files of different lengths from the sample, with ASCII and
    symbols between, the first empty; and the two bad ones."""
    with open(SAMPLE, "rb") as f:
        text = f.read().decode("utf-16-be")
    files = {}
    for k in range(FILES):
        body = (f"file {k}: \u00a7\u2605\n" + text[: 37 * k]) * (k * 3)
        files[f"text{k:02}.big5"] = body.encode("icv-big5")
    for name, data in {**files, **BAD}.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    return files


class DaskExample(unittest.TestCase):
    def test_local_cluster_of_four_processes(self):
        with tempfile.TemporaryDirectory() as tmp:
            src = os.path.join(tmp, "src")
            out = os.path.join(tmp, "out")
            os.makedirs(src)
            files = big5_files(src)
            report = io.StringIO()
            with contextlib.redirect_stdout(report):
                status = convert_folder.main([src, out, "--workers", "4"])
            lines = report.getvalue().splitlines()

            self.assertEqual(status, 1)
            self.assertIn("bad.big5: BIG5 -> UTF-8: byte 300: illegal multibyte sequence", lines)
            self.assertIn("decode-only.big5: UTF-8 -> BIG5: byte 150 of the UTF-8 text (U+02CD): "
                          "character the encoding lacks", lines)
            self.assertEqual(lines[-1], "2 failed: bad.big5, decode-only.big5")
            converted = lines[-2].split()
            self.assertEqual(converted[0], str(FILES))
            self.assertGreater(int(converted[4]), 1, "the work ran in one process")
            self.assertLess(len(report.getvalue()), 1000)  # no data in the report
            for sub in ("utf-8", "big5"):
                self.assertEqual(sorted(os.listdir(os.path.join(out, sub))), sorted(files))
            for name, data in files.items():
                utf8 = data.decode("icv-big5").encode("utf-8")
                with open(os.path.join(out, "utf-8", name), "rb") as f:
                    self.assertEqual(f.read(), utf8, name)
                with open(os.path.join(out, "big5", name), "rb") as f:
                    self.assertEqual(f.read(), data, name)

    def test_replacements_are_counted(self):
        with tempfile.TemporaryDirectory() as tmp:
            src, out = os.path.join(tmp, "src"), os.path.join(tmp, "out")
            for folder in (src, os.path.join(out, "utf-8"), os.path.join(out, "big5")):
                os.makedirs(folder)
            with open(os.path.join(src, "mixed.big5"), "wb") as f:
                f.write(b"\xff\xa4\x40\x80\xa1\xc5")
            result = convert_folder.convert_file("mixed.big5", src, out, "replace")
            self.assertEqual((result["error"], result["replacements"]), (None, (2, 3)))
            report = io.StringIO()
            self.assertEqual(convert_folder.summarize([result], "replace", report), 0)
            self.assertIn("mixed.big5: 2 replaced BIG5 -> UTF-8, 3 UTF-8 -> BIG5",
                          report.getvalue())
            with open(os.path.join(out, "big5", "mixed.big5"), "rb") as f:
                self.assertEqual(f.read(), b"?\xa4\x40??")


if __name__ == "__main__":
    unittest.main()
