"""notices' refusals and stops, each on a build folder of one program linked by hand (fake_build):
glibc's or libstdc++'s files in a static program, a file of no package, a library whose terms are
not found or differ, a link that is not the program's."""
import os
import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, debian_source, notices, terms

LIMIT = 120


def run(arguments, **options):
    return subprocess.run(arguments, check=True, capture_output=True, text=True, timeout=LIMIT,
                          **options).stdout


def fake_build(folder, static, source, link, compiler=None):
    """folder, a build folder as notices reads one: its build-facts says static=STATIC, and its
    build.ninja links the program "prog" by the command LINK from SOURCE's object, compiled by
    compiler, or else the one LINK names first, and the program built."""
    folder.mkdir(parents=True)
    (folder / "build-facts").write_text(f"static={static}\n")
    shutil.copy(source, folder)
    run([compiler or link.split()[0], "-c", source.name, "-o", "main.o"], cwd=folder)
    (folder / "build.ninja").write_text("rule CXX_EXECUTABLE_LINKER__prog_\n"
                                        f"  command = {link}\n"
                                        "build prog: CXX_EXECUTABLE_LINKER__prog_ main.o\n")
    run(["ninja", "-C", str(folder)])
    return folder


DEP5 = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n\n"


def package_folder(folder, package, source, archive, members):
    """folder, a package unpacked by hand as packaging/musl-build unpacks one: its DEBIAN/control
    and the archive, its path under folder, of members, each MEMBER: C source."""
    (folder / "DEBIAN").mkdir(parents=True)
    (folder / "DEBIAN/control").write_text(f"Package: {package}\nSource: {source}\nVersion: 0.1-1\n"
                                           "Architecture: amd64\n")
    (folder / archive).parent.mkdir(parents=True)
    for member, text in members.items():
        (folder / (member + ".c")).write_text(text)
        run(["gcc", "-c", member + ".c", "-o", member], cwd=folder)
    run(["ar", "rcs", archive, *members], cwd=folder)


def musl_source(cache, version):
    """cache, as packaging/fetch leaves it, with a musl source of version: its configure knows
    x86_64 and arm alone, and twice.c is in two folders of src/."""
    where = cache / "array-tools" / "source" / f"musl_{version}"
    tree = where / "tree" / "musl"
    for folder in ("src/string", "src/stdio", "src/stdlib", "src/malloc/mallocng", "crt"):
        (tree / folder).mkdir(parents=True)
    (tree / "configure").write_text('case "$target" in\nx86_64*) ARCH=x86_64 ;;\narm*) ARCH=arm ;;\nesac\n')
    (tree / "Makefile").write_text("MALLOC_DIR = mallocng\n")
    for source in ("src/string/piece.c", "src/stdio/twice.c", "src/stdlib/twice.c", "crt/crt1.c"):
        (tree / source).write_text("\n")
    (where / "unpacked").write_text("/elsewhere/tree/musl\n")
    (where / "key").write_text(f"{debian_source.MADE_BY} musl {version} {debian_source.codename()}\n")


