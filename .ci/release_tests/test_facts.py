"""What each artifact of the release in --dist says of itself, checked against a source of its own,
never against the lists the release made it from. The release check runs it on the release it made;
it reads only what is built, unpacked once into a folder of its own.
- SHA256SUMS names every file of the release and no file the release lacks (its checksums are the
  release check's, by sha256sum -c). A folder with an index of its own (an APT repository's
  Release, signed as InRelease in a signed release) is checked by that index, as apt reads it: each
  file Release lists, and each package its Packages lists, has the checksum given there; the folder
  holds nothing else but the index's signatures and the key beside the release's. Those files need
  not be in SHA256SUMS. Its Release names it as every release must: Origin and Label array-tools,
  Suite stable, and no Codename, each on its own.
- No program, Linux or Windows, has a symbol table or debug sections (readelf, objdump).
- Each archive's README and NOTICES name the archive's platform and the source's version (its
  changelog, as dpkg-parsechangelog reads it).
- The SSE2 note stands in the archives whose programs are 32-bit x86 and use SSE registers, the
  ARMv7 note in those whose programs readelf says are ARMv7 or later, and nowhere else.
- Each file a README or NOTICES names (those the release's archives hold, and the source archive)
  is in its archive, or beside it.
- The relinking section names the packages installed here at their versions, among them those of
  the target's compiler and linker and each package NOTICES says a linked file came from; dpkg
  says that package has that file. Each library NOTICES and the README name, "SOURCE VERSION",
  is that package's source, or what its Built-Using names.
- Each bill of materials names the source archive by its SHA-256, and each library by the name,
  version and package URL that dpkg-query gives on this machine; one that no installed package is,
  the release built (packaging/musl-build): its control fields give them, its package URL is its
  Debian source's, and its supplier is the release's maker, not Debian. Each library's pedigree is
  a Debian source package at a version that exists: the package's source or what its Built-Using
  names, as dpkg-query gives them, or the Source and Version of the control file of one built here.
- The musl the release built, and the source package of each library NOTICES names that the
  release read (packaging/debian-source), are keyed by what made them as this release's scripts
  key them on this machine, and came through an apt source checked against Debian's key.
- Each package's copyright file is machine-readable by Debian's own parser (python3-debian), and
  its Upstream-Contact is the maintainer of the source archive's changelog.
"""
import concurrent.futures
import dataclasses
import functools
import hashlib
import json
import os
import pathlib
import platform
import re
import shutil
import subprocess

import pytest
from debian import copyright as debian_copyright
from debian import deb822

from conftest import ROOT

ENVIRONMENT = {**os.environ, "LC_ALL": "C"}
PROGRAMS = ("array_mean", "array_search")
# What every release's repository is called, fixed from the first published release (HACKING.md's
# "Cutting a release"): apt-get update stops at a repository whose Origin or Label changed, and apt
# names the repository by its Suite.
REPOSITORY_NAME = {"Origin": "array-tools", "Label": "array-tools", "Suite": "stable"}


def run(*command):
    """The standard output of COMMAND, which must succeed."""
    return subprocess.run(command, check=True, capture_output=True, text=True, env=ENVIRONMENT,
                          timeout=300).stdout


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.file_digest(file, "sha256").hexdigest()


def report(problems):
    """Fails with every problem found, one a line, each naming its artifact."""
    if problems:
        pytest.fail("\n".join(problems), pytrace=False)


def quoted(version):
    """VERSION as a package URL carries it."""
    return version.replace("%", "%25").replace(":", "%3A").replace("+", "%2B")


def musl_builds():
    """The folder of what the release builds itself and the sources it reads: packaging/musl-build's."""
    return pathlib.Path(os.environ.get("XDG_CACHE_HOME") or pathlib.Path.home() / ".cache") / "array-tools"


@dataclasses.dataclass(frozen=True)
class Archive:
    """A platform's static archive or zip: its platform, its Debian architecture ("-" for none), the
    target's GNU triplet and the archive's file name."""
    platform: str
    debian: str
    triplet: str
    name: str

    @property
    def windows(self):
        return self.platform.startswith("windows-")

    @property
    def folder(self):
        return self.name.removesuffix(".zip").removesuffix(".tar.gz")

    @property
    def suffix(self):
        """What its texts' names end in."""
        return ".txt" if self.windows else ""


