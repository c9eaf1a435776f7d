"""The extension of the package icv, built by the project's CMake build.

pip (through setuptools, pyproject.toml) calls build_ext: CMake configures
a build of its own with the package's layout as the install tree (libicv
and its module directory iconv/ inside the package, the transliteration
plug-in beside the modules), builds and installs it into a staging prefix,
and the package's files are taken from there. ICV_PIP_BUILD_DIR chooses
where that build lies (default: build-pip under the project).
"""

import os
import shutil
import subprocess
import sys

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = os.path.dirname(os.path.abspath(__file__))
# Everything the build makes lies here, away from the sources and from a
# CMake build tree named build/.
WORK = os.path.abspath(os.environ.get("ICV_PIP_BUILD_DIR") or os.path.join(ROOT, "build-pip"))


class CMakeBuild(build_ext):
    def run(self):
        build, stage = os.path.join(WORK, "cmake"), os.path.join(WORK, "stage")
        shutil.rmtree(stage, ignore_errors=True)
        # The package is the install tree's library directory: the
        # extension, libicv and iconv/ lie side by side, found relative to
        # each other wherever pip puts them.
        configure = [
            "cmake", "-S", ROOT, "-B", build, "-DCMAKE_BUILD_TYPE=Release",
            "-DICV_BUILD_TESTS=OFF", "-DICV_BUILD_BENCH=OFF",
            f"-DCMAKE_INSTALL_PREFIX={stage}", "-DCMAKE_INSTALL_LIBDIR=icv", "-DICV_PYTHON_DIR=.",
            f"-DICV_TRANSLIT_PATH={stage}/icv/iconv/cjkv_translit.so.1",
            f"-DPython3_EXECUTABLE={sys.executable}",
        ]
        if shutil.which("ninja"):
            configure += ["-G", "Ninja"]
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", build, "-j", str(os.cpu_count() or 2)], check=True)
        subprocess.run(["cmake", "--install", build], check=True, stdout=subprocess.DEVNULL)
        self.copy_package(os.path.join(stage, "icv"))

    def copy_package(self, staged):
        target = os.path.join(os.path.abspath(self.build_lib), "icv")
        os.makedirs(os.path.join(target, "iconv"), exist_ok=True)
        for name in os.listdir(staged):
            path = os.path.join(staged, name)
            # The extension, libicv by its soname (a wheel holds no links),
            # the generated version.
            if name.startswith("_icv.") or name == "_version.py" or (
                    name.startswith("libicv.so.") and name.count(".") == 2):
                shutil.copy2(path, target, follow_symlinks=True)
        modules = os.path.join(staged, "iconv")
        for name in os.listdir(modules):
            if name.endswith(".so") or name.endswith(".so.1"):
                shutil.copy2(os.path.join(modules, name), os.path.join(target, "iconv"))


os.makedirs(WORK, exist_ok=True)
setup(
    ext_modules=[Extension("icv._icv", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    options={"build": {"build_base": os.path.join(WORK, "setuptools")},
             "egg_info": {"egg_base": os.path.relpath(WORK, ROOT)}},
)
