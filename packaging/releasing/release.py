"""The flow of packaging/release: the changelog's entry and the refusals, the source archive, the
builds of every platform from it at once, what their programs hold, the artifacts and their texts,
their bills of materials, the APT repository, the signatures and SHA256SUMS, into dist/VERSION/."""
import hashlib
import os
import pathlib
import platform as system
import shutil
import subprocess
import sys

from releasing import (apt_repository, archives, jobs, linked, notices, platforms, refusals, sbom,
                       settings, signing, texts)

ROOT = pathlib.Path(__file__).resolve().parents[2]
# A release build's options; a toolchain file and its platform follow them.
BUILD_OPTIONS = ["-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF"]


def _build(source_dir, build, toolchain, platform):
    """A release build of the unpacked source in build, without tests, with TOOLCHAIN in
    cmake/toolchains/ for platform ("-": this machine's own compiler)."""
    chosen = [] if toolchain == "-" else [
        "--toolchain", f"{source_dir}/cmake/toolchains/{toolchain}.cmake",
        f"-DARRAY_TOOLS_PLATFORM={platform}"]
    jobs.run(["cmake", "--fresh", "-S", str(source_dir), "-B", str(build), *BUILD_OPTIONS, *chosen])
    jobs.run(["cmake", "--build", str(build)])


def _notices(build):
    """What the build's programs hold besides the project's code, from their own link: its notices,
    its linked list and the libraries line a README names."""
    libraries = notices.make(build, build / "notices", build / "linked-packages")
    (build / "libraries").write_text(libraries + "\n", **texts.UTF8)


def _stage(build):
    """Installs the build, stripped, into build/stage, and returns that folder."""
    jobs.run(["cmake", "--install", str(build), "--prefix", str(build / "stage"), "--strip"],
             stdout=subprocess.DEVNULL)
    return build / "stage"


def _copy(folder, files):
    """folder, made, with a copy of each of files, as cp copies them."""
    folder.mkdir()
    for file in files:
        shutil.copy(file, folder)


class Release:
    """One release's artifacts, made from its unpacked source in source_dir, in work."""

    def __init__(self, version, source_dir, work):
        self.version = version
        self.name = f"array-tools-{version}"
        self.source_dir = source_dir
        self.work = work
        self.epoch = int(os.environ["SOURCE_DATE_EPOCH"])
        # The system the release is built on, which the notices name with the packages that built it.
        release = system.freedesktop_os_release()
        self.distribution = release.get("PRETTY_NAME") or release.get("ID", "")

    def archive_texts(self, build, folder, kind, note):
        """folder's README and NOTICES, of what build's programs link."""
        rows = linked.read(build / "linked-packages")
        fields = {"VERSION": self.version, "PLATFORM": folder.name.rsplit("-", 1)[-1],
                  "LIBRARIES": (build / "libraries").read_text(**texts.UTF8).rstrip("\n"),
                  "TOOLCHAIN": texts.toolchain(build, rows), "TERMS": texts.terms(rows),
                  "DISTRIBUTION": self.distribution}
        texts.archive_texts(self.source_dir, build, folder, kind, note, fields)

    def artifacts(self, platform, note):
        """platform's artifacts, in work/PLATFORM/artifacts: a Linux platform's package and static
        archive, a Windows platform's zip."""
        work = self.work
        folder = work / f"{self.name}-{platform}"
        artifacts = work / platform / "artifacts"
        artifacts.mkdir()
        if platform.startswith("linux-"):
            jobs.run(["cpack", "-G", "DEB", "-B", str(work / platform / "package")],
                     stdout=subprocess.DEVNULL, cwd=work / platform)
            for deb in sorted((work / platform / "package").glob("*.deb")):
                shutil.move(deb, artifacts / deb.name)
            staged = _stage(work / f"{platform}-static")
            _copy(folder, sorted((staged / "bin").glob("*")) + sorted(
                (staged / "share" / "man" / "man1").glob("*")) + [self.source_dir / "LICENSE"])
            self.archive_texts(work / f"{platform}-static", folder, "linux", note)
            archives.pack_tar(work, folder.name, artifacts / f"{folder.name}.tar.gz", self.epoch)
        else:
            staged = _stage(work / platform)
            _copy(folder, sorted((staged / "bin").glob("*.exe")) + [self.source_dir / "LICENSE"])
            self.archive_texts(work / platform, folder, "windows", note)
            for text in ("LICENSE", "README", "NOTICES"):
                archives.crlf(folder / text)
            archives.pack_zip(work, folder.name, artifacts / f"{folder.name}.zip", self.epoch)


def _sums(out):
    """SHA256SUMS of the files beside it, as sha256sum lists them."""
    lines = []
    for file in sorted(os.listdir(out)):
        if (out / file).is_file():
            with open(out / file, "rb") as data:
                lines.append(f"{hashlib.file_digest(data, 'sha256').hexdigest()}  {file}\n")
    (out / "SHA256SUMS").write_text("".join(lines))


