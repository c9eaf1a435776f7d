"""Converts a folder of BIG5 files to UTF-8 and back, spread over the
worker processes of a Dask cluster, with the icv-big5 codec.

Each worker loads the codec when it starts (the worker plugin IcvCodecs);
every file is one task: BIG5 -> str -> UTF-8 into OUT/utf-8/, and that
UTF-8 -> str -> BIG5 into OUT/big5/. Both are written under temporary
names and renamed only when both directions succeed, so a file that fails
leaves no output. A failure names the file and the byte offset; the other
files go on, and a summary at the end lists the failed files (exit status
1). With --errors other than strict, each file's replacement count is
reported.

    python3 convert_folder.py SRC OUT                  # a LocalCluster of 4 processes
    python3 convert_folder.py SRC OUT --workers 8
    python3 convert_folder.py SRC OUT --errors replace
    python3 convert_folder.py SRC OUT --scheduler tcp://host:8786

With --scheduler it uses a cluster started with `dask scheduler` and
`dask worker tcp://host:8786` on each node, which needs the package icv
installed there and SRC and OUT on a file system every node sees.
"""

import argparse
import codecs
import os
import sys
import threading

import dask.bag as db
from distributed import Client, LocalCluster, WorkerPlugin


class IcvCodecs(WorkerPlugin):
    """Registers the icv codecs in every worker process as it starts."""

    name = "icv-codecs"

    def __init__(self, module_dir=None):
        self.module_dir = module_dir

    def setup(self, worker):
        import icv

        if self.module_dir is not None:
            icv.set_module_dir(self.module_dir)
        icv.register()


# Replacements are counted by a handler that wraps the one asked for; the
# count is per thread, as a worker may run several tasks at once.
_counts = threading.local()


def _counting(errors):
    """The name of a handler that counts the errors `errors` deals with."""
    if errors == "strict":
        return errors
    name = "icv-dask-counting-" + errors
    try:
        codecs.lookup_error(name)
    except LookupError:
        inner = codecs.lookup_error(errors)

        def count(exc):
            _counts.n = getattr(_counts, "n", 0) + 1
            return inner(exc)

        codecs.register_error(name, count)
    return name


def _failure(name, exc, text=None):
    """One line: the file, the step, the byte offset and why; no data."""
    if isinstance(exc, UnicodeDecodeError):
        return f"{name}: BIG5 -> UTF-8: byte {exc.start}: {exc.reason}"
    if isinstance(exc, UnicodeEncodeError):
        offset = len(text[: exc.start].encode("utf-8"))
        return (f"{name}: UTF-8 -> BIG5: byte {offset} of the UTF-8 text (U+{ord(text[exc.start]):04X}):"
                f" {exc.reason}")
    return f"{name}: {exc.strerror or exc}" if isinstance(exc, OSError) else f"{name}: {exc}"


def _write(path, data):
    """Writes data under a temporary name beside path; returns that name."""
    temporary = os.path.join(os.path.dirname(path), f".{os.path.basename(path)}.{os.getpid()}.tmp")
    with open(temporary, "wb") as f:
        f.write(data)
    return temporary


def convert_file(name, src, out, errors="strict"):
    """One file there and back. Returns a dict: name, pid (of the worker),
    error (None, or the failure's line) and replacements (each direction's
    count)."""
    result = {"name": name, "pid": os.getpid(), "error": None, "replacements": (0, 0)}
    handler = _counting(errors)
    text = None
    written = []
    try:
        with open(os.path.join(src, name), "rb") as f:
            data = f.read()
        _counts.n = 0
        text = data.decode("icv-big5", handler)
        decoded = _counts.n
        utf8 = text.encode("utf-8")
        back = utf8.decode("utf-8").encode("icv-big5", handler)
        result["replacements"] = (decoded, _counts.n - decoded)
        targets = [os.path.join(out, "utf-8", name), os.path.join(out, "big5", name)]
        written = [_write(targets[0], utf8), _write(targets[1], back)]
        for temporary, target in zip(written, targets):
            os.replace(temporary, target)
        written = []
    except (UnicodeError, OSError) as exc:
        result["error"] = _failure(name, exc, text)
    finally:
        for temporary in written:
            try:
                os.unlink(temporary)
            except OSError:
                pass
    return result


def convert_folder(client, src, out, errors="strict"):
    """Converts every file of src; returns the results of convert_file."""
    names = sorted(n for n in os.listdir(src) if os.path.isfile(os.path.join(src, n)))
    for sub in ("utf-8", "big5"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    bag = db.from_sequence(names, npartitions=max(1, len(names)))
    return bag.map(convert_file, src=src, out=out, errors=errors).compute(scheduler=client)


def summarize(results, errors, stream=None):
    """Prints each failure, the replacement counts and a summary; returns
    the exit status (1 when a file failed)."""
    stream = stream or sys.stdout
    failed = [r for r in results if r["error"]]
    for r in failed:
        print(r["error"], file=stream)
    if errors != "strict":
        for r in results:
            if not r["error"]:
                there, back = r["replacements"]
                print(f"{r['name']}: {there} replaced BIG5 -> UTF-8, {back} UTF-8 -> BIG5",
                      file=stream)
    done = len(results) - len(failed)
    workers = len({r["pid"] for r in results})
    print(f"{done} files converted by {workers} worker processes", file=stream)
    if failed:
        print(f"{len(failed)} failed: {', '.join(r['name'] for r in failed)}", file=stream)
        return 1
    return 0


def local_cluster(workers):
    """A cluster of worker processes on this machine, one thread each."""
    return LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                        dashboard_address=None)


def main(argv=None):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("src", help="folder of BIG5 files")
    parser.add_argument("out", help="folder for the utf-8/ and big5/ results")
    parser.add_argument("--scheduler", help="address of a running scheduler")
    parser.add_argument("--workers", type=int, default=4, help="local worker processes")
    parser.add_argument("--errors", default="strict", help="codec error handler")
    parser.add_argument("--module-dir", help="the workers' icv module directory")
    args = parser.parse_args(argv)

    cluster = None if args.scheduler else local_cluster(args.workers)
    try:
        with Client(args.scheduler or cluster) as client:
            client.register_worker_plugin(IcvCodecs(args.module_dir))
            results = convert_folder(client, args.src, args.out, args.errors)
    finally:
        if cluster is not None:
            cluster.close()
    return summarize(results, args.errors)


if __name__ == "__main__":
    sys.exit(main())
