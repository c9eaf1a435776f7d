"""The Dask example on a LocalCluster of 4 worker processes over 20 files:
its output equals a conversion in this process, byte for byte, and the
work ran in more than one worker process. ICV_DASK_EXAMPLE names the
example's folder."""

import os
import sys
import tempfile
import unittest

import icv  # noqa: F401  (the codecs of this process, for the reference)

sys.path.insert(0, os.environ.get("ICV_DASK_EXAMPLE", ""))
import convert_folder  # noqa: E402

SAMPLE = os.environ.get("ICV_SAMPLE", "")
FILES = 20


def big5_files(folder):
    """20 BIG5 files of different lengths from the sample, with ASCII and
    symbols between, the first empty."""
    with open(SAMPLE, "rb") as f:
        text = f.read().decode("utf-16-be")
    files = {}
    for k in range(FILES):
        body = (f"file {k}: \u00a7\u2605\n" + text[: 37 * k]) * (k * 3)
        files[f"text{k:02}.big5"] = body.encode("icv-big5")
    for name, data in files.items():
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
            cluster = convert_folder.local_cluster(4)
            try:
                with convert_folder.Client(cluster) as client:
                    client.register_worker_plugin(convert_folder.IcvCodecs())
                    done = convert_folder.convert_folder(client, src, out)
            finally:
                cluster.close()

            self.assertEqual(sorted(done), sorted(files))
            workers = set(done.values())
            self.assertGreater(len(workers), 1, "the work ran in one process")
            self.assertNotIn(os.getpid(), workers)
            for name, data in files.items():
                utf8 = data.decode("icv-big5").encode("utf-8")
                with open(os.path.join(out, "utf-8", name), "rb") as f:
                    self.assertEqual(f.read(), utf8, name)
                with open(os.path.join(out, "big5", name), "rb") as f:
                    self.assertEqual(f.read(), utf8.decode("utf-8").encode("icv-big5"), name)
                    self.assertEqual(utf8.decode("utf-8").encode("icv-big5"), data)


if __name__ == "__main__":
    unittest.main()