def source_archives(dist):
    return sorted(path.name for path in dist.glob("array-tools-*.tar.gz") if "-linux-" not in path.name)


@functools.cache
def archives(dist):
    """Every platform's archive, as packaging/platforms gives them, named by the source archive."""
    names = source_archives(dist)
    stem = names[0].removesuffix(".tar.gz") if len(names) == 1 else f"array-tools-{dist.name}"
    rows = [line.split() for line in run(str(ROOT / "packaging/platform-columns"), "platform", "debian",
                                         "triplet").splitlines()]
    return [Archive(name, debian, triplet, f"{stem}-{name}" + (".zip" if name.startswith("windows-") else ".tar.gz"))
            for name, debian, triplet in rows]


def index_folders(dist):
    """The release's folders with an index of their own, relative to it."""
    return sorted({str(path.parent.relative_to(dist)) for path in dist.glob("*/**/Release")})


def pytest_generate_tests(metafunc):
    dist = pathlib.Path(metafunc.config.getoption("--dist")).resolve()
    tables = {
        "package": lambda: [path.name for path in sorted(dist.glob("*.deb"))],
        "archive": lambda: archives(dist),
        "shipped": lambda: [path.name for pattern in ("*.deb", "*-linux-*.tar.gz", "*-windows-*.zip")
                            for path in sorted(dist.glob(pattern))],
        "sbom": lambda: [path.name for path in sorted(dist.glob("*.cdx.json"))],
        "index": lambda: index_folders(dist),
        "musl_root": lambda: sorted(path.parent.parent.name for path in musl_builds().glob("*/DEBIAN/control")),
        "fetched": lambda: sorted(path.name for path in (musl_builds() / "source").glob("*") if path.is_dir()),
    }
    for name, rows in tables.items():
        if name in metafunc.fixturenames:
            values = rows()
            metafunc.parametrize(name, values, ids=[getattr(value, "name", value) for value in values])


class Machine:
    """What dpkg knows of this machine's packages, and what the release built itself."""

    def __init__(self):
        self.native = run("dpkg", "--print-architecture").strip()
        self.installed = []
        for line in run("dpkg-query", "-W", "-f=${Status}\t${Package}\t${Architecture}\t${Version}\t"
                        "${source:Package}\t${source:Version}\t${Built-Using}\n").splitlines():
            status, *fields = line.split("\t")
            if status == "install ok installed":
                self.installed.append(dict(zip(("package", "arch", "version", "source", "source_version",
                                                "built_using"), fields)))
        self.built = []
        for control in sorted(musl_builds().glob("*/DEBIAN/control")):
            with open(control, encoding="utf-8") as file:
                self.built.append((control.parent.parent, dict(deb822.Deb822(file))))

    def find(self, package):
        """The installed PACKAGE (NAME, or NAME:ARCH as dpkg names a foreign one); None where it is not."""
        name, _, arch = package.partition(":")
        for row in self.installed:
            if row["package"] == name and (row["arch"] == arch or (not arch and row["arch"] in (self.native, "all"))):
                return row
        return None

    def version(self, package):
        """The version of PACKAGE, installed or built here; "" for none."""
        row = self.find(package)
        if row:
            return row["version"]
        built = self.built_control(package)
        return built["Version"] if built else ""

    def built_entry(self, package):
        """The folder of PACKAGE (NAME or NAME:ARCH) that the release built, and its control fields;
        (None, None) for none."""
        name, _, arch = package.partition(":")
        for root, control in self.built:
            if control.get("Package") == name and (not arch or control.get("Architecture") == arch):
                return root, control
        return None, None

    def built_control(self, package):
        return self.built_entry(package)[1]

    @staticmethod
    def built_source(control):
        """The Debian source of a package built here: its Source's name (the package's own where it
        has none) and its Version."""
        return (control.get("Source") or control["Package"]).split()[0], control["Version"]

    def sources(self, package):
        """The Debian sources PACKAGE is made from, "NAME VERSION": its source and what its Built-Using
        names where dpkg has it, else the Source and Version the release built it from."""
        row = self.find(package)
        if row:
            found = [f"{row['source']} {row['source_version']}"]
            for used in row["built_using"].split(","):
                match = re.fullmatch(r" *(\S+) \(= ([^)]+)\)", used)
                if match:
                    found.append(f"{match[1]} {match[2]}")
            return found
        control = self.built_control(package)
        return [" ".join(self.built_source(control))] if control else []

    @functools.cache
    def files(self, package):
        """The paths of PACKAGE's files, by dpkg or by the release's build."""
        if self.find(package):
            return run("dpkg", "-L", package).splitlines()
        root = self.built_entry(package)[0]
        return [f"/{path.relative_to(root)}" for path in root.rglob("*") if path.is_file()] if root else []


