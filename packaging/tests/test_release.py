"""The release's guards of what it assembles: one artifact name from two builds, a template value
missing; and the texts it writes into the archives."""
import re
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, archives, texts
from releasing.linked import Linked


def test_two_builds_of_one_artifact_name(tmp_path):
    # Two platforms whose builds both made the armel package, as a wrong row of the table would.
    out = tmp_path / "dist"
    out.mkdir()
    for platform in ("linux-armel", "linux-armhf"):
        (tmp_path / platform).mkdir()
        (tmp_path / platform / "array-tools_1.0.0_armel.deb").write_text(platform)
        (tmp_path / platform / f"array-tools-1.0.0-{platform}.tar.gz").write_text(platform)
    archives.gather(tmp_path / "linux-armel", out)
    with pytest.raises(Stop) as stop:
        archives.gather(tmp_path / "linux-armhf", out)
    assert str(stop.value) == "release: two builds make array-tools_1.0.0_armel.deb"
    assert (out / "array-tools_1.0.0_armel.deb").read_text() == "linux-armel", "the first build's package overwritten"


# The static archive's README, given each of the templates' values but those a row leaves out.
README = {"VERSION": "1.0.0", "PLATFORM": "x86_64", "LIBRARIES": "musl 1.2.3", "TOOLCHAIN": "    g++ 12",
          "TERMS": "    musl 1.2.3: MIT", "DISTRIBUTION": "Debian GNU/Linux 12 (bookworm)",
          "BUILD_OPTIONS": "-DBUILD_TESTING=OFF", "PLATFORM_NOTE": ""}


@pytest.mark.parametrize("left_out, says", [
    (["TERMS"], "@TERMS@"),
    (["VERSION", "PLATFORM", "TERMS"], "@PLATFORM@ @TERMS@ @VERSION@"),
    (["PLATFORM_NOTE"], "@PLATFORM_NOTE@"),
], ids=["a template value missing", "each missing one, named once", "one whose name has an underscore"])
def test_a_template_value_missing(left_out, says):
    fields = {name: value for name, value in README.items() if name not in left_out}
    with pytest.raises(Stop) as stop:
        texts.fill(ROOT, "README-linux.in", fields)
    assert str(stop.value) == f"release: packaging/archive/README-linux.in: no value for {says}"


def test_a_filled_template_holds_its_values_and_no_placeholder():
    text = texts.fill(ROOT, "README-linux.in", README)
    assert not re.search(r"@[A-Z_]+@", text)
    assert "array-tools 1.0.0 for Linux on x86_64" in text and "    musl 1.2.3: MIT\n" in text
    assert text.endswith("\n") and not text.endswith("\n\n")


def row(library, version, licence, package="p", origin="debian"):
    return Linked(library, version, package, "9", "amd64", origin, "f.o", "-", licence, "c")


@pytest.mark.parametrize("rows, lines", [
    ([], ""),
    ([row("musl", "1.2.3", "MIT"), row("musl", "1.2.3", "MIT")], "    musl 1.2.3: MIT"),
    ([row("gcc-12", "12.2", "GPL-3.0-or-later WITH GCC-exception-3.1"), row("musl", "1.2.3", "MIT"),
      row("gcc-12", "12.2", "BSD-3-Clause")],
     "    gcc-12 12.2: BSD-3-Clause, GPL-3.0-or-later WITH GCC-exception-3.1\n    musl 1.2.3: MIT"),
], ids=["nothing linked", "a licence once", "a library's licences on its one line, sorted"])
def test_terms(rows, lines):
    assert texts.terms(rows) == lines


@pytest.mark.parametrize("text, windows", [
    (b"one\ntwo\n", b"one\r\ntwo\r\n"),
    (b"one\n\nlast", b"one\r\n\r\nlast\r"),
    (b"", b""),
], ids=["every line", "a blank line, a last line without its end", "empty"])
def test_crlf(tmp_path, text, windows):
    (tmp_path / "README").write_bytes(text)
    archives.crlf(tmp_path / "README")
    assert [path.name for path in tmp_path.iterdir()] == ["README.txt"]
    assert (tmp_path / "README.txt").read_bytes() == windows


def test_the_command_takes_only_allow_dirty():
    done = subprocess.run([ROOT / "packaging" / "release", "--allow-dirt"], capture_output=True,
                          text=True, timeout=60)
    assert (done.returncode, done.stderr) == (2, "usage: packaging/release [--allow-dirty]\n")
