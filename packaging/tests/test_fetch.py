import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, debian_source, fetch, platforms


def installed_source(package):
    native = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True,
                            check=True, timeout=60).stdout.strip()
    package = f"{package}:{native}"
    return tuple(subprocess.run(["dpkg-query", "-W", "-f=${source:Package} ${source:Version}", package],
                                stdout=subprocess.PIPE, text=True, check=True,
                                timeout=60).stdout.split())


@pytest.mark.parametrize("path, source", [
    ("/usr/lib/x86_64-linux-musl/libc.a", lambda: installed_source("musl-dev")),
    ("/usr/lib/x86_64-linux-musl/../x86_64-linux-musl/libc.a", lambda: installed_source("musl-dev")),
    ("/usr/lib/nonesuch-linux-musl/libc.a", lambda: None),
    (str(ROOT / "packaging" / "fetch"), lambda: None),
], ids=["a package's file", "a package's file by another path", "no file", "a file of no package"])
def test_a_library_is_read_in_the_source_of_the_package_that_holds_it(path, source):
    assert fetch.source_of(path) == source()


def given_platforms(tmp_path, monkeypatch, rows, shlibdeps_status):
    """fetch_all over those rows of packaging/platforms, with a shlibdeps that only ends as told,
    and no source fetched."""
    (tmp_path / "shlibdeps").write_text(f"#!/bin/sh\necho \"fetching for $2\"\nexit {shlibdeps_status}\n")
    (tmp_path / "shlibdeps").chmod(0o755)
    monkeypatch.setattr(fetch, "PACKAGING", tmp_path)
    monkeypatch.setattr(platforms, "columns", lambda names: [row.split() for row in rows])
    monkeypatch.setattr(debian_source, "fetch", lambda source, version: False)
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path / "cache"))


@pytest.mark.parametrize("rows, shlibdeps_status, says", [
    (["linux-nonesuch nonesuch nonesuch-linux-gnu nonesuch-linux-musl -"], 0,
     "^fetch: linux-nonesuch: no musl-dev:nonesuch for its static programs, whose notices read its "
     "source$"),
    (["windows-nonesuch - nonesuch-w64-mingw32 - -"], 0,
     "^fetch: windows-nonesuch: no MinGW-w64 import libraries, whose notices read their source$"),
    (["linux-x86_64 amd64 x86_64-linux-gnu x86_64-linux-musl -"], 1,
     r"^\S+: failed with status 1, its log .*/linux-x86_64.log:\n"
     "fetching for amd64\nfetch: linux-x86_64: no libc6:amd64 for its package's Depends\n"
     "fetch: a package that a package's Depends come from cannot be fetched: its log is above$"),
], ids=["a static archive with no musl-dev", "a zip with no import libraries",
        "a package's libc6 not fetched"])
def test_what_cannot_be_fetched_stops_it_named(tmp_path, monkeypatch, rows, shlibdeps_status, says):
    given_platforms(tmp_path, monkeypatch, rows, shlibdeps_status)
    with pytest.raises(Stop, match=says):
        fetch.fetch_all()


def test_a_platform_whose_musl_is_built_stops_where_its_source_cannot_be_fetched(tmp_path, monkeypatch, capsys):
    given_platforms(tmp_path, monkeypatch, ["linux-riscv64 riscv64 riscv64-linux-gnu riscv64-linux-musl built"], 0)

    def not_fetched(source, version):
        raise Stop(f"debian-source: no source package {source} {version} from Debian bookworm")
    monkeypatch.setattr(debian_source, "fetch", not_fetched)
    with pytest.raises(Stop, match="^fetch: linux-riscv64: no musl source to build its static programs with$"):
        fetch.fetch_all()
    version = installed_source("musl-dev")[1]
    assert capsys.readouterr().err == f"debian-source: no source package musl {version} from Debian bookworm\n"


def test_what_each_fetch_said_is_shown(tmp_path, monkeypatch, capsys):
    given_platforms(tmp_path, monkeypatch, ["linux-x86_64 amd64 x86_64-linux-gnu x86_64-linux-musl -"], 0)
    fetch.fetch_all()
    name, version = installed_source("musl-dev")
    assert capsys.readouterr().out == (
        "fetching for amd64\nfetch: in the cache, what a release reads from Debian: libc6 and "
        f"libgcc-s1 of each foreign architecture that needs them, the sources of {name} {version}\n")