class Release:
    """The release, unpacked once as a user unpacks it: each package by dpkg-deb, each static archive
    by tar and each zip by unzip, into a folder of its own."""

    def __init__(self, dist, work):
        self.dist = dist
        self.work = work
        names = source_archives(dist)
        if len(names) != 1:
            pytest.fail(f"{dist}: not one source archive", pytrace=False)
        self.source_archive = names[0]
        self.unpacked = work / "unpacked"
        self.unpacked.mkdir()
        commands = [("tar", "-xzf", dist / self.source_archive, "-C", work)]
        commands += [("dpkg-deb", "-x", path, self.unpacked / path.name) for path in dist.glob("*.deb")]
        commands += [("tar", "-xzf", path, "-C", self.unpacked) for path in dist.glob("*-linux-*.tar.gz")]
        commands += [("unzip", "-q", path, "-d", self.unpacked) for path in dist.glob("*-windows-*.zip")]
        with concurrent.futures.ThreadPoolExecutor() as pool:
            list(pool.map(lambda command: run(*command), commands))
        self.source = work / self.source_archive.removesuffix(".tar.gz")
        changelog = str(self.source / "packaging/changelog")
        self.version = run("dpkg-parsechangelog", "-l", changelog, "-SVersion").strip()
        self.maintainer = run("dpkg-parsechangelog", "-l", changelog, "-SMaintainer").strip()

    def archive_folder(self, archive):
        return self.unpacked / archive.folder

    @functools.cache
    def texts(self, archive):
        """The archive's README and NOTICES as written, without Windows' line ends, and NOTICES without
        the copyright files and licences it quotes, which name files of their own projects."""
        folder = self.archive_folder(archive)
        if not folder.is_dir():
            report([f"{archive.name}: the release has no such archive"])
        readme = (folder / f"README{archive.suffix}").read_text(encoding="utf-8").replace("\r", "")
        notices = (folder / f"NOTICES{archive.suffix}").read_text(encoding="utf-8").replace("\r", "")
        cut = re.search(r"^=== ", notices, re.MULTILINE)
        return {"README": readme, "NOTICES": notices[:cut.start()] if cut else notices}

    @functools.cached_property
    def file_names(self):
        """The names a text may give of a file of an archive: every file any archive holds that is no
        program (a program's name is the command's, too), and the source archive."""
        names = {self.source_archive}
        for folder in self.unpacked.glob("*"):
            if "-linux-" in folder.name or "-windows-" in folder.name:
                names.update(path.name for path in folder.iterdir()
                             if path.name.removesuffix(".exe") not in PROGRAMS)
        return names


@pytest.fixture(scope="session")
def release(dist, tmp_path_factory):
    work = tmp_path_factory.mktemp("release-facts")
    yield Release(dist, work)
    shutil.rmtree(work)


@pytest.fixture(scope="session")
def machine():
    return Machine()


def programs(release, shipped):
    """The programs of the package, static archive or zip SHIPPED, unpacked."""
    if shipped.endswith(".deb"):
        return sorted((release.unpacked / shipped / "usr/bin").iterdir())
    folder = release.unpacked / shipped.removesuffix(".zip").removesuffix(".tar.gz")
    if shipped.endswith(".zip"):
        return sorted(folder.glob("*.exe"))
    return [folder / name for name in PROGRAMS]