@pytest.fixture(scope="module")
def given(tmp_path_factory):
    """What the rows share: a C and a C++ program, one with no start files or C library at all,
    an archive of no Debian package's, an object that a row removes once linked, glibc copyright
    files that no longer say what its row cites, machine-readable or not; a musl and another library
    unpacked by hand, a musl source in a cache of the tests' own, and copyright files of musl's
    that do not give each linked file's terms; the names of glibc's development package, as dpkg
    names it, and of the library, as the notices do."""
    work = tmp_path_factory.mktemp("given")
    files = {"c.c": "int main(void) { return 0; }\n",
             "cxx.cpp": '#include <iostream>\nint main() { std::cout << "x" << std::endl; }\n',
             "bare.c": "void _start(void) { for (;;) {} }\n",
             "uses.c": "extern int unpackaged(void);\nint main(void) { return unpackaged(); }\n",
             "unpackaged.c": "int unpackaged(void) { return 1; }\n",
             "glibc-copyright": "This copyright file says nothing the table cites.\n",
             "glibc-dep5": DEP5 + "Files: *\nCopyright: 1991 Someone\nLicense: LGPL-2.1+\n",
             "calls-musl.c": "extern int piece(void), twice(void);\nint main(void) { return piece() + twice(); }\n",
             "calls-made.c": "extern int made(void);\nint main(void) { return made(); }\n",
             # No stanza for src/string/; two licences for the two twice.c; a text for none.
             "musl-uncovered": DEP5 + "Files: src/stdio/* src/stdlib/*\nCopyright: 2005 Someone\nLicense: MIT\n"
                                      "\nLicense: MIT\n Permission is granted.\n",
             "musl-differs": DEP5 + "Files: *\nCopyright: 2005 Someone\nLicense: MIT\n\nFiles: src/stdlib/*\n"
                                    "Copyright: 2006 Another\nLicense: ISC\n\nLicense: MIT\n Permission is granted.\n"
                                    "\nLicense: ISC\n Permission is granted too.\n",
             "musl-textless": DEP5 + "Files: *\nCopyright: 2005 Someone\nLicense: MIT\n"}
    for name, text in files.items():
        (work / name).write_text(text)
    (work / "lib").mkdir()
    run(["gcc", "-c", str(work / "unpackaged.c"), "-o", str(work / "lib/unpackaged.o")])
    run(["ar", "rcs", str(work / "lib/libunpackaged.a"), str(work / "lib/unpackaged.o")])
    run(["gcc", "-c", "-x", "c", "/dev/null", "-o", str(work / "gone.o")])
    package_folder(work / "musl", "musl-dev", "musl", "usr/lib/x86_64-linux-musl/libc.a",
                   {"piece.lo": "int piece(void) { return 0; }\n", "twice.lo": "int twice(void) { return 0; }\n"})
    # The same archive, for a target that musl's configure does not know.
    (work / "musl/usr/lib/sparc64-linux-musl").mkdir()
    shutil.copy(work / "musl/usr/lib/x86_64-linux-musl/libc.a", work / "musl/usr/lib/sparc64-linux-musl")
    package_folder(work / "made", "libmade-dev", "made", "usr/lib/libmade.a",
                   {"made.o": "int made(void) { return 0; }\n"})
    (work / "made/usr/share/doc/libmade-dev").mkdir(parents=True)
    (work / "made/usr/share/doc/libmade-dev/copyright").write_text(
        DEP5 + "Files: *\nCopyright: 2005 Someone\nLicense: MIT\n\nLicense: MIT\n Permission is granted.\n")
    musl_source(work / "cache", "0.1-1")
    says = [row[3] for row in terms.table() if row[0] == "glibc"]
    assert says, "packaging/library-licences has no row for glibc"
    (work / "glibc-uncopyrighted").write_text(says[0] + "\n")
    libc = os.path.realpath(run(["gcc", "-print-file-name=libc.a"]).strip())
    libc_dev = run(["dpkg", "-S", libc]).split(": ")[0]
    glibc = "glibc " + run(["dpkg-query", "-W", "-f=${source:Version}", libc_dev])
    return {"work": work, "libc_dev": libc_dev, "glibc": glibc}


def notices_of(build, copyright=None, packaging=ROOT / "packaging", **environment):
    """packaging/notices run on build in environment, copyright, LIBRARY=FILE, read as the copyright
    file of LIBRARY."""
    env = dict(os.environ, **environment)
    env.pop("ARRAY_TOOLS_NOTICES_COPYRIGHT", None)
    if copyright:
        env["ARRAY_TOOLS_NOTICES_COPYRIGHT"] = copyright
    return subprocess.run([str(packaging / "notices"), str(build), str(build) + ".notices",
                           str(build) + ".list"], capture_output=True, text=True, env=env,
                          timeout=LIMIT)


def append_to_program(build, work):
    with open(build / "prog", "a") as file:
        file.write("\n")


def remove_gone(build, work):
    (work / "gone.o").unlink()


def empty(build, work):
    (build / "build.ninja").write_text("\n")


def unreadable(build, work):
    (build / "build.ninja").unlink()


