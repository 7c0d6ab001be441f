"""The list of what a build's programs link in, a line a linked file: the one reader and writer of
it. packaging/notices writes it from the link itself; the release's toolchain and terms lines and
the bills of materials read it."""
from typing import NamedTuple

from releasing import Stop


class Linked(NamedTuple):
    """One file the linker took in from outside the build tree."""
    library: str          # the source package the file comes from, as NOTICES names it
    library_version: str
    package: str          # the Debian package (PACKAGE:ARCH for a foreign architecture's)
    version: str
    arch: str
    origin: str           # "debian" for one of Debian's archive, "built" for packaging/musl-build's
    file: str             # as the linker names it: FILE, or ARCHIVE(MEMBER)
    source_file: str      # the source file it was built from, "-" where a table row gives its terms
    licence: str          # an SPDX expression
    copyright: str        # the copyright file read


def write(path, rows):
    """Writes rows to path, a line a row, tab-separated. A field that holds a tab or a line break
    would read back as other fields: refused, before anything is written."""
    lines = []
    for row in rows:
        row = Linked(*row)
        for name, value in zip(Linked._fields, row):
            if "\t" in value or "\n" in value:
                raise Stop(f"linked: {row.file}: its {name} holds a tab or a line break: {value!r}")
        lines.append("\t".join(row) + "\n")
    with open(path, "w", encoding="utf-8") as file:
        file.writelines(lines)


def read(path):
    """The rows of the list at path."""
    rows = []
    with open(path, encoding="utf-8") as file:
        for number, line in enumerate(file, 1):
            fields = line.rstrip("\n").split("\t")
            if len(fields) != len(Linked._fields):
                raise Stop(f"linked: {path}, line {number}: {len(fields)} fields, not "
                           f"{len(Linked._fields)}: {line.rstrip()}")
            rows.append(Linked(*fields))
    return rows