def relink_packages(notices):
    """The relinking section's packages, "    PACKAGE VERSION[, built by ...]" lines after "with these
    Debian packages:": (PACKAGE, VERSION) pairs."""
    lines = notices.splitlines()
    if "with these Debian packages:" not in lines:
        return []
    found = []
    for line in lines[lines.index("with these Debian packages:") + 1:]:
        if not line and not found:
            continue
        match = re.match(r"    +(\S+) ([^ ,]+)", line)
        if not match:
            break
        found.append((match[1], match[2]))
    return found


def linked_packages(notices):
    """Each package NOTICES says the programs took files from (as NOTICES names it: PACKAGE:ARCH for
    one the release built for ARCH), with those files; and the library it names for it, "SOURCE
    VERSION"."""
    found = {}
    package = None
    for line in notices.splitlines():
        match = re.match(r"(\S+ [^ ,]+), from Debian's (\S+) ", line)
        if match:
            package = match[2]
            found[package] = {"library": match[1], "files": []}
        elif line.startswith("    ") and package:
            found[package]["files"] += line.split()
        elif not line:
            package = None
    return found


def readme_libraries(readme):
    """The libraries the README says are linked in, "SOURCE VERSION": the line after the one after
    "parts of these source packages:"."""
    lines = readme.splitlines()
    return [library for index, line in enumerate(lines) if line.endswith("parts of these source packages:")
            and index + 2 < len(lines) for library in lines[index + 2].strip().split(", ") if library]


# Words that name a file, whichever files the release holds: one with a file's suffix, or a
# document named as projects name them (see COPYING), with or without Windows' .txt.
FILE_SUFFIX = re.compile(r"\.(txt|gz|exe|zip|asc|json|deb|md)$")
DOCUMENTS = {"README", "LICENSE", "LICENCE", "NOTICES", "NOTICE", "COPYING", "COPYRIGHT", "AUTHORS", "CHANGELOG",
             "INSTALL"}


def named_files(text, names):
    """The files that TEXT names: each a word, with no more letters on either side, that is one of
    NAMES or, in the text's own words before the licences' (a line "=== "), is shaped as a file's
    name; a path or an address is no file's name here."""
    def words(part):
        return {re.sub(r"[)\"`,:;.]*$", "", re.sub(r"^[(\"`]*(\./)?", "", word)) for word in part.split()}
    own = re.split(r"(?m)^=== ", text, maxsplit=1)[0]
    shaped = {word for word in words(own)
              if "/" not in word and (FILE_SUFFIX.search(word) or word.removesuffix(".txt") in DOCUMENTS)}
    return sorted((words(text) & names) | shaped)


# A text naming a file that no archive holds is seen, as are the names of those it holds.
@pytest.mark.parametrize("text, named", [
    ("under the MIT licence: see COPYING.\n", ["COPYING"]),
    ("See NOTICES.txt and README.txt, and array-tools-1.0.0.tar.gz (the source).\n",
     ["NOTICES.txt", "README.txt", "array-tools-1.0.0.tar.gz"]),
    ("Put FOLDER/bin on PATH, WITH care: ~/.local/share/man/man1/ holds array_mean.1.gz.\n", ["array_mean.1.gz"]),
    ("Nothing here.\n=== MIT\nTHE SOFTWARE IS PROVIDED AS IS; see COPYING.\n", []),
], ids=["a document no archive holds", "those of a zip and the source archive", "paths and capitals that are not files",
        "a licence's own words"])
def test_the_files_a_text_names(text, named):
    assert named_files(text, set()) == named


def test_source_archive_and_release_are_named_by_its_changelog(release):
    problems = []
    if release.source_archive != f"array-tools-{release.version}.tar.gz":
        problems.append(f"{release.source_archive}: the name is not its changelog's version {release.version}")
    if release.dist.name != release.version:
        problems.append(f"{release.dist}: the folder is not named by the changelog's version {release.version}")
    report(problems)


