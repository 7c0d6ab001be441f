"""What each of the release's builds linked into its programs from outside the tree, found here
again from the link itself, with none of the release's own lists: each program is linked once more
with its own command and the linker's trace (-t twice names each archive member taken), into a
scratch file that must be the built program byte for byte, so the trace is the shipped link's. Each
traced object or member is mapped to its Debian package by dpkg -S (or, for one that a release
unpacked privately, by the DEBIAN/control of the folder above it), to its source package by
dpkg-query, and to the source file it was built from, which a machine-readable copyright file
gives its terms by."""
import concurrent.futures
import dataclasses
import functools
import os
import pathlib
import re
import shlex
import subprocess
import tempfile

TIMEOUT = 600
# musl's folder names for its architectures, by the triplet's first word.
MUSL_ARCH = {"x86_64": "x86_64", "i686": "i386", "aarch64": "aarch64", "arm": "arm",
             "mips64el": "mips64", "powerpc64le": "powerpc64", "riscv64": "riscv64",
             "s390x": "s390x"}


@dataclasses.dataclass
class Library:
    """A source package's files in one build's programs, and the binary package they came from."""
    name: str
    version: str
    package: str
    package_version: str
    copyright: pathlib.Path
    triplet: str
    files: set = dataclasses.field(default_factory=set)  # "FILE" or "ARCHIVE(MEMBER)"


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, timeout=TIMEOUT,
                          **options).stdout


def programs(build):
    targets = run(["ninja", "-C", str(build), "-t", "targets", "all"])
    found = sorted(line.split(":")[0] for line in targets.splitlines()
                   if re.search(r": CXX_EXECUTABLE_LINKER_", line))
    assert found, f"{build}: no program to link"
    return found


def source_tree(build):
    home = re.search(r"^CMAKE_HOME_DIRECTORY:INTERNAL=(.*)$",
                     (build / "CMakeCache.txt").read_text(), re.M)
    assert home, f"{build}: its CMakeCache.txt names no source tree"
    return pathlib.Path(home.group(1))


def traced(build, program, scratch):
    """The files from outside BUILD that the link of PROGRAM took, as the linker names them, and the
    compiler that linked it."""
    command = run(["ninja", "-C", str(build), "-t", "commands", program]).splitlines()[-1]
    words = shlex.split(command.removeprefix(": && ").removesuffix(" && :"))
    assert words.count("-o") == 1 and words[words.index("-o") + 1] == program, \
        f"{build}/{program}: its link command has no -o {program}: {command}"
    # The file's own name, which a PE program carries in its export table.
    relinked = scratch / pathlib.Path(program).name
    words[words.index("-o") + 1] = str(relinked)
    epoch = run(["dpkg-parsechangelog", "-l", str(source_tree(build) / "packaging/changelog"),
                 "-STimestamp"]).strip()
    trace = run(words + ["-Wl,--trace,--trace"], cwd=build,
                env=dict(os.environ, SOURCE_DATE_EPOCH=epoch, LC_ALL="C"))
    assert relinked.read_bytes() == (build / program).read_bytes(), \
        f"{build}/{program}: linked again with the trace, it is not the built program"
    files = set()
    for line in trace.splitlines():
        member = re.fullmatch(r"\((/[^)]*)\)(.*)", line)
        if member:
            files.add(f"{os.path.realpath(member.group(1))}({member.group(2)})")
        elif line.startswith("/") and not re.search(r"(\.a|\.so(\.[0-9]+)*)$", line):
            files.add(os.path.realpath(line))
    return files, pathlib.Path(words[0]).name


def owners(paths):
    """{path: the package that ships it, as dpkg names it, or the folder a package was unpacked
    into (its DEBIAN/control)}."""
    said = subprocess.run(["dpkg", "-S"] + sorted(paths), capture_output=True, text=True,
                          timeout=TIMEOUT).stdout
    found = {}
    for line in said.splitlines():
        if line.startswith("diversion by "):
            continue
        package, path = line.split(": ", 1)
        found.setdefault(path, package.split(", ")[0])
    for path in set(paths) - set(found):
        folders = [folder for folder in pathlib.Path(path).parents
                   if (folder / "DEBIAN/control").is_file()]
        assert folders, f"{path} is linked in, and no Debian package ships it"
        found[path] = str(folders[0])
    return found


@functools.cache
def fields(package):
    """PACKAGE's name, version, source package, its version, and Built-Using."""
    if package.startswith("/"):
        control = dict(re.findall(r"^([A-Za-z-]+): (.*)$",
                                  pathlib.Path(package, "DEBIAN/control").read_text(), re.M))
        source = control.get("Source", control["Package"]).split()[0]
        return (control["Package"], control["Version"], source, control["Version"],
                control.get("Built-Using", ""))
    return tuple(run(["dpkg-query", "-W", "-f",
                      "${Package}\t${Version}\t${source:Package}\t${source:Version}\t${Built-Using}",
                      package]).split("\t"))


