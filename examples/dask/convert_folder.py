"""Converts a folder of BIG5 files to UTF-8 and back, spread over the
worker processes of a Dask cluster, with the icv-big5 codec.

Each worker loads the codec when it starts (the worker plugin IcvCodecs);
every file is one task: BIG5 -> str -> UTF-8 into OUT/utf-8/, and that
UTF-8 -> str -> BIG5 into OUT/big5/.

    python3 convert_folder.py SRC OUT                  # a LocalCluster of 4 processes
    python3 convert_folder.py SRC OUT --workers 8
    python3 convert_folder.py SRC OUT --scheduler tcp://host:8786

With --scheduler it uses a cluster started with `dask scheduler` and
`dask worker tcp://host:8786` on each node, which needs the package icv
installed there and SRC and OUT on a file system every node sees.
"""

import argparse
import os
import sys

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


def convert_file(name, src, out, errors="strict"):
    """One file there and back; returns its name and the worker's process id."""
    with open(os.path.join(src, name), "rb") as f:
        text = f.read().decode("icv-big5", errors)
    utf8 = text.encode("utf-8")
    with open(os.path.join(out, "utf-8", name), "wb") as f:
        f.write(utf8)
    with open(os.path.join(out, "big5", name), "wb") as f:
        f.write(utf8.decode("utf-8").encode("icv-big5", errors))
    return name, os.getpid()


def convert_folder(client, src, out, errors="strict"):
    """Converts every file of src; returns {name: worker process id}."""
    names = sorted(n for n in os.listdir(src) if os.path.isfile(os.path.join(src, n)))
    for sub in ("utf-8", "big5"):
        os.makedirs(os.path.join(out, sub), exist_ok=True)
    bag = db.from_sequence(names, npartitions=max(1, len(names)))
    done = bag.map(convert_file, src=src, out=out, errors=errors).compute(scheduler=client)
    return dict(done)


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
    with Client(args.scheduler or cluster) as client:
        client.register_worker_plugin(IcvCodecs(args.module_dir))
        done = convert_folder(client, args.src, args.out, args.errors)
    if cluster is not None:
        cluster.close()
    print(f"{len(done)} files converted by {len(set(done.values()))} worker processes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