def test_sha256sums_names_every_file(release):
    problems = []
    listed = set()
    for line in (release.dist / "SHA256SUMS").read_text(encoding="utf-8").splitlines():
        match = re.fullmatch(r"[0-9a-f]{64} [ *](.+)", line)
        if match:
            listed.add(match[1])
        else:
            problems.append(f"SHA256SUMS: a line that is no checksum of a file: {line!r}")
    indexed = index_folders(release.dist)
    for path in sorted(release.dist.rglob("*")):
        name = str(path.relative_to(release.dist))
        if not path.is_file() or name in ("SHA256SUMS", "SHA256SUMS.asc"):
            continue
        if name not in listed and not any(name.startswith(f"{folder}/") for folder in indexed):
            problems.append(f"SHA256SUMS: does not name {name}")
    for name in sorted(listed):
        if not (release.dist / name).is_file():
            problems.append(f"SHA256SUMS: names {name}, which the release does not hold")
    report(problems)


def test_index_gives_each_file_of_its_folder_its_checksum(release, index):
    folder = release.dist / index
    if not (folder / "Packages").is_file():
        report([f"{index}: has a Release and no Packages"])
    with open(folder / "Release", encoding="utf-8") as file:
        checksums = {entry["name"]: entry["sha256"] for entry in deb822.Release(file).get("SHA256", [])}
    with open(folder / "Packages", encoding="utf-8") as file:
        for paragraph in deb822.Packages.iter_paragraphs(file, use_apt_pkg=False):
            checksums[paragraph["Filename"].removeprefix("./")] = paragraph["SHA256"]
    problems = []
    for path in sorted(folder.iterdir()):
        if path.name in ("Release", "InRelease", "Release.gpg"):
            continue
        if path.name == "signing-key.gpg":
            key = release.dist / "signing-key.gpg"
            if not key.is_file() or path.read_bytes() != key.read_bytes():
                problems.append(f"{index}: {path.name}: not the key beside the release")
        elif path.name not in checksums:
            problems.append(f"{index}: {path.name}: in neither SHA256SUMS nor the folder's index")
    wrong = [name for name, checksum in sorted(checksums.items())
             if not (folder / name).is_file() or sha256(folder / name) != checksum]
    if wrong:
        problems.append(f"{index}: files that its index gives other checksums: {' '.join(wrong)}")
    report(problems)


def naming_problems(where, fields):
    """What is wrong in the name that the Release FIELDS give its repository."""
    problems = [f"{where}: its {field} is {fields.get(field, 'missing')!r}, not {value!r}"
                for field, value in REPOSITORY_NAME.items() if fields.get(field) != value]
    if "Codename" in fields:
        problems.append(f"{where}: names a Codename, {fields['Codename']!r}: apt would name the repository by it")
    return problems


def test_repository_is_named_as_every_release_names_it(release, index):
    with open(release.dist / index / "Release", encoding="utf-8") as file:
        report(naming_problems(f"{index}/Release", deb822.Release(file)))


# Each wrong name alone, as a changed apt-repository would write it: a field left out (None), or
# another value.
@pytest.mark.parametrize("field, value", [
    ("Origin", None), ("Label", None), ("Label", "array tools"), ("Suite", "bookworm"), ("Codename", "bookworm"),
], ids=["no Origin", "no Label", "another Label", "another Suite", "a Codename"])
def test_each_wrong_name_of_a_repository_is_seen(field, value):
    fields = {**REPOSITORY_NAME, field: value}
    if value is None:
        del fields[field]
    problems = naming_problems("apt/Release", fields)
    assert len(problems) == 1 and field in problems[0], problems


def test_programs_are_stripped(release, shipped):
    problems = []
    for program in programs(release, shipped):
        if program.suffix == ".exe":
            found = {line.split()[1] for line in run("objdump", "-h", program).splitlines()
                     if len(line.split()) > 1 and re.match(r"\.z?debug", line.split()[1])}
            if "no symbols" not in run("objdump", "-t", program).splitlines():
                found.add("a COFF symbol table")
        else:
            found = set(re.findall(r"\.(?:symtab|z?debug_[a-z_]*)", run("readelf", "-SW", program)))
        if found:
            problems.append(f"{shipped}: {program.name}: not stripped: {' '.join(sorted(found))}")
    report(problems)


