"""What a build's programs hold beyond the project's own code, taken from their link itself.

Each program of a build (a configured and built Ninja tree) is linked a second time, with the same
command and the linker's trace, and the result must be the built program byte for byte: so the
trace is that of the shipped link. Every file the linker took in from outside the build tree (an
object, or an archive a member came from) is mapped to the Debian package that ships it (for a
foreign architecture's, PACKAGE:ARCH; for one unpacked privately, as packaging/musl-build does,
the control fields in its folder's DEBIAN/) and that package's source package and version, and
each linked file's terms are found by terms, from the source file it was built from. NOTICES
gets, for each source package, the files it gave, and for each file its stanza of the copyright
file (its copyright lines and licence) and the full text of each licence they name, no more.

It stops on a linked file that maps to no package or a package with no copyright file, or whose
terms are not found, as nothing is linked in without its notice, and on any member of libstdc++.a
or libsupc++.a in a static Linux program, named: those programs pair libstdc++'s headers with
musl, which holds only while no compiled part of the C++ runtime, built for glibc, is linked in;
and on any file of glibc's in one."""
import os
import pathlib
import re
import shlex
import tempfile

from releasing import Stop, build_facts, jobs, linked, terms

PACKAGING = pathlib.Path(__file__).resolve().parents[1]
# An owner as dpkg -S names it, PACKAGE or PACKAGE:ARCH, and the file.
OWNED = re.compile(r"([^:]*(?::[^: ]*)?): (.*)")
HEAD = """\
What else these programs hold
=============================

The programs are the project's own code, linked with the libraries
below. This list is what the linker took in as it made these very
programs. The terms of each file it took follow: the copyright lines
and licence that Debian's copyright file gives the source file it was
built from, and the full text of each licence named.

"""


def fail(message):
    raise Stop(f"notices: {message}")


def output(arguments, what, **options):
    """A command's output; where it fails, a stop that names what it was for and says why."""
    done = jobs.capture(arguments, **options)
    if done.returncode:
        fail(f"{what}: {arguments[0]} failed: {done.stderr.strip()}")
    return done.stdout


def fact(build_dir, name):
    """One fact of the build, as packaging/build-facts gives it, and its stop."""
    return build_facts.fact(build_dir, name)


def programs(build_dir):
    """The programs the build links, sorted."""
    targets = output(["ninja", "-C", str(build_dir), "-t", "targets", "all"], build_dir)
    found = sorted(match.group(1) for match in
                   re.finditer(r"^([^:\n]*): CXX_EXECUTABLE_LINKER_", targets, re.M))
    if not found:
        fail(f"{build_dir}: no program to link")
    return found


def link_command(build_dir, program):
    """The program's link command, as ninja would run it (the last of the commands that make it),
    as plain_command gives it."""
    command = output(["ninja", "-C", str(build_dir), "-t", "commands", program], program)
    return plain_command(program, command.rstrip("\n").split("\n")[-1])


def plain_command(program, command):
    """(ARGUMENTS, INDEX): the link command as arguments, and the index of the program's name
    after its -o. CMake's link rule wraps it in ": && ... && :", which the shell it is meant for
    alone reads; inside, it must be one plain command, which is run without a shell."""
    command = command.removeprefix(": && ").removesuffix(" && :")
    lexer = shlex.shlex(command, posix=True, punctuation_chars=True)
    lexer.whitespace_split = True
    try:
        arguments = list(lexer)
    except ValueError as error:
        fail(f"{program}: its link command does not read as one command ({error}): {command}")
    # The shell would have expanded or split at these; a command that needs it is not the link.
    if any(argument and set(argument) <= set("();<>|&") for argument in arguments) \
            or re.search(r"[$`]", command):
        fail(f"{program}: its link command is not one plain command: {command}")
    outputs = [i for i in range(len(arguments) - 1)
               if arguments[i] == "-o" and arguments[i + 1] == program]
    if not outputs:
        fail(f"{program}: no -o in its link command: {command}")
    return arguments, outputs[0] + 1


