"""The terms of each file a link took in, for notices: its source file, its licence and the text of
NOTICES that gives them.

Each linked file's terms are those of the source file it was built from:
- where the package's copyright file is machine-readable (DEP-5), its last Files stanza that
  matches that source file, as the format says. The source file is the one its debug information
  names (MinGW-w64's); for musl, whose members carry bare names and no debug information, the one
  musl's own build rules make that member from for the architecture (its src/*/ARCH/ overrides of
  src/*/*.c), in Debian's source package of that version (packaging/debian-source); for a
  MinGW-w64 import library's member, which dlltool makes from the DLL's module definition file,
  that file;
- otherwise the row of packaging/library-licences for the library and file, whose words the
  copyright file must still say.
A linked file whose terms cannot be found so stops the release, named."""
import fnmatch
import os
import pathlib
import re
import tempfile
import textwrap

from releasing import Stop, debian_source, jobs
from releasing.linked import Linked

PACKAGING = pathlib.Path(__file__).resolve().parents[1]
# Debian's licence names (the copyright format's short names) where SPDX's differ.
SPDX = {"mit": "MIT", "expat": "MIT", "isc": "ISC", "zpl-2.1": "ZPL-2.1",
        "bsd-2-clause": "BSD-2-Clause", "bsd-3-clause": "BSD-3-Clause",
        "gpl-2+": "GPL-2.0-or-later", "gpl-3+": "GPL-3.0-or-later",
        "lgpl-2+": "LGPL-2.0-or-later", "lgpl-2.1+": "LGPL-2.1-or-later"}


def fail(message):
    raise Stop(f"notices: {message}")


def spdx(name):
    """An SPDX expression for a DEP-5 License synopsis: "A and B", "A or B"."""
    parts = re.split(r"\s+(and|or)\s+", name.strip())
    out = []
    for i, part in enumerate(parts):
        if i % 2:
            out.append(part.upper())
        else:
            out.append(SPDX.get(part.lower()) or "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", part))
    return " ".join(out)


def licence_names(name):
    return [part for i, part in enumerate(re.split(r"\s+(and|or)\s+", name.strip())) if i % 2 == 0]


