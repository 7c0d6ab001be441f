"""dpkg-shlibdeps for a package of another architecture, and the Debian packages it reads there.

dpkg-shlibdeps reads the dependency information of each library from the Debian package that holds
it; for another architecture that is libc6:ARCH (and libgcc-s1:ARCH). Where that is not installed
beside this machine's own, the same packages are unpacked where dpkg-shlibdeps reads them as
packages being built (-l). No row of packaging/platforms installs one for this (i386's comes with
wine32): qemu's -L would then give the cross toolchain's loader that package's C library (some
platforms' programs crash), and Debian 12's security updates leave out some architectures, whose
libc6 then lags this machine's, while Multi-Arch: same wants one version. For an architecture
Debian 12 has no packages of, the cross toolchain's libraries, whose packages' shlibs name
libc6:ARCH.

Those packages are read at the version that apt's lists give, from
${XDG_CACHE_HOME:-~/.cache}/array-tools/packages/NAME_VERSION_ARCH.deb, where fetch() put them:
a build never fetches, so that no build needs the network. A file is used only where dpkg-deb reads
in it the package, version and architecture asked, and its SHA-256 is the one apt's lists give;
fetch() fetches it again where it is not, or of another version, and says so."""
import fcntl
import hashlib
import os
import pathlib
import re
import shutil
import sys
import tempfile

from releasing import Stop, jobs

PACKAGES = ("libc6", "libgcc-s1")


def cache():
    home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(home) / "array-tools" / "packages"


def say(message):
    print(f"packaging/shlibdeps: {message}", file=sys.stderr)


def output(*command):
    """What command prints, '' where it fails: each question here has "none" as an answer."""
    done = jobs.capture(list(command))
    return done.stdout if done.returncode == 0 else ""


def choose(arch, native, foreign, libc6_status):
    """Where a package of arch takes its libraries' dependency information from: "installed" (this
    machine's architecture, or libc6:arch installed), "cache" (a foreign architecture of dpkg's,
    whose packages apt has) or "cross" (the cross toolchain's)."""
    if arch == native or libc6_status.startswith("ii"):
        return "installed"
    return "cache" if arch in foreign else "cross"


def information(arch):
    """choose(), with this machine's dpkg asked."""
    return choose(arch, output("dpkg", "--print-architecture").strip(),
                  output("dpkg", "--print-foreign-architectures").split(),
                  output("dpkg-query", "-W", "-f=${db:Status-Abbrev}", f"libc6:{arch}"))


def file_name(package, version, arch):
    """The name apt-get download gives the package's file: an epoch's colon is %3a."""
    return f"{package}_{version.replace(':', '%3a')}_{arch}.deb"


class Wanted:
    """The packages of arch as apt's lists give them: apt's options that read arch's packages
    alone, and for each package its version, SHA-256 and file in the cache."""

    def __init__(self, arch, folder):
        self.arch = arch
        self.folder = folder
        self.apt = ["-o", f"APT::Architecture={arch}", "-o", f"APT::Architectures={arch}"]
        self.version, self.sha256 = {}, {}
        for stanza in output("apt-cache", *self.apt, "show", "--no-all-versions",
                             *PACKAGES).split("\n\n"):
            fields = dict(re.findall(r"^(Package|Version|SHA256): (\S+)", stanza, re.M))
            if "Package" in fields:
                self.version[fields["Package"]] = fields.get("Version", "")
                self.sha256[fields["Package"]] = fields.get("SHA256", "")
        for package in PACKAGES:
            if not (self.version.get(package)
                    and re.fullmatch(r"[0-9a-f]{64}", self.sha256.get(package, ""))):
                raise Stop(f"packaging/shlibdeps: apt's lists give no {package}:{arch} and its "
                           "checksum, whose dependency information the package's Depends come from "
                           "(apt-get update may help)")

    def deb(self, package):
        return self.folder / file_name(package, self.version[package], self.arch)


def unfit(package, arch, version, sha256, path, folder):
    """What makes the file at path not package:arch at version with that SHA-256; '' where it is.
    folder is the cache, whose other files of the package are named where path is missing."""
    path = pathlib.Path(path)
    if not path.is_file():
        others = sorted(other.name for other in folder.glob(f"{package}_*_{arch}.deb"))
        return f"not in the cache {folder}" + (f", which holds only {' '.join(others)}"
                                               if others else "")
    read = jobs.capture(["dpkg-deb", "-f", str(path), "Package", "Version", "Architecture"])
    read = read.stdout + read.stderr
    if read.rstrip("\n") != f"Package: {package}\nVersion: {version}\nArchitecture: {arch}":
        return f"{path} is not that package: dpkg-deb reads in it {' '.join(read.split())}"
    actual = hashlib.sha256(path.read_bytes()).hexdigest()
    if actual != sha256:
        return f"{path} is not that package: its SHA-256 is {actual}, and apt's lists give {sha256}"
    return ""


