import os
import subprocess

import pytest

from conftest import ROOT, fetched_source as fetched
from releasing import Stop, debian_source

KEY = f"{debian_source.MADE_BY} musl 1.2.3-1 bookworm"


@pytest.mark.parametrize("text, codename", [
    ("ID=debian\nVERSION_CODENAME=bookworm\n", "bookworm"),
    ('VERSION_CODENAME="trixie"\nID=debian\n', "trixie"),
    ("ID=debian\n", None),
    ("VERSION_CODENAME=\n", None),
    (None, None),
], ids=["named", "named in quotes", "not named", "named empty", "no file"])
def test_the_debian_release_is_the_one_os_release_names(tmp_path, text, codename):
    release = tmp_path / "os-release"
    if text is not None:
        release.write_text(text)
    if codename:
        assert debian_source.codename(release) == codename
    else:
        with pytest.raises(Stop, match=f"^debian-source: {release} names no Debian release$"):
            debian_source.codename(release)


# Each state of a source's folder and why it is not the source asked, '' where it is.
STATES = [
    ("fetched with this key", lambda f: fetched(f, KEY), ""),
    ("not there", lambda f: None, "not fetched"),
    ("fetched by another debian-source", lambda f: fetched(f, "0000 musl 1.2.3-1 bookworm"),
     f'stale: made with the key "0000 musl 1.2.3-1 bookworm", not "{KEY}" (the SHA-256 of '
     "packaging/releasing/debian_source.py, the source, its version, the Debian release)"),
    ("fetched for another Debian release", lambda f: fetched(f, KEY.replace("bookworm", "trixie")),
     f'stale: made with the key "{KEY.replace("bookworm", "trixie")}", not "{KEY}"'),
    ("a fetch cut short, with no key", lambda f: fetched(f, None),
     f'stale: made with the key "none", not "{KEY}"'),
    ("a key, but nothing unpacked", lambda f: (f.mkdir(), (f / "key").write_text(f"{KEY}\n")),
     f'stale: made with the key "{KEY}", not "{KEY}"'),
]


@pytest.mark.parametrize("make, why", [row[1:] for row in STATES], ids=[row[0] for row in STATES])
def test_a_source_is_taken_only_as_its_key_says(tmp_path, make, why):
    folder = tmp_path / "musl_1.2.3-1"
    make(folder)
    said = debian_source.stale(folder, KEY)
    assert said.startswith(why) and bool(said) == bool(why), said


def test_a_fetched_source_is_found_where_its_folder_is_now(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    folder = tmp_path / "array-tools" / "source" / "musl_1.2.3-1"
    codename = debian_source.codename()
    fetched(folder, f"{debian_source.MADE_BY} musl 1.2.3-1 {codename}")
    assert debian_source.folder("musl", "1.2.3-1") == folder / "tree" / "musl-1.2.3"


def test_without_fetch_a_source_is_never_fetched(tmp_path, monkeypatch):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    folder = tmp_path / "array-tools" / "source" / "musl_1.2.3-1"
    fetched(folder, "0000 musl 1.2.3-1 bookworm")
    with pytest.raises(Stop, match=f"^debian-source: musl 1.2.3-1 in {folder} is stale: .* packaging/"
                                   "fetch fetches it, once, with the network$"):
        debian_source.folder("musl", "1.2.3-1")
    assert (folder / "key").read_text() == "0000 musl 1.2.3-1 bookworm\n"


@pytest.mark.parametrize("arguments, status, says", [
    (["musl", "0-1"], 1, "debian-source: musl 0-1 in {cache}/array-tools/source/musl_0-1 is not "
                         "fetched: packaging/fetch fetches it, once, with the network\n"),
    (["musl"], 2, "usage: packaging/debian-source [--fetch] SOURCE VERSION\n"),
    (["--fetch", "musl"], 2, "usage: packaging/debian-source [--fetch] SOURCE VERSION\n"),
], ids=["a source not fetched", "no version", "no version to fetch"])
def test_the_command_refuses(tmp_path, arguments, status, says):
    done = subprocess.run([ROOT / "packaging" / "debian-source", *arguments], capture_output=True,
                          text=True, timeout=60, env=dict(os.environ, XDG_CACHE_HOME=str(tmp_path)))
    assert (done.returncode, done.stdout, done.stderr) == (status, "", says.format(cache=tmp_path))


# apt-get's step that fails (each exits 0 but the one given), and what the fetch then says: apt-get
# source leaves a file of the source, but no folder, in the tree.
@pytest.mark.parametrize("update, source, said, says", [
    (100, 0, "update", "apt-get update cannot fetch Debian {release}'s signed source index for musl 1.2.3-1"),
    (0, 100, "update musl=1.2.3-1", "no source package musl 1.2.3-1 from Debian {release}"),
    (0, 0, "update musl=1.2.3-1", "apt unpacked no musl 1.2.3-1"),
], ids=["apt-get update", "apt-get source", "apt-get source unpacks nothing"])
def test_a_fetch_that_fails_leaves_nothing_to_take(tmp_path, monkeypatch, capsys, update, source, said, says):
    tools = tmp_path / "tools"
    tools.mkdir()
    (tools / "apt-get").write_text(f"""#!/bin/sh
for last; do :; done
echo "trial apt-get: $last"
[ "$last" = update ] && exit {update}
touch musl_1.2.3.orig.tar.gz
exit {source}
""")
    (tools / "apt-get").chmod(0o755)
    monkeypatch.setenv("PATH", f"{tools}:{os.environ['PATH']}")
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    folder = tmp_path / "array-tools" / "source" / "musl_1.2.3-1"
    fetched(folder, "0000 musl 1.2.3-1 bookworm")
    release = debian_source.codename()
    with pytest.raises(Stop, match=f"^debian-source: {says.format(release=release)}$"):
        debian_source.fetch("musl", "1.2.3-1")
    assert capsys.readouterr().err.endswith("".join(f"trial apt-get: {step}\n" for step in said.split()))
    assert not folder.exists()
    with pytest.raises(Stop, match=f"^debian-source: musl 1.2.3-1 in {folder} is not fetched: "):
        debian_source.folder("musl", "1.2.3-1")
