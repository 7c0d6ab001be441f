import os
import subprocess

import pytest

from conftest import ROOT, fetched_source
from releasing import Stop, debian_source, musl

ARCH = "riscv64"


def on_path(tmp_path, monkeypatch, scripts):
    """PATH, and the code under test's, with each tool of scripts first on it, that script."""
    tools = tmp_path / "tools"
    tools.mkdir()
    for tool, script in scripts.items():
        (tools / tool).write_text(f"#!/bin/sh\n{script}\n")
        (tools / tool).chmod(0o755)
    monkeypatch.setenv("PATH", f"{tools}:{os.environ['PATH']}")
    return os.environ["PATH"]


def test_a_root_of_this_key_is_kept_as_it_is(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "no-cache"))
    root = tmp_path / "musl"
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN" / "control").write_text("Package: musl-dev\n")
    (root / "DEBIAN" / "musl-build-key").write_text(f"{musl.key(ARCH, musl.source_version())}\n")
    musl.build(ARCH, root)
    assert sorted(path.name for path in tmp_path.rglob("*")) == [
        "DEBIAN", "control", "lock", "musl", "musl-build-key", "musl.build"]


def test_a_stale_root_is_not_built_from_a_source_not_fetched(tmp_path, monkeypatch, capsys):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    root = tmp_path / "musl"
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN" / "control").write_text("Package: musl-dev\n")
    (root / "DEBIAN" / "musl-build-key").write_text("0000 musl 0 another-gcc another-ld\n")
    version = musl.source_version()
    with pytest.raises(Stop, match=f"^musl-build: no source of musl {version} to build for {ARCH}$"):
        musl.build(ARCH, root)
    said = capsys.readouterr().err
    assert said.startswith(f'musl-build: {root} is stale: made with the key "0000 musl 0 another-gcc '
                           f'another-ld", not this machine\'s "{musl.MADE_BY} musl {version} ')
    assert (f"debian-source: musl {version} in {tmp_path}/array-tools/source/musl_{version} is not "
            "fetched: packaging/fetch fetches it") in said
    assert (root / "DEBIAN" / "musl-build-key").read_text() == "0000 musl 0 another-gcc another-ld\n"


# What dpkg-query says of a musl-dev not installed: one never installed, one removed (it has no
# conffiles, so dpkg keeps no version of it).
@pytest.mark.parametrize("dpkg_query", [
    'echo "dpkg-query: no packages found matching $3" >&2; exit 1',
    "exit 0",
], ids=["never installed", "removed"])
@pytest.mark.parametrize("arguments", [["--fetch"], [ARCH, "root"]], ids=["fetch", "build"])
def test_there_is_no_musl_to_build_without_this_machines_musl_dev(tmp_path, monkeypatch, dpkg_query, arguments):
    # An apt-get that fetches nothing, should the fetch go on.
    path = on_path(tmp_path, monkeypatch, {"dpkg-query": dpkg_query, "apt-get": "exit 100"})
    done = subprocess.run([ROOT / "packaging" / "musl-build", *arguments], capture_output=True, text=True,
                          timeout=60, cwd=tmp_path, env=dict(os.environ, PATH=path, XDG_CACHE_HOME=str(tmp_path)))
    assert (done.returncode, done.stdout, done.stderr) == (1, "", "musl-build: musl-build builds the musl source of "
                                                           "this machine's musl-dev, which is not installed "
                                                           "(apt-get install musl-dev)\n")
    assert not (tmp_path / "root").exists() and not (tmp_path / "array-tools").exists()


# A dpkg-buildpackage that fails, and one that makes musl's other package and another architecture's
# musl-dev; what the build then says, after the build's last lines.
@pytest.mark.parametrize("build, said, says", [
    ('echo "dpkg-buildpackage: error: debian/rules binary subprocess returned exit status 2"; exit 2',
     "dpkg-buildpackage: error: debian/rules binary subprocess returned exit status 2\n",
     f"musl did not build for {ARCH}"),
    (f"touch ../musl_1.2.3-1_{ARCH}.deb ../musl-dev_1.2.3-1_amd64.deb", "", f"the build made no musl-dev for {ARCH}"),
], ids=["the build fails", "the build makes no musl-dev of the architecture"])
def test_a_build_that_makes_no_musl_dev_stops_and_leaves_no_root(tmp_path, monkeypatch, capsys, build, said, says):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    version = musl.source_version()
    fetched_source(tmp_path / "array-tools" / "source" / f"musl_{version}",
                   f"{debian_source.MADE_BY} musl {version} {debian_source.codename()}")
    on_path(tmp_path, monkeypatch, {"dpkg-buildpackage": build})
    root = tmp_path / "musl"
    with pytest.raises(Stop, match=f"^musl-build: {says}$"):
        musl.build(ARCH, root)
    assert capsys.readouterr().err == said
    assert not root.exists() and not (tmp_path / "musl.new").exists()


@pytest.mark.parametrize("arguments", [[], [ARCH], ["--fetch", ARCH], [ARCH, "root", "more"]],
                         ids=["nothing", "no root", "a fetch with an architecture", "more"])
def test_the_command_takes_an_architecture_and_root_or_fetch(tmp_path, arguments):
    done = subprocess.run([ROOT / "packaging" / "musl-build", *arguments], capture_output=True,
                          text=True, timeout=60, env=dict(os.environ, XDG_CACHE_HOME=str(tmp_path)))
    assert (done.returncode, done.stdout, done.stderr) == (
        2, "", "usage: packaging/musl-build ARCH ROOT | packaging/musl-build --fetch\n")