def traced(build_dir, program, work, static):
    """The files from outside the tree that the program's link took in, as (FILE, MEMBER) pairs,
    MEMBER '' for an object, from the trace of a second link that must give the program's bytes."""
    arguments, output = link_command(build_dir, program)
    # The same file name, as a PE program names itself in its export table.
    link = work / "link"
    link.mkdir(exist_ok=True)
    relinked = link / os.path.basename(program)
    arguments[output] = str(relinked)
    try:
        trace = jobs.capture(arguments + ["-Wl,--trace,--trace"], cwd=build_dir)
    except OSError:
        trace = None
    if trace is None or trace.returncode:
        fail(f"{program}: the second link failed")
    if relinked.read_bytes() != (pathlib.Path(build_dir) / program).read_bytes():
        fail(f"{program}: the traced link gives other bytes than the built program")
    files, runtime = [], set()
    for line in trace.stdout.split("\n"):
        # A member of the C++ runtime, "(ARCHIVE)MEMBER", named by its archive's name.
        if re.match(r"\([^)]*/lib(?:std|sup)c\+\+\.a\)", line):
            runtime.add("(" + line.rpartition("/")[2])
        member = re.fullmatch(r"\((/[^)]*)\)(.*)", line)
        if member:
            files.append(member.groups())
        # A shared library is not in the program, which loads it at run time (a package's
        # Depends); an archive that gave no member is not in it either.
        elif line.startswith("/") and not line.endswith(".a") \
                and not re.search(r"\.so(\.[0-9]*)*$", line):
            files.append((line, ""))
    if static == "yes" and runtime:
        fail(f"{program} links the C++ runtime, which is built for glibc, not musl: "
             f"{' '.join(sorted(runtime))}")
    return files


def owners(files):
    """Each file's owner: a package as dpkg names it (PACKAGE:ARCH for a foreign architecture's),
    or the folder a package was unpacked into, with its DEBIAN/control."""
    listed = jobs.capture(["dpkg", "-S", *files]).stdout
    found = {}
    for line in listed.split("\n"):
        match = OWNED.fullmatch(line)
        if match and match.group(2) in files:
            found.setdefault(match.group(2), match.group(1))
    for file in files:
        folder = os.path.dirname(file)
        while file not in found and folder != "/":
            if os.path.isfile(os.path.join(folder, "DEBIAN", "control")):
                found[file] = folder
            folder = os.path.dirname(folder)
        if file not in found:
            fail(f"{file} is linked in, and no Debian package ships it: no notice for it")
    return found


def fields(owner):
    """(PACKAGE, SOURCE, SOURCE_VERSION, VERSION, ARCHITECTURE, BUILT_USING) of an owner."""
    if owner.startswith("/"):
        control = {}
        with open(os.path.join(owner, "DEBIAN", "control"), encoding="utf-8") as file:
            for line in file:
                name, _, value = line.rstrip("\n").partition(": ")
                control[name] = value.split(": ")[0]
        package, version = control.get("Package", ""), control.get("Version", "")
        source = control.get("Source", "").split(" ")[0] or package
        return (package, source, version, version, control.get("Architecture", ""),
                control.get("Built-Using", ""))
    shown = output(["dpkg-query", "-W", "-f=${Package} ${source:Package} ${source:Version} "
                    "${Version} ${Architecture}\n${Built-Using}\n", owner], owner).split("\n")
    return (*shown[0].split(" ", 4), shown[1])


def library_of(source, source_version, version, built_using):
    """The library's source package and version. A cross or MinGW package is built from another
    package's source, which Built-Using names at the package's own version: that is its source."""
    library = (source, source_version)
    for used in built_using.split(","):
        match = re.fullmatch(r" *([^ ]*) \(= (.*)\)", used)
        if match:
            name, used_version = match.groups()
            if version == used_version or version.startswith(used_version + "cross") \
                    or version.startswith(used_version + "+"):
                library = (name, used_version)
    return library


