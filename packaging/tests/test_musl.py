import os
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, musl

ARCH = "riscv64"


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


@pytest.mark.parametrize("arguments", [[], [ARCH], ["--fetch", ARCH], [ARCH, "root", "more"]],
                         ids=["nothing", "no root", "a fetch with an architecture", "more"])
def test_the_command_takes_an_architecture_and_root_or_fetch(tmp_path, arguments):
    done = subprocess.run([ROOT / "packaging" / "musl-build", *arguments], capture_output=True,
                          text=True, timeout=60, env=dict(os.environ, XDG_CACHE_HOME=str(tmp_path)))
    assert (done.returncode, done.stdout, done.stderr) == (
        2, "", "usage: packaging/musl-build ARCH ROOT | packaging/musl-build --fetch\n")
