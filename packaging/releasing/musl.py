"""Debian's musl-dev for an architecture that this Debian release builds no musl for (a row of
packaging/platforms whose musl-from is "built"), built here from the musl source package of this
machine's Debian release, as Debian builds it (dpkg-buildpackage, cross), and unpacked into a root:
ROOT/usr/lib/TRIPLET, ROOT/usr/include/TRIPLET, its copyright in ROOT/usr/share/doc/musl-dev, its
control fields in ROOT/DEBIAN for notices. The package is never installed: the machine's dpkg and
apt setup are neither needed nor touched.

Why not the next release's binary package: Debian 13's musl-dev for RISC-V was assembled with a
newer binutils, whose relocations (R_RISCV_PLT32) Debian 12's linker cannot read; it crashes.

The source is musl at the version of this machine's own musl-dev (linux-x86_64's row installs it),
read from debian_source's cache, where apt checked it against the release's signed index; build()
never fetches, so that a build that configures the static toolchain needs no network. ROOT is made
again, in ROOT.build beside it, whenever this module, that version or the cross compiler or linker
changes: its DEBIAN/musl-build-key holds them, and a ROOT of another key is stale, which it says.
One run at a time writes there."""
import fcntl
import hashlib
import os
import pathlib
import shutil
import sys

from releasing import Stop, debian_source, jobs

MADE_BY = hashlib.sha256(pathlib.Path(__file__).read_bytes()).hexdigest()


def source_version():
    """The musl of this machine's own musl-dev, which the other static archives link."""
    native = jobs.capture(["dpkg", "--print-architecture"], check=True).stdout.strip()
    done = jobs.capture(["dpkg-query", "-W", "-f=${source:Version}", f"musl-dev:{native}"])
    if done.returncode != 0 or not done.stdout:
        raise Stop("musl-build: musl-build builds the musl source of this machine's musl-dev, "
                   "which is not installed (apt-get install musl-dev)")
    return done.stdout


def fetch():
    """Fetches the source that build() builds into the cache, once: True where it fetched it."""
    return debian_source.fetch("musl", source_version())


def untranslated():
    return dict(os.environ, LC_ALL="C")


def first_line(*command):
    return jobs.capture(list(command), env=untranslated(), check=True).stdout.split("\n", 1)[0]


def key(arch, version):
    """What a root for arch is made by: this module, musl's source version, and the cross compiler
    and linker that dpkg-buildpackage takes for arch, a new version of either of which builds
    another libc.a, which the programs' notices name."""
    triplet = jobs.capture(["dpkg-architecture", "-a", arch, "-qDEB_HOST_GNU_TYPE"],
                           env=untranslated(), check=True).stdout.strip()
    return (f"{MADE_BY} musl {version} {first_line(f'{triplet}-gcc', '--version')} "
            f"{first_line(f'{triplet}-ld', '--version')}")


def build(arch, root):
    """musl-dev for arch in root, built where root is not there as its key says."""
    root = pathlib.Path(root)
    version = source_version()
    work = pathlib.Path(f"{root}.build")
    work.mkdir(parents=True, exist_ok=True)
    with open(work / "lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        wanted = key(arch, version)
        made = debian_source.read(root / "DEBIAN" / "musl-build-key")
        if (root / "DEBIAN" / "control").is_file() and made == wanted:
            return
        if root.exists():
            print(f'musl-build: {root} is stale: made with the key "{made or "none"}", not this '
                  f'machine\'s "{wanted}" (the SHA-256 of packaging/releasing/musl.py, musl\'s '
                  "source version, the cross compiler and linker): made again", file=sys.stderr)
        try:
            tree = debian_source.folder("musl", version)
        except Stop as stop:
            print(stop, file=sys.stderr)
            raise Stop(f"musl-build: no source of musl {version} to build for {arch}") from None
        for made_before in work.iterdir():
            if made_before.name != "lock":
                if made_before.is_dir() and not made_before.is_symlink():
                    shutil.rmtree(made_before)
                else:
                    made_before.unlink()
        (work / "source").mkdir()
        jobs.run(["cp", "-a", str(tree), str(work / "source")])
        log = work / "build.log"
        # -d: the build needs only the cross compiler and debhelper, not the native
        # build-dependencies.
        done = jobs.capture(["dpkg-buildpackage", "-a", arch, "-B", "-d", "-uc", "-us"],
                            cwd=work / "source" / tree.name,
                            env=dict(untranslated(), DEB_BUILD_OPTIONS=
                                     f"nocheck parallel={len(os.sched_getaffinity(0))}"))
        log.write_text(done.stdout + done.stderr)
        if done.returncode != 0:
            sys.stderr.write("".join(log.read_text(errors="replace").splitlines(True)[-40:]))
            raise Stop(f"musl-build: musl did not build for {arch}")
        debs = list((work / "source").glob(f"musl-dev_*_{arch}.deb"))
        if len(debs) != 1:
            raise Stop(f"musl-build: the build made no musl-dev for {arch}")
        new = pathlib.Path(f"{root}.new")
        shutil.rmtree(new, ignore_errors=True)
        jobs.run(["dpkg-deb", "-x", str(debs[0]), str(new)])
        jobs.run(["dpkg-deb", "-e", str(debs[0]), str(new / "DEBIAN")])
        (new / "DEBIAN" / "musl-build-key").write_text(f"{wanted}\n", encoding="utf-8")
        shutil.rmtree(root, ignore_errors=True)
        new.rename(root)
        built = first_line("dpkg-deb", "-f", debs[0], "Version")
        print(f"musl-build: musl-dev {built} for {arch}, from Debian's source, in {root}")


def command(arguments):
    """packaging/musl-build ARCH ROOT and packaging/musl-build --fetch."""
    if arguments == ["--fetch"]:
        fetch()
    elif len(arguments) == 2 and arguments[0] != "--fetch":
        build(*arguments)
    else:
        print("usage: packaging/musl-build ARCH ROOT | packaging/musl-build --fetch", file=sys.stderr)
        return 2
    return 0