def library(package):
    """The source package and version of a package's files: for a cross or MinGW package, built
    from another's source, the one its Built-Using names at the package's own version."""
    name, version, source, source_version, built_using = fields(package)
    for used, used_version in re.findall(r"([^\s,]+) \(= ([^)]+)\)", built_using):
        if version == used_version or re.match(re.escape(used_version) + r"(cross|\+)", version):
            source, source_version = used, used_version
    copyright = pathlib.Path(package if package.startswith("/") else "/",
                             "usr/share/doc", name, "copyright")
    return source, source_version, name, version, copyright


def build_libraries(build):
    """{library name: Library} of BUILD's programs."""
    files, triplet = set(), ""
    with tempfile.TemporaryDirectory() as scratch:
        for program in programs(build):
            found, compiler = traced(build, program, pathlib.Path(scratch))
            files |= found
            triplet = re.sub(r"-?(g|c)\+\+(-posix)?$", "", compiler)
    assert files, f"{build}: the link took in nothing from outside the tree"
    libraries = {}
    packages = owners({file.split("(")[0] for file in files})
    for file in sorted(files):
        package = packages[file.split("(")[0]]
        source, source_version, name, version, copyright = library(package)
        entry = libraries.setdefault(source, Library(source, source_version, name, version,
                                                     copyright, triplet))
        assert entry.package == name, f"{build}: {source}'s files come from {entry.package} and {name}"
        entry.files.add(file)
    return libraries


@functools.cache
def linked(release_work):
    """{build name: {library name: Library}} of every build of RELEASE_WORK, linked in parallel."""
    builds = sorted(path.parent for path in release_work.glob("*/build.ninja")
                    if not path.parent.name.startswith("array-tools-"))
    assert builds, f"{release_work}: no build"
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
        return dict(zip((build.name for build in builds), pool.map(build_libraries, builds)))


def cache_source(name, version):
    """Debian's source of NAME VERSION, unpacked, as the release fetched it into its cache."""
    cache = pathlib.Path(os.environ.get("XDG_CACHE_HOME") or pathlib.Path.home() / ".cache")
    trees = [path for path in (cache / "array-tools/source" / f"{name}_{version}" / "tree").glob("*")
             if path.is_dir()]
    assert len(trees) == 1, f"{name} {version}: no source tree in {cache}/array-tools/source"
    return trees[0]


def debug_name(archive, member, objdump):
    """The source file that an object's debug information names, or None."""
    with tempfile.TemporaryDirectory() as scratch:
        path = archive
        if member is not None:
            path = pathlib.Path(scratch, "member.o")
            path.write_bytes(subprocess.run(["ar", "p", archive, member], check=True,
                                            capture_output=True, timeout=TIMEOUT).stdout)
        dump = run([objdump, "--dwarf=info", str(path)])
    name = re.search(r"DW_AT_name\s*:.*?: (\S+)\n", dump)
    return name and name.group(1).removeprefix("./")


def split(file):
    """A linked file's path and member: ("ARCHIVE", "MEMBER") or ("FILE", None)."""
    match = re.fullmatch(r"([^(]*)\((.*)\)", file)
    return match.groups() if match else (file, None)


def source_files(entry, file):
    """The source files (relative to the source package's top) that a linked FILE may be built from,
    for a library with a machine-readable copyright file; several only where its name is ambiguous."""
    archive, member = split(file)
    tree = cache_source(entry.name, entry.version)
    if entry.name == "mingw-w64":
        objdump = f"{entry.triplet}-objdump"
        named = debug_name(archive, member, objdump)
        if named:
            return [named.removeprefix(tree.name + "/")]
        # An import library's member, which dlltool makes from the DLL's module definition file.
        module = re.fullmatch(r"lib(.*)\.a", pathlib.Path(archive).name).group(1)
        bits = "lib32" if entry.triplet.startswith("i686") else "lib64"
        for candidate in (f"mingw-w64-crt/{bits}/{module}.def",
                          f"mingw-w64-crt/lib-common/{module}.def.in"):
            if (tree / candidate).is_file():
                return [candidate]
        raise AssertionError(f"{file}: no module definition file for it in {tree}")
    if entry.name == "musl":
        # musl's build: src/*/X.c, or src/*/ARCH/X.[csS] where there is one; the start files in crt/.
        arch = MUSL_ARCH[entry.triplet.split("-")[0]]
        stem = pathlib.Path(member or archive).stem
        found = []
        folders = sorted({path.parent for path in tree.glob("src/*/*.c")} | {tree / "crt"}
                         | {tree / "src/malloc/mallocng"})
        for folder in folders:
            own = [path for path in folder.glob(f"{arch}/{stem}.[csS]")]
            found += own or [path for path in folder.glob(f"{stem}.c")]
        assert found, f"{file}: no source file of musl's for it in {tree}"
        return [str(path.relative_to(tree)) for path in found]
    raise AssertionError(f"{file}: no way known here to find the source file of {entry.name}'s files")