def fetch(arch):
    """Fetches into the cache, once, what a package of arch reads: nothing where arch needs nothing
    fetched. True where it fetched anything. One run at a time writes there."""
    if information(arch) != "cache":
        return False
    folder = cache()
    wanted = Wanted(arch, folder)
    lock = None
    fetched = False
    try:
        for package in PACKAGES:
            version, sha256, deb = wanted.version[package], wanted.sha256[package], wanted.deb(package)
            if not unfit(package, arch, version, sha256, deb, folder):
                continue
            if lock is None:
                folder.mkdir(parents=True, exist_ok=True)
                lock = open(folder / "lock", "a")
                fcntl.flock(lock, fcntl.LOCK_EX)
            # Another run may have fetched it while this one waited.
            why = unfit(package, arch, version, sha256, deb, folder)
            if not why:
                continue
            if deb.exists():
                say(f"{why}: fetched again")
            with tempfile.TemporaryDirectory(prefix="fetch.", dir=folder) as work:
                # apt checks what it downloads against its lists, which their signature vouches for.
                done = jobs.capture(["apt-get", *wanted.apt, "-o", f"Dir::Cache::Archives={work}",
                                     "download", f"{package}={version}"], cwd=work)
                if done.returncode != 0:
                    sys.stderr.write(done.stdout + done.stderr)
                    raise Stop(f"packaging/shlibdeps: apt-get cannot fetch {package}:{arch} "
                               f"{version}, whose dependency information the package's Depends "
                               "come from (apt-get update may help)")
                downloaded = pathlib.Path(work) / deb.name
                if not downloaded.is_file():
                    raise Stop(f"packaging/shlibdeps: apt-get download of {package}:{arch} {version} ended "
                               f"well but left no {deb.name}")
                why = unfit(package, arch, version, sha256, downloaded, folder)
                if why:
                    raise Stop(f"packaging/shlibdeps: apt-get fetched another {package}:{arch} "
                               f"than its lists give: {why}")
                os.replace(downloaded, deb)
            # Another version of it is no longer what apt's lists give.
            for other in folder.glob(f"{package}_*_{arch}.deb"):
                if other.name != deb.name:
                    other.unlink()
            say(f"fetched {package}:{arch} {version} into {folder}")
            fetched = True
    finally:
        if lock is not None:
            lock.close()
    return fetched


def options_for(arch, options, work):
    """dpkg-shlibdeps's options for a package of arch: the caller's, but --ignore-missing-info, which
    CPack gives and which would leave a library that no package gives dependency information for
    out of Depends, so that the package stops; and where the information is, the packages of the
    cache unpacked into work, or the cross toolchain's libraries."""
    options = [option for option in options if option != "--ignore-missing-info"]
    where = information(arch)
    if where == "cache":
        folder = cache()
        multiarch = output("dpkg-architecture", f"-a{arch}", "-qDEB_HOST_MULTIARCH").strip()
        wanted = Wanted(arch, folder)
        for package in PACKAGES:
            version, deb = wanted.version[package], wanted.deb(package)
            why = unfit(package, arch, version, wanted.sha256[package], deb, folder)
            if why:
                raise Stop(f"packaging/shlibdeps: {package}:{arch} {version}, whose dependency "
                           f"information the package's Depends come from: {why}: packaging/fetch "
                           "fetches it, once, with the network")
            unpacked = pathlib.Path(work) / package
            jobs.run(["dpkg-deb", "-x", str(deb), str(unpacked)])
            jobs.run(["dpkg-deb", "-e", str(deb), str(unpacked / "DEBIAN")])
            options.insert(0, f"-l{unpacked}/lib/{multiarch}")
    elif where == "cross":
        triplet = output("dpkg-architecture", f"-a{arch}", "-qDEB_HOST_GNU_TYPE").strip()
        options.insert(0, f"-l/usr/{triplet}/lib")
    return options


def command(arguments):
    """packaging/shlibdeps OPTION... and packaging/shlibdeps --fetch ARCH."""
    # CPack asks its version and its options first.
    if "--version" in arguments or "--help" in arguments:
        os.execvp("dpkg-shlibdeps", ["dpkg-shlibdeps", *arguments])
    if arguments[:1] == ["--fetch"]:
        if len(arguments) != 2:
            print("usage: packaging/shlibdeps --fetch ARCH", file=sys.stderr)
            return 2
        fetch(arguments[1])
        return 0
    arch = os.environ.get("DEB_HOST_ARCH") or output("dpkg", "--print-architecture").strip()
    work = tempfile.mkdtemp()
    try:
        jobs.run(["dpkg-shlibdeps", *options_for(arch, arguments, work)])
        status = 0
    except jobs.Failed as failed:
        status = failed.status
    finally:
        shutil.rmtree(work)
    if status != 0:
        say(f"dpkg-shlibdeps, above, makes the Depends of a package for {arch} from the Debian "
            "packages that hold its programs' libraries: install each library that it does not "
            "find, or finds no dependency information for, from its Debian package (for "
            f"{arch}, libc6:{arch} holds the C library)")
    return status
