"""Each cache in ${XDG_CACHE_HOME:-~/.cache}/array-tools/ is taken only while it is what is asked,
and one that another input made is made again or refused, saying so, with no network: the libc6 and
libgcc-s1 packages that packaging/shlibdeps reads, the source packages of packaging/debian-source,
the musl of packaging/musl-build, and packaging/fetch over them all. Each trial is a row of the table
below, run on a copy of those caches in a folder of its own, with the network taken away (unshare
-n, as root); the caches themselves are only read. The release check runs it once its releases have
filled them; --dist is the release whose package of a foreign architecture shlibdeps reads."""
import os
import pathlib
import re
import shutil
import subprocess
import types

import pytest

from conftest import ROOT

PACKAGING = ROOT / "packaging"
STALE_TOOLCHAIN = "another-gcc another-ld"


def caches():
    home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(home) / "array-tools"


@pytest.fixture(scope="module")
def start(dist, tmp_path_factory):
    """What the trials start from, copied: the packages of the first foreign architecture in the
    cache, the musl that packaging/musl-build built, the sources it and the notices read; and the
    programs of the release's package of that architecture, for dpkg-shlibdeps."""
    cache = caches()
    debs = sorted((cache / "packages").glob("libc6_*.deb"))
    if not debs:
        pytest.fail(f"{cache}/packages holds no libc6 of a foreign architecture: run packaging/fetch first")
    deb = debs[0].name
    _, version, arch = deb[:-len(".deb")].split("_")
    built = [row.split()[1] for row in subprocess.run(
        [PACKAGING / "platform-columns", "platform", "debian", "musl-from"], stdout=subprocess.PIPE,
        text=True, check=True, timeout=60).stdout.splitlines() if row.split()[2] == "built"]
    if not built:
        pytest.fail("no platform of packaging/platforms has its musl built")
    musl_arch = built[0]
    root = cache / f"musl-{musl_arch}"
    try:
        key = (root / "DEBIAN" / "musl-build-key").read_text(encoding="utf-8").rstrip("\n")
    except OSError:
        pytest.fail(f"{root}: no musl built: run packaging/release first")
    work = tmp_path_factory.mktemp("caches")
    copy = work / "start"
    copy.mkdir()
    for folder in ("packages", root.name, "source"):
        shutil.copytree(cache / folder, copy / folder, symlinks=True, ignore=shutil.ignore_patterns("lock"))
    packages = list(dist.glob(f"array-tools_*_{arch}.deb"))
    if len(packages) != 1:
        pytest.fail(f"{dist}: not one package for {arch}, whose programs shlibdeps reads")
    subprocess.run(["dpkg-deb", "-x", packages[0], work / "package"], check=True, timeout=60)
    (work / "shlibdeps" / "debian").mkdir(parents=True)
    (work / "shlibdeps" / "debian" / "control").touch()
    with open("/etc/os-release", encoding="utf-8") as release:
        codename = re.search(r"^VERSION_CODENAME=\"?([^\"\n]*)", release.read(), re.M).group(1)
    here = work / "cache" / "array-tools"
    return types.SimpleNamespace(
        work=work, copy=copy, here=here, deb=deb, arch=arch, version=version.replace("%3a", ":"),
        musl_arch=musl_arch, root=root, key=key, musl_version=key.split()[2], codename=codename,
        stale_key=f"{'0' * 64} musl {key.split()[2]} {STALE_TOOLCHAIN}",
        programs=[f"-e{program}" for program in sorted((work / "package" / "usr" / "bin").iterdir())])


def shlibdeps(s):
    return ["env", f"DEB_HOST_ARCH={s.arch}", PACKAGING / "shlibdeps", "-O", *s.programs]


def musl_build(s):
    return [PACKAGING / "musl-build", s.musl_arch, s.here / f"musl-{s.musl_arch}"]


def append_byte(path):
    with open(path, "ab") as file:
        file.write(b"x")


def rewrite(path, text):
    """A file of the copy with text in place of its own: a new file, as the old one is linked."""
    path.unlink()
    path.write_text(text, encoding="utf-8")


def key_made_by_another(path):
    rewrite(path, re.sub(r"^[0-9a-f]*", "0000", path.read_text(encoding="utf-8")))


def same_as_the_release_made(s):
    """The musl made again is the one the release made, file for file."""
    diff = subprocess.run(["diff", "-r", s.here / f"musl-{s.musl_arch}", s.root],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=120)
    assert diff.returncode == 0, f"{s.root}: made again, it differs from the release's:\n{diff.stdout}"