def test_texts_name_their_platform_and_version(release, archive):
    system = "Windows" if archive.windows else "Linux"
    heading = f"array-tools {release.version} for {system} on {archive.platform.split('-', 1)[1]}"
    problems = []
    for text, content in release.texts(archive).items():
        first = content.split("\n", 1)[0]
        if first != heading and not first.startswith(f"{heading}: "):
            problems.append(f"{archive.name}: {text}{archive.suffix} begins {first!r}, not {heading!r}")
    report(problems)


def test_texts_name_only_files_the_release_holds(release, archive):
    folder = release.archive_folder(archive)
    report([f"{archive.name}: {text}{archive.suffix} names {named}, which is not in the archive"
            for text, content in release.texts(archive).items()
            for named in named_files(content, release.file_names)
            if not (folder / named).exists() and not (release.dist / named).exists()])


def note_needed(program):
    """The processor note that PROGRAM needs, by its own code: "SSE2" for a 32-bit x86 program that
    uses SSE registers, "ARMv7" for one of ARMv7 or later; None otherwise."""
    if program.suffix == ".exe":
        machine = re.search(r"file format (\S+)", run("objdump", "-f", program))[1]
    else:
        header = run("readelf", "-hW", program)
        machine = " ".join(re.search(rf"^ *{field}: *(.*?) *$", header, re.MULTILINE)[1]
                           for field in ("Class", "Machine"))
    if machine in ("ELF32 Intel 80386", "pei-i386"):
        return "SSE2" if "%xmm" in run("objdump", "-d", program) else None
    if machine == "ELF32 ARM":
        return "ARMv7" if re.search(r"Tag_CPU_arch: v([7-9]|[1-9][0-9])", run("readelf", "-A", program)) else None
    return None


# Each processor note, and the words of the README that give it.
NOTES = {"SSE2": "needs a processor with SSE2", "ARMv7": "need an ARMv7 processor"}


def test_processor_notes_follow_the_programs(release, archive):
    readme = release.texts(archive)["README"]
    with concurrent.futures.ThreadPoolExecutor() as pool:
        needed = set(pool.map(note_needed, programs(release, archive.name)))
    problems = []
    for note, words in NOTES.items():
        said = sum(words in line for line in readme.splitlines())
        if note in needed and said != 1:
            problems.append(f"{archive.name}: its programs need {note}, and README{archive.suffix} does not say "
                            "so once")
        elif note not in needed and said:
            problems.append(f"{archive.name}: README{archive.suffix} says its programs need {note}, and they "
                            "do not")
    report(problems)


def names(relink, package):
    """Whether the relinking section's packages RELINK name PACKAGE: itself, or it for an architecture."""
    return any(name == package or name.startswith(f"{package}:") for name, _ in relink)


def tool_package(tool):
    """The package that has the program TOOL runs, by dpkg -S."""
    found = shutil.which(tool)
    if not found:
        return f"the package of {tool}, which this machine lacks"
    path = os.path.realpath(found)
    searched = subprocess.run(["dpkg", "-S", path], capture_output=True, text=True, env=ENVIRONMENT, timeout=300)
    return searched.stdout.split(":")[0] if searched.returncode == 0 else f"the package of {path}, which dpkg lacks"


def test_relinking_names_the_packages_that_built_the_programs(release, machine, archive):
    notices = release.texts(archive)["NOTICES"]
    where = f"{archive.name}: NOTICES{archive.suffix}"
    relink = relink_packages(notices)
    problems = [] if relink else [f"{where} names no package that built the programs"]
    for package, version in relink:
        actual = machine.version(package)
        if actual != version:
            problems.append(f"{where} says {package} {version} built the programs; this machine has "
                            f"{actual or 'no such package'}")
    # The target's compiler and linker, as this machine has them.
    for tool in (f"{archive.triplet}-g++", f"{archive.triplet}-ld"):
        owner = tool_package(tool)
        if not names(relink, owner):
            problems.append(f"{where} does not name {owner}, whose {tool} built the programs")
    # Each package a linked file came from, and that file its own by dpkg (or by the release's build).
    for package, linked in linked_packages(notices).items():
        if not names(relink, package):
            problems.append(f"{where} says files came from {package}, and does not name it among the packages "
                            "that built the programs")
        owned = machine.files(package)
        problems += [f"{where} says {file} came from {package}, which has no such file"
                     for file in linked["files"] if not any(path.endswith(f"/{file}") for path in owned)]
    report(problems)