def paragraphs(path):
    """The copyright file's paragraphs: dicts of field name to (first line, continuation lines)."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    result = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields, name = {}, None
        for line in block.split("\n"):
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and name:
                fields[name][1].append(line)
            else:
                name, _, value = line.partition(":")
                name = name.strip().lower()
                fields[name] = (value.strip(), [])
        result.append(fields)
    return result


def dep5_pattern(pattern):
    """A Files pattern as a regular expression: "*" any text, "/" too; "?" one character."""
    out, i = "", 0
    while i < len(pattern):
        c = pattern[i]
        if c == "\\" and i + 1 < len(pattern):
            out += re.escape(pattern[i + 1])
            i += 1
        elif c == "*":
            out += ".*"
        elif c == "?":
            out += "."
        else:
            out += re.escape(c)
        i += 1
    return re.compile(out + r"\Z")


class Dep5:
    def __init__(self, path):
        self.path = path
        parsed = paragraphs(path)
        self.stanzas, self.texts = [], {}
        for fields in parsed[1:]:
            if "files" in fields:
                patterns = (fields["files"][0] + " " + " ".join(fields["files"][1])).split()
                self.stanzas.append({"patterns": [dep5_pattern(p) for p in patterns],
                                     "copyright": fields.get("copyright", ("", [])),
                                     "license": fields["license"]})
            elif "license" in fields:
                self.texts.setdefault(fields["license"][0], fields["license"][1])

    @staticmethod
    def readable(path):
        with open(path, encoding="utf-8") as file:
            return re.match(r"Format:\s*\S*copyright-format/1\.0", file.readline()) is not None

    def stanza(self, source):
        found = None
        for stanza in self.stanzas:
            if any(pattern.match(source) for pattern in stanza["patterns"]):
                found = stanza
        return found


def split(linked):
    match = re.fullmatch(r"(.*)\(([^()/]*)\)", linked)
    return (match.group(1), match.group(2)) if match else (linked, None)


def member_bytes(archive, member, work):
    path = os.path.join(work, "member.o")
    with open(path, "wb") as file:
        file.write(jobs.capture(["ar", "p", archive, member], text=False, check=True).stdout)
    return path


def debug_name(path):
    """The first compilation unit's source file in an object's debug information."""
    info = jobs.capture(["objdump", "--dwarf=info", path]).stdout
    match = re.search(r"DW_AT_name\s*:\s*(?:\([^)]*\):\s*)?(\S+)", info)
    return re.sub(r"^\./", "", match.group(1)) if match else None


def sections(path, linked):
    """The sections of path, the object of linked; a failing objdump stops, naming linked."""
    done = jobs.capture(["objdump", "-h", path])
    if done.returncode:
        raise Stop(f"notices: objdump cannot read the sections of {linked}: "
                   f"{done.stderr.strip() or f'status {done.returncode}'}")
    return set(re.findall(r"^\s*\d+\s+(\S+)", done.stdout, re.M))


def source_tree(library, version):
    return str(debian_source.folder(library, version))


class Musl:
    """musl's build rules (its Makefile's SRC_DIRS, BASE_GLOBS and ARCH_GLOBS): each object is a
    src/*/*.c or crt/*.c, unless src/*/ARCH/ or crt/ARCH/ has a .c, .s or .S of that name."""

    def __init__(self, tree):
        self.tree = tree
        with open(os.path.join(tree, "configure"), encoding="utf-8") as file:
            self.arches = [(patterns.split("|"), arch) for patterns, arch in
                           re.findall(r"^(\S+)\) ARCH=(\w+) ;;$", file.read(), re.M)]
        with open(os.path.join(tree, "Makefile"), encoding="utf-8") as file:
            self.malloc = re.search(r"^MALLOC_DIR = (\S+)$", file.read(), re.M).group(1)
        self.objects = {}

    def arch(self, triplet):
        for patterns, arch in self.arches:
            if any(fnmatch.fnmatchcase(triplet, pattern) for pattern in patterns):
                return arch
        fail(f"musl's configure names no architecture for {triplet}")

    def built(self, arch):
        if arch not in self.objects:
            dirs = sorted(d for d in os.listdir(os.path.join(self.tree, "src"))
                          if os.path.isdir(os.path.join(self.tree, "src", d)))
            dirs = ["src/" + d for d in dirs] + ["src/malloc/" + self.malloc, "crt"]
            objects = {}
            for d in dirs:
                for name in sorted(os.listdir(os.path.join(self.tree, d))):
                    if name.endswith(".c"):
                        objects.setdefault((d, name[:-2]), f"{d}/{name}")
            for d in dirs:
                own = os.path.join(self.tree, d, arch)
                for name in sorted(os.listdir(own)) if os.path.isdir(own) else []:
                    stem, ext = os.path.splitext(name)
                    if ext in (".c", ".s", ".S"):
                        objects[(d, stem)] = f"{d}/{arch}/{name}"
            self.objects[arch] = objects
        return self.objects[arch]

    def sources(self, linked):
        path, member = split(linked)
        triplet = os.path.basename(os.path.dirname(path))
        objects = self.built(self.arch(triplet))
        if member:
            stem, kinds = re.sub(r"\.lo$", "", member), lambda d: d.startswith("src/")
        else:
            stem, kinds = re.sub(r"\.o$", "", os.path.basename(path)), lambda d: d == "crt"
        # The crt files and the member names musl gives them: crt1.o from crt/crt1.c.
        return sorted(source for (d, s), source in objects.items() if s == stem and kinds(d))


class Mingw:
    """MinGW-w64's objects name their source in their debug information; an import library's
    members, which dlltool makes from the DLL's module definition file, have none: that file is
    the target's own (lib32/, lib64/) or else the one of lib-common/."""

    def __init__(self, library, version):
        self.library, self.version, self.tree = library, version, None

    def sources(self, linked, work):
        path, member = split(linked)
        object_path = member_bytes(path, member, work) if member else path
        name = debug_name(object_path)
        if name:
            return [name]
        if member and all(s in (".text", ".data", ".bss") or s.startswith(".idata$")
                          for s in sections(object_path, linked)):
            self.tree = self.tree or source_tree(self.library, self.version)
            dll = re.sub(r"^lib|\.a$", "", os.path.basename(path))
            bits = "lib64" if os.path.basename(os.path.dirname(os.path.dirname(path))).startswith("x86_64") else "lib32"
            for candidate in (f"mingw-w64-crt/{bits}/{dll}.def", f"mingw-w64-crt/lib-common/{dll}.def.in",
                              f"mingw-w64-crt/lib-common/{dll}.def"):
                if os.path.exists(os.path.join(self.tree, candidate)):
                    return [candidate]
        return []


def table():
    """packaging/library-licences' rows, six fields each."""
    rows = []
    with open(PACKAGING / "library-licences", encoding="utf-8") as file:
        for line in file:
            if line.strip() and not line.startswith("#"):
                fields = line.rstrip("\n").split("\t")
                if len(fields) != 6:
                    fail(f"packaging/library-licences: not six fields: {line.strip()}")
                rows.append(fields)
    return rows


def folded(text):
    return " ".join(text.split())


def excerpt(copyright_text, bounds, what):
    """The lines of the copyright file from the one that starts with FIRST to the one that ends
    with LAST (bounds "FIRST|LAST")."""
    first, last = bounds.split("|")
    lines = copyright_text.split("\n")
    for i, line in enumerate(lines):
        if line.strip().startswith(first):
            for j in range(i, len(lines)):
                if lines[j].rstrip().endswith(last):
                    return "\n".join(lines[i:j + 1])
    fail(f"its copyright file has no longer the {what} that packaging/library-licences cites: {bounds}")


