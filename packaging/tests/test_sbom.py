"""The bills of materials: what they refuse to be made of, and what they say of a list's
libraries."""
import json
import os
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, linked, sbom

LIMIT = 120
MAINTAINER = "A Person <a@b.org>"


@pytest.fixture
def artifacts(tmp_path):
    """An artifact, a source archive and an empty list."""
    (tmp_path / "a.tar.gz").write_bytes(b"artifact")
    (tmp_path / "s.tar.gz").write_bytes(b"source")
    (tmp_path / "list").write_text("")
    return tmp_path


def deb(folder, depends):
    """A package whose Depends is depends."""
    root = folder / "package"
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN/control").write_text(f"Package: choice\nVersion: 1\nArchitecture: all\n"
                                         f"Maintainer: A <a@b.org>\nDepends: {depends}\n"
                                         "Description: a choice\n")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", str(root), str(folder / "p.deb")],
                   check=True, capture_output=True, timeout=LIMIT)
    return folder / "p.deb"


@pytest.mark.parametrize("epoch", [None, "", "yesterday", "-1"], ids=["unset", "empty", "words", "negative"])
def test_no_time_of_the_release(artifacts, monkeypatch, epoch):
    if epoch is None:
        monkeypatch.delenv("SOURCE_DATE_EPOCH", raising=False)
    else:
        monkeypatch.setenv("SOURCE_DATE_EPOCH", epoch)
    with pytest.raises(Stop, match="^sbom: SOURCE_DATE_EPOCH is not set: the release's time is the document's$"):
        sbom.write(str(artifacts / "a.tar.gz"), str(artifacts / "s.tar.gz"), "1.0.0", MAINTAINER,
                   artifacts / "list")


@pytest.mark.parametrize("maintainer", ["A", "a@b.org", "<a@b.org>", "A <>", "A <a@b.org"],
                         ids=["name", "address", "address-alone", "empty-address", "unclosed"])
def test_a_maintainer_without_name_and_address(artifacts, monkeypatch, maintainer):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1")
    with pytest.raises(Stop) as stop:
        sbom.write(str(artifacts / "a.tar.gz"), str(artifacts / "s.tar.gz"), "1.0.0", maintainer,
                   artifacts / "list")
    assert str(stop.value) == f'sbom: the maintainer "{maintainer}" is not "NAME <ADDRESS>"'


@pytest.mark.parametrize("depends, relation", [("libc6 | musl", "libc6 | musl"),
                                               ("libc6 (>= 2.36), musl | libc6", "musl | libc6")],
                         ids=["choice", "a-later-choice"])
def test_a_depends_that_is_not_one_package(tmp_path, monkeypatch, depends, relation):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1")
    package = deb(tmp_path, depends)
    (tmp_path / "list").write_text("")
    with pytest.raises(Stop) as stop:
        sbom.write(str(package), str(package), "1.0.0", MAINTAINER, tmp_path / "list")
    assert str(stop.value) == f'sbom: {package}: Depends names "{relation}", which is not one package'


# Each kind of refusal once through the command: what it is run with, and what it says.
COMMANDS = [
    ("no-time", {}, "a.tar.gz", MAINTAINER, "sbom: SOURCE_DATE_EPOCH is not set"),
    ("maintainer-without-address", {"SOURCE_DATE_EPOCH": "1"}, "a.tar.gz", "A",
     'sbom: the maintainer "A" is not "NAME <ADDRESS>"'),
    ("depends-offers-a-choice", {"SOURCE_DATE_EPOCH": "1"}, "p.deb", MAINTAINER,
     'sbom: {folder}/p.deb: Depends names "libc6 | musl", which is not one package'),
    ("too-few-arguments", {"SOURCE_DATE_EPOCH": "1"}, "a.tar.gz", None,
     "usage: packaging/sbom ARTIFACT SOURCE_ARCHIVE VERSION MAINTAINER LIST"),
]


@pytest.mark.parametrize("env, artifact, maintainer, says", [row[1:] for row in COMMANDS],
                         ids=[row[0] for row in COMMANDS])
def test_the_command_refuses(artifacts, env, artifact, maintainer, says):
    deb(artifacts, "libc6 | musl")
    arguments = [str(artifacts / artifact), str(artifacts / "s.tar.gz"), "1.0.0", maintainer,
                 str(artifacts / "list")]
    # The caller's environment, but for the time of the release, which env alone gives.
    inherited = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    done = subprocess.run([str(ROOT / "packaging/sbom")] + [a for a in arguments if a is not None],
                          capture_output=True, text=True, env={**inherited, "PATH": "/usr/bin:/bin", **env},
                          timeout=LIMIT)
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr.startswith(says.format(folder=artifacts)), done.stderr
    assert done.stderr.count("\n") == 1, done.stderr
    assert not (artifacts / (artifact + ".cdx.json")).exists()


def test_each_package_of_the_list_is_a_component_of_its_licences(artifacts, monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", "1")
    row = linked.Linked("gcc-12", "12.2.0-14", "libgcc-12-dev:arm64", "1:12.2.0-14+b1", "arm64",
                        "debian", "/usr/lib/libgcc.a(a.o)", "-", "GPL-3.0-or-later", "/copyright")
    built = row._replace(library="musl", library_version="1.2.3-1", package="musl-dev",
                         version="1.2.3-1", arch="riscv64", origin="built")
    linked.write(artifacts / "list", [row, row._replace(licence="MIT OR ISC"),
                                      row._replace(file="/usr/lib/libgcc.a(b.o)"), built])
    sbom.write(str(artifacts / "a.tar.gz"), str(artifacts / "s.tar.gz"), "1.0.0", MAINTAINER,
               artifacts / "list")
    document = json.loads((artifacts / "a.tar.gz.cdx.json").read_text())
    components = {c["name"]: c for c in document["components"]}
    assert sorted(components) == ["libgcc-12-dev", "musl-dev"]
    gcc = components["libgcc-12-dev"]
    assert gcc["purl"] == "pkg:deb/debian/libgcc-12-dev@1%3A12.2.0-14%2Bb1?arch=arm64"
    assert gcc["licenses"] == [{"expression": "GPL-3.0-or-later AND (MIT OR ISC)"}]
    assert gcc["pedigree"]["ancestors"][0]["purl"] == "pkg:deb/debian/gcc-12@12.2.0-14?arch=source"
    musl = components["musl-dev"]
    assert musl["purl"] == "pkg:deb/debian/musl@1.2.3-1?arch=source"
    assert musl["supplier"] == {"name": "A Person", "contact": [{"email": "a@b.org"}]}
    assert document["metadata"]["timestamp"] == "1970-01-01T00:00:01Z"