def test_libraries_are_sources_of_the_linked_packages(release, machine, archive):
    texts = release.texts(archive)
    linked = linked_packages(texts["NOTICES"])
    sources = {source for package in linked for source in machine.sources(package)}
    problems = []
    readme = readme_libraries(texts["README"])
    if not readme:
        problems.append(f"{archive.name}: README{archive.suffix} names no library")
    for text, libraries in (("NOTICES", [entry["library"] for entry in linked.values()]), ("README", readme)):
        problems += [f"{archive.name}: {text}{archive.suffix} names the library \"{library}\", which is no source "
                     "of the packages its NOTICES names" for library in libraries if library not in sources]
    report(problems)


def sbom_read(release, sbom):
    return json.loads((release.dist / sbom).read_text(encoding="utf-8"))


def test_sbom_names_the_source_archive_by_its_checksum(release, sbom):
    references = sbom_read(release, sbom)["metadata"]["component"].get("externalReferences", [])
    said = [hashed["content"] for reference in references if reference.get("url") == release.source_archive
            for hashed in reference.get("hashes", []) if hashed.get("alg") == "SHA-256"]
    actual = sha256(release.dist / release.source_archive)
    if said != [actual]:
        report([f"{sbom}: gives {release.source_archive} the SHA-256 {' '.join(said) or 'none'}, not its {actual}"])


def linked_components(bom):
    """The libraries in the programs: those with a version. Those the programs only load (a package's
    Depends, with no version) are its Depends' own to check."""
    return [component for component in bom.get("components", []) if component.get("version") is not None]


def test_sbom_names_each_library_as_dpkg_or_the_release_built_it(release, machine, sbom):
    bom = sbom_read(release, sbom)
    maker = bom["metadata"]["supplier"]
    problems = []
    for component in linked_components(bom):
        name, version, purl = component["name"], component["version"], component.get("purl", "")
        supplier = component.get("supplier", {})
        arch = purl.rpartition("arch=")[2]
        package = name if arch == "all" else f"{name}:{arch}"
        row = machine.find(package) if arch != "source" else None
        if row:
            expected = (row["version"], f"pkg:deb/debian/{name}@{quoted(row['version'])}?arch={arch}", "Debian")
            if (version, purl, supplier.get("name")) != expected:
                problems.append(f"{sbom}: names {name} {version} ({purl}, supplied by {supplier.get('name')}); "
                                f"dpkg-query gives {package} {row['version']}, from Debian")
            continue
        # Not installed: it must be what the release built, named by its Debian source.
        control = machine.built_control(name)
        if not control:
            problems.append(f"{sbom}: names {name} {version} ({purl}), which neither dpkg-query nor the release's "
                            "own build knows")
            continue
        source, built_version = machine.built_source(control)
        expected = (built_version, f"pkg:deb/debian/{source}@{quoted(built_version)}?arch=source", maker)
        if (version, purl, supplier) != expected:
            problems.append(f"{sbom}: names {name} {version} ({purl}, supplied by {supplier.get('name')}), which the "
                            f"release built: {name} {built_version} for {control.get('Architecture')}, from Debian's "
                            f"source package {source}, supplied by the release's maker {maker.get('name')}")
    report(problems)


def test_sbom_pedigree_is_a_source_that_exists(release, machine, sbom):
    problems = []
    for component in linked_components(sbom_read(release, sbom)):
        name, purl = component["name"], component.get("purl", "")
        arch = purl.rpartition("arch=")[2]
        if arch == "source":
            control = machine.built_control(name)
            sources = [" ".join(machine.built_source(control))] if control else []
        else:
            sources = machine.sources(name if arch == "all" else f"{name}:{arch}")
        ancestors = component.get("pedigree", {}).get("ancestors", [])
        if not ancestors:
            problems.append(f"{sbom}: {name} names no source package it came from")
        for ancestor in ancestors:
            said = f"{ancestor.get('name')} {ancestor.get('version')}"
            expected = f"pkg:deb/debian/{ancestor.get('name')}@{quoted(str(ancestor.get('version')))}?arch=source"
            if said not in sources:
                problems.append(f"{sbom}: {name} came from the source package {said}, and is made from "
                                f"{', '.join(sources) or 'nothing this machine knows'}")
            elif ancestor.get("purl") != expected:
                problems.append(f"{sbom}: {name}'s source package {said} has the package URL {ancestor.get('purl')}, "
                                f"not {expected}")
    report(problems)


