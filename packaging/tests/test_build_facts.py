"""A build's facts as its configure wrote them, and build-facts' stops."""
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, build_facts

FACTS = """static-pie=yes
static=no
mean-options=-msse2 -mfpmath=sse
toolchain=
emulator=qemu-arm-static;-L;/usr/arm-linux-gnueabi
static=yes
"""


@pytest.mark.parametrize("name, value", [
    ("static", "no"),
    ("static-pie", "yes"),
    ("mean-options", "-msse2 -mfpmath=sse"),
    ("toolchain", ""),
    ("emulator", "qemu-arm-static;-L;/usr/arm-linux-gnueabi"),
], ids=["a name another begins with, its first line", "the longer name", "a value with spaces and =",
        "an empty value", "a list"])
def test_a_fact_is_the_rest_of_its_line(tmp_path, name, value):
    (tmp_path / "build-facts").write_text(FACTS)
    assert build_facts.fact(tmp_path, name) == value


def stops(tmp_path):
    """(what, build folder, name, message), each a stop of build-facts."""
    configured = tmp_path / "configured"
    configured.mkdir()
    (configured / "build-facts").write_text(FACTS)
    unconfigured = tmp_path / "unconfigured"
    return [
        ("a folder with none", unconfigured, "static",
         f"build-facts: no {unconfigured}/build-facts: configure {unconfigured} with this project's"
         " CMake first"),
        ("a fact the build lacks", configured, "strip",
         f"build-facts: {configured}/build-facts has no fact strip"),
        ("a fact only a longer name begins with", configured, "static-p",
         f"build-facts: {configured}/build-facts has no fact static-p"),
    ]


def test_stops(tmp_path):
    for what, build, name, says in stops(tmp_path):
        with pytest.raises(Stop) as stop:
            build_facts.fact(build, name)
        assert str(stop.value) == says, what


# Each kind through the command, as the scripts and the release check run it.
def test_the_command_stops(tmp_path):
    for what, build, name, says in stops(tmp_path)[:2]:
        done = subprocess.run([ROOT / "packaging" / "build-facts", build, name], capture_output=True,
                              text=True, timeout=60)
        assert (done.returncode, done.stdout, done.stderr) == (1, "", says + "\n"), what


def test_the_command_prints_the_fact(tmp_path):
    (tmp_path / "build-facts").write_text(FACTS)
    done = subprocess.run([ROOT / "packaging" / "build-facts", tmp_path, "mean-options"],
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (0, "-msse2 -mfpmath=sse\n", "")


@pytest.mark.parametrize("arguments", [[], ["build"], ["build", "static", "more"], ["", "static"]],
                         ids=["none", "no name", "one too many", "an empty folder"])
def test_the_command_takes_a_folder_and_a_name(arguments):
    done = subprocess.run([ROOT / "packaging" / "build-facts", *arguments], capture_output=True,
                          text=True, timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (1, "", "usage: build-facts BUILD_DIR NAME\n")