# id: the program's build (static, source, link command), what is changed after it, the copyright
# file read as a library's (LIBRARY=FILE), and what notices must say. {musl_a} is musl's libc.a.
ROWS = [
    ("glibc-in-a-static-program", "yes", "c.c", "gcc -static -o prog main.o", None, None,
     "libc.a, from {libc_dev}: its C library is musl"),
    ("libstdc++-in-a-static-program", "yes", "cxx.cpp", "g++ -static -o prog main.o", None, None,
     "notices: prog links the C++ runtime, which is built for glibc, not musl: (libstdc++.a)"),
    ("a-file-of-no-package", "no", "uses.c", "gcc -o prog main.o {work}/lib/libunpackaged.a", None,
     None, "notices: {work}/lib/libunpackaged.a is linked in, and no Debian package ships it: no "
           "notice for it"),
    ("no-copyright-file", "no", "c.c", "gcc -o prog main.o", None, "glibc={work}/none",
     "notices: {libc_dev}: no copyright file, so no notice for its files"),
    ("free-form-copyright-and-no-row", "no", "cxx.cpp", "g++ -static-libstdc++ -o prog main.o", None,
     None, "whose copyright file is not machine-readable, and no row of "
           "packaging/library-licences gives its terms: add its row"),
    ("copyright-no-longer-says-what-its-row-cites", "no", "c.c", "gcc -o prog main.o", None,
     "glibc={work}/glibc-copyright", "notices: {work}/glibc-copyright no longer says what "
                                     "packaging/library-licences cites for glibc"),
    ("no-program", "no", "c.c", "gcc -o prog main.o", empty, None,
     "notices: {build}: no program to link"),
    ("a-folder-ninja-cannot-read", "no", "c.c", "gcc -o prog main.o", unreadable, None,
     "notices: {build}: ninja failed: ninja: error: loading 'build.ninja'"),
    ("no-dash-o-program", "no", "c.c", "gcc main.o -oprog", None, None,
     "notices: prog: no -o in its link command"),
    ("a-link-command-that-needs-a-shell", "no", "c.c", "gcc -o prog main.o && touch main.o", None,
     None, "notices: prog: its link command is not one plain command: gcc -o prog main.o && touch"),
    ("a-program-its-link-no-longer-gives", "no", "c.c", "gcc -o prog main.o", append_to_program,
     None, "notices: prog: the traced link gives other bytes than the built program"),
    ("nothing-from-outside-the-tree", "yes", "bare.c", "gcc -static -nostdlib -o prog main.o", None,
     None, "notices: {build}: the link took in nothing from outside the tree"),
    ("a-link-that-cannot-be-made-again", "no", "c.c", "gcc -o prog main.o {work}/gone.o",
     remove_gone, None, "notices: prog: the second link failed"),
    ("machine-readable-copyright-and-no-source-file", "no", "c.c", "gcc -o prog main.o", None,
     "glibc={work}/glibc-dep5", "is linked in, and no source file of {glibc} is found for it: no "
                                "terms for it"),
    ("copyright-without-the-lines-its-row-cites", "no", "c.c", "gcc -o prog main.o", None,
     "glibc={work}/glibc-uncopyrighted", "notices: its copyright file has no longer the copyright "
                                         "lines that packaging/library-licences cites: Copyright (C) "
                                         "1991|Free Software Foundation, Inc."),
    ("musl-for-a-target-its-configure-does-not-know", "no", "calls-musl.c",
     "gcc -o prog main.o {work}/musl/usr/lib/sparc64-linux-musl/libc.a", None, "musl={work}/musl-textless",
     "notices: musl's configure names no architecture for sparc64-linux-musl"),
    ("a-source-file-no-stanza-covers", "no", "calls-musl.c", "gcc -o prog main.o {musl_a}", None,
     "musl={work}/musl-uncovered", "notices: {musl_a}(piece.lo) is linked in, from src/string/piece.c, "
                                   "which no Files stanza of {work}/musl-uncovered covers"),
    ("source-files-whose-licences-differ", "no", "calls-musl.c", "gcc -o prog main.o {musl_a}", None,
     "musl={work}/musl-differs", "notices: {musl_a}(twice.lo) is linked in, and may come from any of "
                                 "src/stdio/twice.c src/stdlib/twice.c, whose licences differ (ISC, MIT)"),
    ("a-licence-without-its-text", "no", "calls-musl.c", "gcc -o prog main.o {musl_a}", None,
     "musl={work}/musl-textless", "notices: {work}/musl-textless: the licence MIT of src/string/piece.c "
                                  "src/stdio/twice.c src/stdlib/twice.c has no text there"),
]