def test_fetched_source_is_verified_and_keyed_by_what_fetched_it(release, fetched):
    library = fetched.replace("_", " ")
    named = {linked["library"] for archive in archives(release.dist) if release.archive_folder(archive).is_dir()
             for linked in linked_packages(release.texts(archive)["NOTICES"]).values()}
    if library not in named:
        pytest.skip(f"no NOTICES of this release names {library}")
    folder = musl_builds() / "source" / fetched
    problems = [f"{folder}/sources.list: an apt source that is not checked against Debian's key: {line}"
                for line in (folder / "sources.list").read_text(encoding="utf-8").splitlines()
                if line and not line.startswith("#") and not ("[signed-by=" in line and "trusted=" not in line)]
    codename = platform.freedesktop_os_release().get("VERSION_CODENAME", "")
    expected = f"{sha256(release.source / 'packaging/releasing/debian_source.py')} {library} {codename}"
    key = (folder / "key").read_text(encoding="utf-8").rstrip("\n") if (folder / "key").is_file() else ""
    if key != expected:
        problems.append(f"{folder}: not fetched by this release's packaging/debian-source for Debian {codename}: "
                        f"its key is \"{key}\", not \"{expected}\"")
    report(problems)


def test_musl_build_is_keyed_by_what_made_it(release, musl_root):
    root = musl_builds() / musl_root
    with open(root / "DEBIAN/control", encoding="utf-8") as file:
        control = deb822.Deb822(file)
    # Its key: this release's musl module, the source and version its control fields give, and this
    # machine's cross compiler and linker for its architecture.
    triplet = run("dpkg-architecture", "-a", control["Architecture"], "-qDEB_HOST_GNU_TYPE").strip()
    tools = [run(f"{triplet}-{tool}", "--version").splitlines()[0] for tool in ("gcc", "ld")]
    expected = " ".join([sha256(release.source / "packaging/releasing/musl.py"), control.get("Source", "").split(" ")[0],
                         control.get("Version", ""), *tools])
    key_file = root / "DEBIAN/musl-build-key"
    key = key_file.read_text(encoding="utf-8").rstrip("\n") if key_file.is_file() else ""
    if key != expected:
        report([f"{root}: not made by this release's packaging/musl-build from its source version: its key is "
                f"\"{key}\", not \"{expected}\""])


def copyright_parsed(release, package):
    """The package's copyright file, by Debian's parser; its name in the package."""
    files = sorted((release.unpacked / package / "usr/share/doc").glob("*/copyright"))
    if len(files) != 1:
        report([f"{package}: not one copyright file in usr/share/doc, but {len(files)}"])
    where = f"{package}: {files[0].relative_to(release.unpacked / package)}"
    try:
        with open(files[0], encoding="utf-8") as file:
            return debian_copyright.Copyright(file, strict=True), where
    except (debian_copyright.NotMachineReadableError, ValueError) as error:
        said = str(error).strip().splitlines()[-1]
    report([f"{where} is not machine-readable: {said}"])
    return None, where


def test_copyright_is_machine_readable(release, package):
    parsed, where = copyright_parsed(release, package)
    if not list(parsed.all_files_paragraphs()):
        report([f"{where} is not machine-readable: it has no Files paragraph"])


def test_copyright_names_the_maintainer_as_its_contact(release, package):
    parsed, where = copyright_parsed(release, package)
    contact = " ".join(parsed.header.upstream_contact or ())
    if contact != release.maintainer:
        report([f"{where} gives Upstream-Contact {contact!r}, not the changelog's maintainer {release.maintainer!r}"])
