"""pip builds and installs the package into a fresh venv (Debian's
setuptools as the build backend, nothing downloaded), and the installed
package works from another directory with no environment variable.
ICV_SOURCE_DIR names the project, ICV_PIP_WORK the folder (in the build
tree) for the venv and pip's CMake build."""

import os
import shutil
import subprocess
import sys
import unittest

SOURCE = os.environ.get("ICV_SOURCE_DIR", "")
WORK = os.environ.get("ICV_PIP_WORK", "")


class PipInstall(unittest.TestCase):
    def test_venv_install(self):
        venv = os.path.join(WORK, "venv")
        shutil.rmtree(venv, ignore_errors=True)
        subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", venv], check=True)
        python = os.path.join(venv, "bin", "python3")
        env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "ICV_MODULE_DIR")}
        env["ICV_PIP_BUILD_DIR"] = os.path.join(WORK, "build")
        subprocess.run([python, "-m", "pip", "install", "-q", "--no-build-isolation", "--no-index",
                        SOURCE], check=True, env=env, cwd=WORK)
        script = ("import icv, importlib.metadata as m; "
                  "print(icv.__version__, m.version('icv'), '臺北'.encode('icv-big5').hex(), "
                  "icv.module_dir().startswith(icv.__path__[0]))")
        done = subprocess.run([python, "-c", script], check=True, env=env, cwd=venv,
                              stdout=subprocess.PIPE, text=True)
        with open(os.path.join(SOURCE, "VERSION")) as f:
            version = f.read().strip()
        self.assertEqual(done.stdout.split(), [version, version, "bb4fa55f", "True"])


if __name__ == "__main__":
    unittest.main()
