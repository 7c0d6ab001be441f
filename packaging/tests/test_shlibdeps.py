import hashlib
import os
import re
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, shlibdeps

SHLIBDEPS = ROOT / "packaging" / "shlibdeps"


@pytest.mark.parametrize("package, version, arch, name", [
    ("libc6", "2.36-9+deb12u15", "arm64", "libc6_2.36-9+deb12u15_arm64.deb"),
    ("libgcc-s1", "1:12.2.0-14", "armhf", "libgcc-s1_1%3a12.2.0-14_armhf.deb"),
], ids=["a plain version", "a version with an epoch, named as apt-get download names it"])
def test_the_cache_names_a_package_as_apt_does(package, version, arch, name):
    assert shlibdeps.file_name(package, version, arch) == name


@pytest.mark.parametrize("arch, libc6_status, where", [
    ("amd64", "", "installed"),
    ("i386", "ii ", "installed"),
    ("arm64", "", "cache"),
    ("arm64", "rc ", "cache"),
    ("riscv64", "", "cross"),
], ids=["this machine's", "a foreign one with its libc6 installed", "a foreign one of dpkg's",
        "a foreign one with its libc6 removed", "one that dpkg has no packages of"])
def test_the_dependency_information_comes_from_where_it_is(arch, libc6_status, where):
    assert shlibdeps.choose(arch, "amd64", ["arm64", "i386"], libc6_status) == where


def deb(folder, name, package="libc6", version="2.36-9", arch="arm64"):
    """A package of those fields alone, built in folder, as name."""
    tree = folder / f"{name}.tree"
    (tree / "DEBIAN").mkdir(parents=True)
    (tree / "DEBIAN" / "control").write_text(
        f"Package: {package}\nVersion: {version}\nArchitecture: {arch}\n"
        "Maintainer: Nobody <nobody@example.invalid>\nDescription: a trial package\n")
    # Dated by SOURCE_DATE_EPOCH, not by the clock, so that two packages of the same fields, made
    # in different seconds, are the same bytes, as the same package is.
    subprocess.run(["dpkg-deb", "--root-owner-group", "-b", tree, folder / name],
                   stdout=subprocess.DEVNULL, check=True, timeout=60, env={**os.environ, "SOURCE_DATE_EPOCH": "0"})
    return folder / name


def append_byte(path):
    with open(path, "ab") as file:
        file.write(b"x")


def sha256(path):
    return hashlib.sha256(path.read_bytes()).hexdigest()


# Each kind of wrong file in the cache, and what unfit says of it; the file asked is libc6:arm64
# 2.36-9, libc6_2.36-9_arm64.deb, with the SHA-256 of the package of those fields.
UNFIT = [
    ("the package asked", lambda c: deb(c, "libc6_2.36-9_arm64.deb"), lambda c: ""),
    ("no file, and none of the package", lambda c: None, lambda c: f"not in the cache {c}"),
    ("no file, but other versions",
     lambda c: (deb(c, "libc6_2.35-1_arm64.deb", version="2.35-1"),
                deb(c, "libc6_2.34-1_arm64.deb", version="2.34-1"),
                deb(c, "libc6_2.35-1_armhf.deb", version="2.35-1", arch="armhf")),
     lambda c: f"not in the cache {c}, which holds only libc6_2.34-1_arm64.deb libc6_2.35-1_arm64.deb"),
    ("another package",
     lambda c: deb(c, "libc6_2.36-9_arm64.deb", package="libgcc-s1"),
     lambda c: f"{c}/libc6_2.36-9_arm64.deb is not that package: dpkg-deb reads in it Package: "
               "libgcc-s1 Version: 2.36-9 Architecture: arm64"),
    ("another version",
     lambda c: deb(c, "libc6_2.36-9_arm64.deb", version="2.36-8"),
     lambda c: f"{c}/libc6_2.36-9_arm64.deb is not that package: dpkg-deb reads in it Package: libc6 "
               "Version: 2.36-8 Architecture: arm64"),
    ("another architecture",
     lambda c: deb(c, "libc6_2.36-9_arm64.deb", arch="armhf"),
     lambda c: f"{c}/libc6_2.36-9_arm64.deb is not that package: dpkg-deb reads in it Package: libc6 "
               "Version: 2.36-9 Architecture: armhf"),
    ("no package at all",
     lambda c: (c / "libc6_2.36-9_arm64.deb").write_text("not a package\n"),
     lambda c: f"{c}/libc6_2.36-9_arm64.deb is not that package: dpkg-deb reads in it dpkg-deb: error:"),
    ("the package with a byte more",
     lambda c: append_byte(deb(c, "libc6_2.36-9_arm64.deb")),
     lambda c: f"{c}/libc6_2.36-9_arm64.deb is not that package: its SHA-256 is "),
]


@pytest.mark.parametrize("make, says", [row[1:] for row in UNFIT], ids=[row[0] for row in UNFIT])
def test_a_file_in_the_cache_is_taken_only_where_it_is_the_package_asked(tmp_path, make, says):
    asked = deb(tmp_path, "asked.deb")
    cache = tmp_path / "packages"
    cache.mkdir()
    make(cache)
    why = shlibdeps.unfit("libc6", "arm64", "2.36-9", sha256(asked), cache / "libc6_2.36-9_arm64.deb",
                          cache)
    assert why.startswith(says(cache)) and bool(why) == bool(says(cache)), why


def test_apt_must_give_the_packages_and_their_checksums():
    with pytest.raises(Stop, match="^packaging/shlibdeps: apt's lists give no libc6:nonesuch and its "
                                   "checksum, whose dependency information"):
        shlibdeps.Wanted("nonesuch", ROOT / "build" / "nonesuch")


