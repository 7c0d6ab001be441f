"""packaging/apt-repository: the stanzas' order, and the repository apt reads, unsigned for testing
or signed by the release's key."""
import os
import subprocess

import pytest

from releasing import Stop, apt_repository, signing
from conftest import ROOT

EPOCH = 1_700_000_000


@pytest.mark.parametrize("packages, stanzas", [
    (b"Package: b\n\nPackage: a\n\n", b"Package: a\n\nPackage: b\n\n"),
    (b"Package: b\nX: 1\n\n\n\nPackage: a\n", b"Package: a\nPackage: b\nX: 1\n\n"),
    (b"\n\nPackage: b\n\nPackage: a\n\n\n", b"Package: a\n\nPackage: b\n\n"),
    (b"Package: a-2\n\nPackage: a\n\nPackage: B\n\n", b"Package: B\n\nPackage: a\n\nPackage: a-2\n\n"),
    (b"Package: \xc3\xa9\n\nPackage: z\n\n", b"Package: z\n\nPackage: \xc3\xa9\n\n"),
    (b"", b""),
], ids=["two", "blank lines, no last one", "leading and trailing blank lines", "bytes, capitals first",
        "bytes beyond ASCII", "none"])
def test_stanzas_sort_as_perls_paragraphs_do(packages, stanzas):
    assert apt_repository.stanzas_sorted(packages) == stanzas


def deb(folder, name, version):
    root = folder.parent / f"{name}-root"
    (root / "DEBIAN").mkdir(parents=True)
    (root / "DEBIAN/control").write_text(f"Package: {name}\nVersion: {version}\nArchitecture: all\n"
                                         "Maintainer: A <a@array-tools.org>\nDescription: a trial\n")
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", str(root), str(folder / f"{name}_{version}_all.deb")],
                   check=True, capture_output=True, timeout=120)


@pytest.fixture
def folder(tmp_path):
    made = tmp_path / "apt"
    made.mkdir()
    for name in ("zeta", "alpha", "mid"):
        deb(made, name, "1.0")
    return made


def make(folder, key, keys, **environment):
    env = {**os.environ, "SOURCE_DATE_EPOCH": str(EPOCH), "GNUPGHOME": str(keys.home), **environment}
    return subprocess.run([str(ROOT / "packaging/apt-repository"), str(folder), *([key] if key else [])],
                          env=env, capture_output=True, text=True, cwd="/", timeout=300)


def test_an_unsigned_repository_says_so_and_is_not_signed(folder, keys):
    (folder / "InRelease").write_text("an old one\n")
    assert make(folder, "", keys).returncode == 0
    release = (folder / "Release").read_text().splitlines()
    assert "Description: unsigned, for testing: not to publish" in release
    assert "Date: Tue, 14 Nov 2023 22:13:20 +0000" in release
    assert not (folder / "InRelease").exists() and not (folder / "Release.gpg").exists()
    packages = (folder / "Packages").read_text()
    assert [line for line in packages.splitlines() if line.startswith("Package: ")] == \
        ["Package: alpha", "Package: mid", "Package: zeta"]
    assert subprocess.run(["gzip", "-dc", str(folder / "Packages.gz")], capture_output=True, text=True,
                          check=True, timeout=60).stdout == packages


def test_a_signed_repository_verifies_with_the_published_key_alone(folder, keys, tmp_path):
    assert make(folder, keys.signing, keys).returncode == 0
    assert "Description: array-tools, the release's Debian packages" in (folder / "Release").read_text()
    keyring = tmp_path / "signing-key.gpg"
    keyring.write_bytes(keys.export(keys.signing))
    signing.verify(folder.parent, keys.signing, keyring, ["apt/Release.gpg", "apt/InRelease"])
    with pytest.raises(Stop, match=f"release: gpgv finds no good signature by {keys.other} in apt/InRelease"):
        signing.verify(folder.parent, keys.other, keyring, ["apt/InRelease"])
    with open(folder / "Release", "a") as release:
        release.write("Changed: yes\n")
    with pytest.raises(Stop, match="no good signature by .* in apt/Release.gpg with packaging/signing-key.gpg"):
        signing.verify(folder.parent, keys.signing, keyring, ["apt/Release.gpg"])


def test_a_repository_needs_its_date(folder):
    env = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    done = subprocess.run([str(ROOT / "packaging/apt-repository"), str(folder)], env=env,
                          capture_output=True, text=True, timeout=60)
    assert (done.returncode, done.stderr) == (1, "packaging/apt-repository: SOURCE_DATE_EPOCH is not set\n")
    assert not (folder / "Release").exists()


def failing(tmp_path, tool):
    """A PATH on which tool says why it fails, and fails."""
    tools = tmp_path / "failing"
    tools.mkdir()
    (tools / tool).write_text(f"#!/bin/sh\necho '{tool}: a trial failure' >&2\nexit 3\n")
    (tools / tool).chmod(0o755)
    return f"{tools}:{os.environ['PATH']}"


# Each tool the repository is made with, failing, the key ("{lapsed}": one that lapsed, which gpg
# cannot sign with), what the tool says and what the command says after it.
@pytest.mark.parametrize("tool, key, tool_says, says", [
    ("apt-ftparchive", "", "apt-ftparchive: a trial failure", "apt-ftparchive packages failed in {folder} (status 3)"),
    ("gzip", "", "gzip: a trial failure", "gzip -9n failed in {folder} (status 3)"),
    (None, "{lapsed}", 'gpg: skipped "{lapsed}": Unusable secret key', "gpg --batch failed in {folder} (status 2)"),
], ids=["apt-ftparchive", "gzip", "gpg, with a key that lapsed"])
def test_a_tool_that_fails_stops_the_repository_named(folder, keys, tmp_path, tool, key, tool_says, says):
    fill = lambda text: text.format(lapsed=keys.lapsed, folder=folder)
    done = make(folder, fill(key), keys, PATH=failing(tmp_path, tool) if tool else os.environ["PATH"])
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr.startswith(fill(tool_says) + "\n"), done.stderr
    assert done.stderr.endswith(f"\npackaging/apt-repository: {fill(says)}\n"), done.stderr
    assert not (folder / "InRelease").exists()