def flow(allow_dirty):
    os.chdir(ROOT)
    os.umask(0o022)
    os.environ.update(LC_ALL="C", TZ="UTC")
    # The changelog's top entry, read as CPack reads it: it stops here, before anything is built,
    # unless that entry is a finished release of the project's version, signed by the project's
    # maintainer. The entry's moment dates every file, as dpkg-buildpackage dates a package.
    entry = settings.entry(ROOT)
    version, maintainer = entry["version"], entry["maintainer"]
    os.environ["SOURCE_DATE_EPOCH"] = entry["timestamp"]
    name = f"array-tools-{version}"
    key = os.environ.get("ARRAY_TOOLS_SIGNING_KEY", "")
    # An unsigned release, for testing, says so.
    refusals.check(ROOT, entry, key, allow_dirty)
    # Every platform: its name in the archives' names, its preset ("-": this machine's own
    # compiler), its static programs' toolchain and the note on its processor. A Debian package's
    # architecture comes from its compiler.
    table = platforms.rows(ROOT)

    work = ROOT / "build" / "release-work"
    shutil.rmtree(work, ignore_errors=True)
    out = work / "out"
    out.mkdir(parents=True)
    source = out / f"{name}.tar.gz"
    archives.source_archive(ROOT, name, source, entry["timestamp"])
    jobs.run(["tar", "-xzf", str(source), "-C", str(work)])
    source_dir = work / name
    # What the release reads from Debian and cannot make here: fetched into the user's cache, where
    # it is not yet, before anything is built, and by nothing after, so that a release needs no
    # network once it is there.
    jobs.run([str(source_dir / "packaging" / "fetch")])
    release = Release(version, source_dir, work)

    # All builds at once, each with its log and its share of the processors: a Linux platform's for
    # its package, with its preset's cross toolchain, and its static one, a Windows platform's.
    builds = []
    for row in table:
        builds.append((row["platform"], "-" if row["preset"] == "-" else "cross", row["platform"]))
        if row["platform"].startswith("linux-"):
            builds.append((row["platform"] + "-static", row["static"], row["platform"]))
    jobs.share(len(builds))
    jobs.at_once([(work / f"{build}.log", _build, source_dir, work / build, toolchain, platform)
              for build, toolchain, platform in builds])
    # Each takes seconds, mostly on dpkg and the debug information it reads: all at once.
    jobs.at_once([(work / f"{build}.notices.log", _notices, work / build) for build, _, _ in builds])
    # Each platform's at once, as each spends its seconds on dpkg and the compressors; then into
    # the release one by one, each name claimed.
    jobs.at_once([(work / f"{row['platform']}.artifacts.log", release.artifacts, row["platform"],
               row["note"]) for row in table])
    debs = {}
    for row in table:
        for artifact in archives.gather(work / row["platform"] / "artifacts", out):
            if artifact.suffix == ".deb":
                debs[row["platform"]] = artifact

    # Each package, static archive and zip gets its bill of materials beside it, from the same link
    # as its NOTICES.
    for row in table:
        platform = row["platform"]
        if platform.startswith("linux-"):
            made = [(debs[platform], platform), (out / f"{name}-{platform}.tar.gz", f"{platform}-static")]
        else:
            made = [(out / f"{name}-{platform}.zip", platform)]
        for artifact, build in made:
            sbom.write(artifact, source, version, maintainer, work / build / "linked-packages")

    # The APT repository: copies of the packages, and with the key beside them in a signed release,
    # where distributions' tools also find the source's signature beside the source.
    (out / "apt").mkdir()
    for deb in sorted(out.glob("*.deb")):
        shutil.copy2(deb, out / "apt")
    published_key = source_dir / "packaging" / "signing-key.gpg"
    if key:
        signing.sign(source, key)
        shutil.copy(published_key, out)
        shutil.copy(published_key, out / "apt")
    apt_repository.make(out / "apt", key, release.epoch)
    # SHA256SUMS lists the files beside it; the repository's signed Release lists its own.
    _sums(out)
    if key:
        signing.sign(out / "SHA256SUMS", key)
        signing.verify(out, key, published_key)
        print(f"release: signed SHA256SUMS with {key} as SHA256SUMS.asc, and gpgv verified it with"
              " packaging/signing-key.gpg", flush=True)
    dist = ROOT / "dist" / version
    shutil.rmtree(dist, ignore_errors=True)
    dist.parent.mkdir(exist_ok=True)
    # Moved, not renamed: dist/ may be on another file system than build/, or bound there.
    shutil.move(out, dist)
    jobs.run(["ls", "-l", f"dist/{version}"])


def command(arguments):
    if arguments not in ([], ["--allow-dirty"]):
        print("usage: packaging/release [--allow-dirty]", file=sys.stderr)
        return 2
    try:
        flow(allow_dirty=bool(arguments))
    except jobs.Failed as failed:
        # It said why, on the release's own output.
        return failed.status
    finally:
        # Its builds end when it ends, however that comes.
        jobs.end()