# What apt-get download does in the fetch of libc6:arm64 2.36-9, given a folder of packages to take
# from, what it says, and the pattern of the fetch's stop ({work}: where apt-get downloads to,
# {sha256}: what apt's lists give).
DOWNLOADS = [
    ("apt-get cannot download it",
     lambda debs: 'echo "E: Failed to fetch libc6_2.36-9_arm64.deb  404  Not Found"; exit 100',
     "E: Failed to fetch libc6_2.36-9_arm64.deb  404  Not Found\n",
     r"apt-get cannot fetch libc6:arm64 2\.36-9, whose dependency information the package's Depends come "
     r"from \(apt-get update may help\)"),
    ("apt-get downloads another version",
     lambda debs: f"cp {deb(debs, 'old.deb', version='2.36-8')} libc6_2.36-9_arm64.deb", "",
     r"apt-get fetched another libc6:arm64 than its lists give: {work}/libc6_2\.36-9_arm64\.deb is not that "
     r"package: dpkg-deb reads in it Package: libc6 Version: 2\.36-8 Architecture: arm64"),
    ("apt-get downloads the package with a byte more",
     lambda debs: f"cp {debs / 'asked.deb'} libc6_2.36-9_arm64.deb && printf x >> libc6_2.36-9_arm64.deb", "",
     r"apt-get fetched another libc6:arm64 than its lists give: {work}/libc6_2\.36-9_arm64\.deb is not that "
     r"package: its SHA-256 is [0-9a-f]{{64}}, and apt's lists give {sha256}"),
    ("apt-get ends well but downloads nothing", lambda debs: "exit 0", "",
     r"apt-get download of libc6:arm64 2\.36-9 ended well but left no libc6_2\.36-9_arm64\.deb"),
]


@pytest.mark.parametrize("download, said, says", [row[1:] for row in DOWNLOADS], ids=[row[0] for row in DOWNLOADS])
def test_a_package_that_apt_does_not_fetch_as_its_lists_give_is_not_cached(tmp_path, monkeypatch, capsys, download,
                                                                           said, says):
    debs = tmp_path / "debs"
    debs.mkdir()
    asked = sha256(deb(debs, "asked.deb"))
    tools = tmp_path / "tools"
    tools.mkdir()
    (tools / "apt-cache").write_text("#!/bin/sh\nprintf 'Package: libc6\\nVersion: 2.36-9\\nSHA256: %s\\n\\n"
                                     f"Package: libgcc-s1\\nVersion: 12.2.0-14\\nSHA256: %s\\n' {asked} {asked}\n")
    (tools / "apt-get").write_text(f"#!/bin/sh\n{download(debs)}\n")
    for tool in tools.iterdir():
        tool.chmod(0o755)
    monkeypatch.setenv("PATH", f"{tools}:{os.environ['PATH']}")
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    monkeypatch.setattr(shlibdeps, "information", lambda arch: "cache")
    cache = tmp_path / "array-tools" / "packages"
    with pytest.raises(Stop, match="^packaging/shlibdeps: " + says.format(
            work=re.escape(str(cache)) + r"/fetch\.[^/]+", sha256=asked) + "$"):
        shlibdeps.fetch("arm64")
    assert capsys.readouterr().err == said
    assert sorted(path.name for path in cache.iterdir()) == ["lock"]


def test_the_option_that_would_leave_a_library_out_of_depends_is_dropped(tmp_path):
    native = subprocess.run(["dpkg", "--print-architecture"], stdout=subprocess.PIPE, text=True,
                            check=True, timeout=60).stdout.strip()
    assert shlibdeps.options_for(native, ["-O", "--ignore-missing-info", "-eprogram"],
                                 tmp_path) == ["-O", "-eprogram"]


def run(arguments, cwd=None, **environment):
    return subprocess.run([SHLIBDEPS, *arguments], capture_output=True, text=True, timeout=120,
                          cwd=cwd, env=dict(os.environ, **environment))


def test_a_foreign_package_stops_where_its_information_is_not_in_the_cache(tmp_path):
    foreign = subprocess.run(["dpkg", "--print-foreign-architectures"], stdout=subprocess.PIPE,
                             text=True, check=True, timeout=60).stdout.split()
    arch = next((arch for arch in foreign if shlibdeps.information(arch) == "cache"), None)
    assert arch, "no foreign architecture of dpkg's without its libc6 installed, as .ci/run adds"
    done = run(["-O", "-e/bin/true"], DEB_HOST_ARCH=arch, XDG_CACHE_HOME=str(tmp_path))
    assert (done.returncode, done.stdout) == (1, "")
    assert done.stderr.startswith(f"packaging/shlibdeps: libc6:{arch} ")
    assert done.stderr.endswith(f": not in the cache {tmp_path}/array-tools/packages: packaging/fetch "
                                "fetches it, once, with the network\n")


def test_a_failing_dpkg_shlibdeps_says_what_makes_depends(tmp_path):
    done = run(["-O", f"-e{tmp_path}/no-program"], cwd=tmp_path, DEB_HOST_ARCH="",
               XDG_CACHE_HOME=str(tmp_path))
    assert done.returncode != 0 and done.stdout == ""
    assert "packaging/shlibdeps: dpkg-shlibdeps, above, makes the Depends of a package" in done.stderr


def test_the_fetch_asks_its_architecture():
    done = run(["--fetch"])
    assert (done.returncode, done.stderr) == (2, "usage: packaging/shlibdeps --fetch ARCH\n")