# One row a trial: what, the setup of the copy of the caches (s.here), the command then run with no
# network, whether it passes, what it says, and a check after it, if any.
TRIALS = [
    ("the packages as packaging/fetch left them",
     lambda s: None, shlibdeps, True,
     lambda s: "shlibs:Depends=libc6 (>= ", None),
    ("libc6 of another version alone",
     lambda s: (s.here / "packages" / s.deb).rename(s.here / "packages" / f"libc6_0.0-0_{s.arch}.deb"),
     shlibdeps, False,
     lambda s: f"libc6:{s.arch} {s.version}, whose dependency information the package's Depends come "
               f"from: not in the cache {s.here}/packages, which holds only libc6_0.0-0_{s.arch}.deb: "
               "packaging/fetch fetches it", None),
    ("another package in libc6's file",
     lambda s: shutil.copyfile(next((s.here / "packages").glob(f"libgcc-s1_*_{s.arch}.deb")),
                               s.here / "packages" / s.deb),
     shlibdeps, False,
     lambda s: f"packages/{s.deb} is not that package: dpkg-deb reads in it Package: libgcc-s1", None),
    ("libc6 with a byte more than apt's lists give",
     lambda s: append_byte(s.here / "packages" / s.deb), shlibdeps, False,
     lambda s: f"packages/{s.deb} is not that package: its SHA-256 is", None),
    ("libc6 fetched again where it is not that package, with no network",
     lambda s: append_byte(s.here / "packages" / s.deb),
     lambda s: [PACKAGING / "shlibdeps", "--fetch", s.arch], False,
     lambda s: f"apt-get cannot fetch libc6:{s.arch} {s.version}", None),
    ("musl's source from another debian-source",
     lambda s: key_made_by_another(s.here / "source" / f"musl_{s.musl_version}" / "key"),
     lambda s: [PACKAGING / "debian-source", "musl", s.musl_version], False,
     lambda s: f"musl {s.musl_version} in {s.here}/source/musl_{s.musl_version} is stale: made with "
               f"the key \"0000 musl {s.musl_version} {s.codename}\", not", None),
    ("musl's source fetched again, with no network",
     lambda s: key_made_by_another(s.here / "source" / f"musl_{s.musl_version}" / "key"),
     lambda s: [PACKAGING / "debian-source", "--fetch", "musl", s.musl_version], False,
     lambda s: f"apt-get update cannot fetch Debian {s.codename}'s signed source index for musl "
               f"{s.musl_version}", None),
    ("the caches as a release left them, fetched again: nothing",
     lambda s: None, lambda s: [PACKAGING / "fetch"], True,
     lambda s: "fetch: nothing to fetch: in the cache", None),
    ("the source of the built musl stale, fetched again with no network",
     lambda s: key_made_by_another(s.here / "source" / f"musl_{s.musl_version}" / "key"),
     lambda s: [PACKAGING / "fetch"], False,
     lambda s: f"fetch: linux-{s.musl_arch}: no musl source to build its static programs with", None),
    ("the built musl, made with another cross toolchain, made again as the release made it",
     lambda s: rewrite(s.here / f"musl-{s.musl_arch}" / "DEBIAN" / "musl-build-key",
                       s.stale_key + "\n"),
     musl_build, True,
     lambda s: f"musl-build: {s.here}/musl-{s.musl_arch} is stale: made with the key "
               f"\"{s.stale_key}\", not this machine's \"{s.key}\"", same_as_the_release_made),
    ("the built musl stale, and its source not fetched",
     lambda s: (rewrite(s.here / f"musl-{s.musl_arch}" / "DEBIAN" / "musl-build-key",
                        s.stale_key + "\n"),
                shutil.rmtree(s.here / "source" / f"musl_{s.musl_version}")),
     musl_build, False,
     lambda s: f"musl {s.musl_version} in {s.here}/source/musl_{s.musl_version} is not fetched: "
               "packaging/fetch fetches it", None),
]


@pytest.mark.parametrize("setup, command, passes, says, after",
                         [row[1:] for row in TRIALS], ids=[row[0] for row in TRIALS])
def test_a_cache_is_taken_while_it_is_what_is_asked(start, setup, command, passes, says, after):
    s = start
    shutil.rmtree(s.here.parent, ignore_errors=True)
    s.here.parent.mkdir()
    # The packages are copied, as a trial may write in them; the rest is linked, as trials replace
    # or remove its files, and never write in them.
    shutil.copytree(s.copy, s.here, symlinks=True, copy_function=link_or_copy)
    shutil.rmtree(s.here / "packages")
    shutil.copytree(s.copy / "packages", s.here / "packages", symlinks=True)
    setup(s)
    done = subprocess.run(["unshare", "-n", *command(s)], cwd=s.work / "shlibdeps",
                          env=dict(os.environ, XDG_CACHE_HOME=str(s.here.parent)),
                          stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                          stderr=subprocess.STDOUT, text=True, timeout=600)
    said = " ".join(done.stdout.split())
    ran = " ".join(map(str, command(s)))
    if passes:
        assert done.returncode == 0, f"{ran}: fails, status {done.returncode}, where it should pass:\n{done.stdout}"
    else:
        assert done.returncode != 0, f"{ran}: passes, where it should fail:\n{done.stdout}"
    assert says(s) in said, f"{ran}: does not say \"{says(s)}\":\n{done.stdout}"
    if after:
        after(s)


def link_or_copy(source, destination):
    try:
        os.link(source, destination)
    except OSError:
        shutil.copy2(source, destination)
