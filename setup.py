"""The extension of `pip install .`: the binding (python/*.cpp) and the library's sources (the
folders of wave/ but its first calls), compiled as CMake compiles them: C++20, each
floating-point operation rounded on its own, the library's symbols hidden. pyproject.toml
holds the rest."""

import glob
import os
import re

from pybind11.setup_helpers import ParallelCompile, Pybind11Extension
from setuptools import setup

HERE = os.path.dirname(os.path.abspath(__file__))


def sources():
    library = sorted(p for p in glob.glob(os.path.join("wave", "*", "*.cpp"))
                     if os.sep + "classic" + os.sep not in p)
    return sorted(glob.glob(os.path.join("python", "*.cpp"))) + library


def version():
    with open(os.path.join(HERE, "include", "wavetools", "version.h")) as f:
        return re.search(r'WAVETOOLS_VERSION_STRING "([^"]+)"', f.read()).group(1)


ParallelCompile("WAVETOOLS_JOBS", default=0).install()
setup(
    version=version(),
    ext_modules=[Pybind11Extension(
        "wavetools._wavetools", sources(), include_dirs=["include", "wave"], cxx_std=20,
        define_macros=[("WAVETOOLS_BUILDING", None)],
        extra_compile_args=["-ffp-contract=off", "-fvisibility=hidden", "-pthread"],
        extra_link_args=["-pthread"])],
    options={"build": {"build_base": "build-pip"}, "egg_info": {"egg_base": "build-pip"}},
)