def rows_of(static, found, members):
    """The linked files, as rows of linked.Linked without source_file and licence, an owner after
    the other."""
    rows = []
    for owner in sorted(set(found.values())):
        package, source, source_version, version, arch, built_using = fields(owner)
        library, library_version = library_of(source, source_version, version, built_using)
        files = sorted(file for file, its in found.items() if its == owner)
        # A static program's C library is musl: a file of glibc's, built for glibc's own start
        # and its own internals, does not belong with it, however the link went through.
        if static == "yes" and library == "glibc":
            fail(f"a static program links glibc's {' '.join(files)}, from {owner}: its C library "
                 "is musl")
        copyright = f"/usr/share/doc/{package}/copyright"
        origin = "debian"
        if owner.startswith("/"):
            copyright = owner + copyright
            origin = "built"
        elif ":" in owner:
            package = owner
        # A trial of the notices' reading: ARRAY_TOOLS_NOTICES_COPYRIGHT=SOURCE=FILE reads FILE as
        # the copyright file of the library whose source package is SOURCE.
        trial = os.environ.get("ARRAY_TOOLS_NOTICES_COPYRIGHT", "")
        trial_library, given, trial_file = trial.partition("=")
        if given and trial_library == library:
            copyright = trial_file
        if not os.path.isfile(copyright):
            fail(f"{package}: no copyright file, so no notice for its files")
        for file in files:
            for member in members[file]:
                rows.append(linked.Linked(library, library_version, package, version, arch, origin,
                                          f"{file}({member})" if member else file, "", "",
                                          copyright))
    return rows


def wrapped(names):
    """names, filled into lines of at most 76 characters as fmt -w 76 fills them, indented."""
    filled = output(["fmt", "-w", "76"], "NOTICES", input="".join(name + "\n" for name in names))
    return "".join("    " + line + "\n" for line in filled.splitlines())


def head(rows):
    """The head of NOTICES: each library, the package it came from and the files linked in."""
    text = HEAD
    for group in sorted({"\t".join(row[:6]) for row in rows}):
        library, library_version, package, version, arch, origin = group.split("\t")
        built = ""
        if origin != "debian":
            package, built = f"{package}:{arch}", ", built here from Debian's source"
        its = [row for row in rows
               if (row.library, row.library_version) == (library, library_version)]
        licences = sorted({row.licence for row in its})
        under = licences[-1]
        if len(licences) > 1:
            under = ", ".join(licences[:-1]) + " and " + under
        text += (f"{library} {library_version}, from Debian's {package} {version}{built} "
                 f"(the files linked in are under {under}):\n")
        files = sorted({row.file.split("(")[0] for row in its})
        text += wrapped(sorted(os.path.basename(file) for file in files)) + "\n"
    return text


def make(build_dir, notices_path, list_path=None):
    """Writes NOTICES and the list of what is linked for the build's programs, and returns the
    libraries they come from, "NAME VERSION, NAME VERSION", for a README to name."""
    if list_path is not None:
        # A list of an earlier run does not outlive a stop.
        open(list_path, "w").close()
    static = fact(build_dir, "static")
    with tempfile.TemporaryDirectory() as work:
        work = pathlib.Path(work)
        pairs = set()
        for program in programs(build_dir):
            pairs.update(traced(build_dir, program, work, static))
    members = {}
    for file, member in pairs:
        members.setdefault(os.path.realpath(file, strict=True), set()).add(member)
    if not members:
        fail(f"{build_dir}: the link took in nothing from outside the tree")
    members = {file: sorted(its) for file, its in sorted(members.items())}
    rows = rows_of(static, owners(list(members)), members)
    text, listed = terms.find(rows)
    if list_path is not None:
        linked.write(list_path, listed)
    with open(notices_path, "w", encoding="utf-8") as file:
        file.write(head(listed) + text)
    return ", ".join(sorted({f"{row.library} {row.library_version}" for row in rows}))


def command(arguments):
    os.environ["LC_ALL"] = "C"
    if len(arguments) not in (2, 3):
        raise Stop("usage: packaging/notices BUILD_DIR NOTICES [LIST]")
    print(make(*arguments))
