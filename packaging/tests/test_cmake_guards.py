"""CMake's own guards of the build's inputs: each fires on a copy of the tracked files with one line
of its input changed, stops the configure or the script, and says what it names."""
import os
import re
import shutil
import subprocess

import pytest

from conftest import ROOT


def tracked_copy(into):
    """The tracked files as they are in the working tree, links as links."""
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True, timeout=60)
    for name in listed.stdout.decode().split("\0"):
        if not name:
            continue
        source, target = ROOT / name, into / name
        target.parent.mkdir(parents=True, exist_ok=True)
        if source.is_symlink():
            os.symlink(os.readlink(source), target)
        else:
            shutil.copy2(source, target)


def squeezed(text):
    """TEXT on one line, each run of white space one space, as CMake wraps its messages."""
    return " ".join(text.split())


# FILE (None: the copy as it is), the line PATTERN in it and what replaces it, the COMMAND run in
# the copy, {tree} its folder, and what it must SAY.
GUARDS = [
    pytest.param("packaging/platforms", r"^# platform ", "# platforms ",
                 ["cmake", "-S", "{tree}", "-B", "{tree}/build", "--toolchain", "{tree}/cmake/toolchains/cross.cmake",
                  "-DARRAY_TOOLS_PLATFORM=linux-aarch64"],
                 "packaging/platform-columns cannot read packaging/platforms",
                 id="a toolchain that cannot read the table"),
    pytest.param("LICENSE", r"^Copyright \(c\) .*\n", "",
                 ["cmake", "-S", "{tree}", "-B", "{tree}/build", "-G", "Ninja", "-DBUILD_TESTING=OFF"],
                 "LICENSE: no copyright line followed by the licence's text",
                 id="a LICENSE without its copyright line"),
    pytest.param("mean/CMakeLists.txt", r" MAN_PAGE array_mean\.1\.in", "",
                 ["cmake", "-S", "{tree}", "-B", "{tree}/build", "-G", "Ninja", "-DBUILD_TESTING=OFF"],
                 "array_tools_program(array_mean INSTALL): an installed program needs its MAN_PAGE",
                 id="an installed program without its man page"),
    pytest.param("CMakeLists.txt", r"^ *VERSION [0-9].*\n", "",
                 ["cmake", "-DRELEASE=ON", "-P", "{tree}/cmake/Changelog.cmake"],
                 "CMakeLists.txt: no project(... VERSION ...)",
                 id="the release's reading of a project without a version"),
    pytest.param(None, None, None,
                 ["cmake", "-S", ".", "-B", "{tree}/build", "--toolchain", "cmake/toolchains/cross.cmake"],
                 "this toolchain builds for a platform of packaging/platforms: give its name as "
                 "-DARRAY_TOOLS_PLATFORM=NAME",
                 id="a toolchain without a platform"),
    pytest.param(None, None, None,
                 ["cmake", "-S", ".", "-B", "{tree}/build", "--toolchain", "cmake/toolchains/musl.cmake",
                  "-DARRAY_TOOLS_PLATFORM=linux-none"],
                 "ARRAY_TOOLS_PLATFORM is linux-none, not a platform of packaging/platforms",
                 id="a toolchain for a platform the table lacks"),
]


@pytest.mark.parametrize("file, pattern, replacement, command, says", GUARDS)
def test_a_cmake_guard_stops_and_says_what_it_names(tmp_path, file, pattern, replacement, command, says):
    tree = tmp_path / "tree"
    tracked_copy(tree)
    if file:
        changed, count = re.subn(pattern, replacement, (tree / file).read_text(), count=1, flags=re.M)
        assert count == 1, f"{file}: no line matches {pattern!r}, so the guard is not tried"
        (tree / file).write_text(changed)
    command = [word.format(tree=tree) for word in command]
    done = subprocess.run(command, cwd=tree, stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=300)
    said = done.stdout + done.stderr
    assert done.returncode != 0, f"not refused, by: {' '.join(command)}\n{said}"
    assert squeezed(says) in squeezed(said), f"refused (status {done.returncode}), but not saying {says!r}:\n{said}"