@pytest.mark.parametrize("static, source, link, change, copyright, says",
                         [row[1:] for row in ROWS], ids=[row[0] for row in ROWS])
def test_notices_refuses(given, tmp_path, static, source, link, change, copyright, says):
    work = given["work"]
    if "gone.o" in link:
        shutil.copy(work / "gone.o", tmp_path / "gone.o")
        work = tmp_path
    musl_a = given["work"] / "musl/usr/lib/x86_64-linux-musl/libc.a"
    build = fake_build(tmp_path / "build", static, given["work"] / source, link.format(work=work, musl_a=musl_a))
    if change:
        change(build, work)
    names = dict(given, work=work, build=build, musl_a=musl_a)
    pathlib.Path(str(build) + ".list").write_text("an earlier run's\n")
    done = notices_of(build, copyright and copyright.format(**names), XDG_CACHE_HOME=str(given["work"] / "cache"))
    assert (done.returncode, done.stdout) == (1, ""), done.stderr
    assert says.format(**names) in " ".join(done.stderr.split()), done.stderr
    # A stop leaves no list of an earlier run, and no NOTICES.
    assert not os.path.getsize(str(build) + ".list"), "the list of an earlier run is left"
    assert not os.path.exists(str(build) + ".notices")


# A failing objdump, a fake on PATH, and what notices says: the linked member it was reading, and
# objdump's own words, or else its status.
OBJDUMPS = [
    ("says-why", 'echo "objdump: $2: file format not recognized" >&2',
     r"notices: objdump cannot read the sections of /\S+/libmade\.a\(\S+\): "
     r"objdump: /\S+/member\.o: file format not recognized"),
    ("silent", "", r"notices: objdump cannot read the sections of /\S+/libmade\.a\(\S+\): status 1"),
]


@pytest.mark.parametrize("fake, says", [row[1:] for row in OBJDUMPS], ids=[row[0] for row in OBJDUMPS])
def test_an_objdump_that_fails_stops(given, tmp_path, fake, says):
    """A member without debug information is known by its sections, which objdump must give."""
    (tmp_path / "bin").mkdir()
    (tmp_path / "bin/objdump").write_text(f"#!/bin/sh\n{fake}\nexit 1\n")
    (tmp_path / "bin/objdump").chmod(0o755)
    build = fake_build(tmp_path / "build", "no", given["work"] / "calls-made.c",
                       f"gcc -o prog main.o {given['work']}/made/usr/lib/libmade.a")
    done = notices_of(build, PATH=f"{tmp_path}/bin:{os.environ['PATH']}", XDG_CACHE_HOME=str(tmp_path / "cache"))
    assert (done.returncode, done.stdout) == (1, ""), done.stderr
    assert re.fullmatch(says + "\n", done.stderr), done.stderr
    assert not os.path.exists(str(build) + ".notices")


@pytest.mark.parametrize("arguments", [[], ["build"], ["build", "NOTICES", "LIST", "more"]],
                         ids=["nothing", "no notices", "more"])
def test_the_command_takes_a_build_notices_and_a_list(tmp_path, arguments):
    done = subprocess.run([ROOT / "packaging" / "notices", *arguments], capture_output=True, text=True,
                          timeout=LIMIT, cwd=tmp_path)
    assert (done.returncode, done.stdout, done.stderr) == (1, "", "usage: packaging/notices BUILD_DIR NOTICES [LIST]\n")
    assert not list(tmp_path.iterdir())


def test_a_link_command_is_not_run_by_a_shell(given, tmp_path):
    build = fake_build(tmp_path / "build", "no", given["work"] / "c.c",
                       "touch shell-ran; gcc -o prog main.o", compiler="gcc")
    (build / "shell-ran").unlink()
    done = notices_of(build)
    assert not (build / "shell-ran").exists(), "notices ran the link command by a shell"
    assert done.returncode == 1 and "its link command is not one plain command" in done.stderr, done.stderr