def find(rows):
    """(text, listed): for rows, rows of linked.Linked without their source_file and licence, the
    text of NOTICES after its head (each library's linked files' stanzas, their own files,
    copyright lines and licence, and the full text of each licence they name, and nothing else of
    the copyright file), and rows with source_file and licence, a row a source file."""
    libraries = {}
    for row in rows:
        key = row[:6] + (row.copyright,)
        libraries.setdefault(key, []).append(row.file)
    finders, out, listing, rows_of_table = {}, [], [], table()
    with tempfile.TemporaryDirectory() as work:
        for key, files in libraries.items():
            library, library_version, package, version, _, _, copyright_path = key
            with open(copyright_path, encoding="utf-8") as file:
                copyright_text = file.read()
            blocks, texts = [], []  # blocks: [files, copyright, licence, inline text]
            if Dep5.readable(copyright_path):
                dep5 = Dep5(copyright_path)
                applied = {}
                for linked in sorted(files):
                    if library == "musl":
                        finder = finders.setdefault(("musl", library_version),
                                                    Musl(source_tree(library, library_version)))
                        sources = finder.sources(linked)
                    else:
                        finder = finders.setdefault((library, library_version),
                                                    Mingw(library, library_version))
                        sources = finder.sources(linked, work)
                    if not sources:
                        fail(f"{linked} is linked in, and no source file of {library} "
                             f"{library_version} is found for it: no terms for it")
                    stanzas = [dep5.stanza(source) for source in sources]
                    if None in stanzas:
                        fail(f"{linked} is linked in, from {sources[stanzas.index(None)]}, which no "
                             f"Files stanza of {copyright_path} covers")
                    terms = {stanza["license"][0] for stanza in stanzas}
                    if len(terms) != 1:
                        fail(f"{linked} is linked in, and may come from any of {' '.join(sources)},"
                             f" whose licences differ ({', '.join(sorted(terms))})")
                    for source, stanza in zip(sources, stanzas):
                        applied.setdefault(id(stanza), (stanza, []))[1].append(source)
                        listing.append(key[:6] + (linked, source, spdx(stanza["license"][0]),
                                                  copyright_path))
                for stanza, sources in sorted(applied.values(),
                                              key=lambda s: dep5.stanzas.index(s[0])):
                    licence, inline = stanza["license"]
                    blocks.append((sorted(set(sources)), stanza["copyright"], licence, inline,
                                   None))
                    for name in [] if inline else licence_names(licence):
                        if name not in dep5.texts:
                            fail(f"{copyright_path}: the licence {name} of {' '.join(sources)} "
                                 "has no text there")
                        if name not in [t[0] for t in texts]:
                            # Unescaped: a line of " ." is an empty line.
                            texts.append((name, "\n".join("" if line.strip() == "." else line[1:]
                                                          for line in dep5.texts[name])))
            else:
                matched = {}
                for linked in sorted(files):
                    row = next((r for r in rows_of_table if fnmatch.fnmatchcase(library, r[0])
                                and any(fnmatch.fnmatchcase(os.path.basename(linked), pattern)
                                        for pattern in r[1].split(","))), None)
                    if row is None:
                        fail(f"{linked} is linked in from {library}, whose copyright file is not "
                             "machine-readable, and no row of packaging/library-licences gives "
                             "its terms: add its row")
                    if folded(row[3]) not in folded(copyright_text):
                        fail(f"{copyright_path} no longer says what packaging/library-licences "
                             f"cites for {library}: {row[3]}")
                    matched.setdefault(tuple(row), []).append(os.path.basename(linked))
                    listing.append(key[:6] + (linked, "-", row[2], copyright_path))
                for row, names in matched.items():
                    copyright_lines = excerpt(copyright_text, row[4], "copyright lines").split("\n")
                    blocks.append((sorted(set(names)),
                                   (copyright_lines[0], [" " * 11 + line.strip()
                                                         for line in copyright_lines[1:]]),
                                   row[2], [],
                                   f"its copyright file says: {folded(row[3])}"))
                    for text in row[5].split(" ; "):
                        name, _, where = text.partition("=")
                        if name in [t[0] for t in texts]:
                            continue
                        if where.startswith("/"):
                            with open(where, encoding="utf-8") as file:
                                texts.append((name, file.read().rstrip("\n")))
                        else:
                            texts.append((name, excerpt(copyright_text, where, f"text of {name}")))
            out.append(f"\n=== {library} {library_version}: the terms of the files linked in, from"
                       f" the copyright file of Debian's {package} {version}\n")
            for sources, (copyright_first, copyright_more), licence, inline, comment in blocks:
                out.append("Files: " + "\n       ".join(sources))
                out.append("Copyright: " + "\n".join([copyright_first] + copyright_more).strip())
                out.append(f"License: {licence}")
                out.extend(inline)
                if comment:
                    out.append(textwrap.fill(comment, 76, initial_indent="Comment: ",
                                             subsequent_indent=" "))
                out.append("")
            for name, text in texts:
                out.append(f"=== {library}: the licence {name}, in full\n")
                out.append(text.rstrip("\n"))
                out.append("")
    return "\n".join(out) + "\n", [Linked(*row) for row in listing]