# The link commands that must be refused as they are no plain command, and why, and one that is.
COMMANDS = [
    ("and", "gcc -o prog main.o && rm -rf x", "not one plain command"),
    ("sequence", "gcc -o prog main.o ; rm x", "not one plain command"),
    ("sequence-unspaced", "gcc -o prog main.o;rm x", "not one plain command"),
    ("pipe", "gcc -o prog main.o | tee x", "not one plain command"),
    ("redirection", "gcc -o prog main.o >x", "not one plain command"),
    ("background", "gcc -o prog main.o & rm x", "not one plain command"),
    ("substitution", "gcc -o prog main.o $(rm x)", "not one plain command"),
    ("variable", "gcc -o prog main.o $LDFLAGS", "not one plain command"),
    ("backquotes", "gcc -o prog main.o `rm x`", "not one plain command"),
    ("open-quote", "gcc -o prog 'main.o", "does not read as one command"),
    ("output-glued", "gcc main.o -oprog", "no -o in its link command"),
    ("output-of-another", "gcc -o other main.o", "no -o in its link command"),
]


@pytest.mark.parametrize("command, says", [row[1:] for row in COMMANDS], ids=[row[0] for row in COMMANDS])
def test_plain_command_refuses(command, says):
    with pytest.raises(Stop) as stop:
        notices.plain_command("prog", command)
    assert str(stop.value).startswith("notices: prog: ") and says in str(stop.value)


def test_plain_command_reads_cmake_link_lines():
    arguments, output = notices.plain_command(
        "mean/array_mean", ": && /usr/bin/c++ -O3 'a b.o' -Wl,-z,now -o mean/array_mean  "
                           "mean/libmean.a && :")
    assert arguments == ["/usr/bin/c++", "-O3", "a b.o", "-Wl,-z,now", "-o", "mean/array_mean",
                         "mean/libmean.a"]
    assert output == 5


# A package's library: its source, or the package Built-Using names at the package's own version
# (a cross or MinGW package).
LIBRARIES = [
    ("own-source", ("musl", "1.2.3-1", "1.2.3-1", ""), ("musl", "1.2.3-1")),
    ("cross", ("gcc-12-cross", "13", "12.2.0-14cross1", "gcc-12 (= 12.2.0-14), binutils (= 2.40-2)"),
     ("gcc-12", "12.2.0-14")),
    ("mingw", ("gcc-mingw-w64", "25.2+b1", "12.2.0-14+deb12u1+25.2+b1",
               "gcc-12 (= 12.2.0-14+deb12u1)"), ("gcc-12", "12.2.0-14+deb12u1")),
    ("same-version", ("cross-src", "7", "2.40-2", "binutils (= 2.40-2)"), ("binutils", "2.40-2")),
    ("other-version", ("cross-src", "7", "2.41-1", "binutils (= 2.40-2)"), ("cross-src", "7")),
]


@pytest.mark.parametrize("given_fields, library", [row[1:] for row in LIBRARIES],
                         ids=[row[0] for row in LIBRARIES])
def test_library_of(given_fields, library):
    assert notices.library_of(*given_fields) == library


def test_a_table_row_not_of_six_fields(given, tmp_path):
    packaging = tmp_path / "packaging"
    shutil.copytree(ROOT / "packaging", packaging, ignore=shutil.ignore_patterns("tests", "__pycache__"))
    with open(packaging / "library-licences", "a") as file:
        file.write("glibc\t*\n")
    build = fake_build(tmp_path / "build", "no", given["work"] / "c.c", "gcc -o prog main.o")
    done = notices_of(build, packaging=packaging)
    assert done.returncode == 1
    assert done.stderr == "notices: packaging/library-licences: not six fields: glibc\t*\n", done.stderr


def test_a_source_package_not_fetched_stops_with_its_own_message(monkeypatch, tmp_path):
    monkeypatch.setenv("XDG_CACHE_HOME", str(tmp_path))
    with pytest.raises(Stop) as stop:
        terms.source_tree("musl", "0.0-0")
    assert str(stop.value).startswith("debian-source: musl 0.0-0 in ")
    assert str(stop.value).endswith("is not fetched: packaging/fetch fetches it, once, with the network")
