"""The terms that a library's Debian copyright file gives the files a link took from it, read here on
its own: with python3-debian's parser where the file is machine-readable (the last Files stanza that
matches each file's source file, as the format says), else by a row of FREE_FORM below, whose words
the copyright file must say. Each stanza comes whole: every copyright line, the licence, and the full
text of each licence it names."""
import dataclasses
import pathlib
import re

from debian import copyright as dep5

import linkage

# Debian's short names that SPDX spells otherwise; any other is a LicenseRef of its own name.
SPDX = {"mit": "MIT", "expat": "MIT", "isc": "ISC", "zpl-2.1": "ZPL-2.1",
        "bsd-2-clause": "BSD-2-Clause", "bsd-3-clause": "BSD-3-Clause",
        "gpl-2+": "GPL-2.0-or-later", "gpl-3+": "GPL-3.0-or-later",
        "lgpl-2+": "LGPL-2.0-or-later", "lgpl-2.1+": "LGPL-2.1-or-later"}


@dataclasses.dataclass(frozen=True)
class FreeForm:
    """What a copyright file in free form gives every linked file of its library: LICENCE (SPDX),
    which the copyright file says in the words SAYS; the copyright lines, the paragraph that starts
    with COPYRIGHT; each licence's text, a file or the section that starts with a heading line."""
    licence: str
    says: tuple
    copyright: str
    texts: tuple  # (name, "/path" or "section:HEADING")


FREE_FORM = {
    "glibc": FreeForm("LGPL-2.1-or-later",
                      ("/usr/share/common-licenses/LGPL-2.1",
                       "version 2.1 of the License, or (at your option) any later version"),
                      "Copyright (C) 1991",
                      (("LGPL-2.1-or-later", "/usr/share/common-licenses/LGPL-2.1"),)),
    "gcc-": FreeForm("GPL-3.0-or-later WITH GCC-exception-3.1",
                     ("/usr/share/common-licenses/GPL-3", "version 3, or (at your option) any later",
                      "GCC RUNTIME LIBRARY EXCEPTION", "Version 3.1"),
                     "GCC is Copyright (C)",
                     (("GPL-3.0-or-later", "/usr/share/common-licenses/GPL-3"),
                      ("GCC-exception-3.1", "section:GCC RUNTIME LIBRARY EXCEPTION"))),
}


@dataclasses.dataclass(frozen=True)
class Stanza:
    """One Files block as NOTICES gives it: its files, copyright lines, licence, own text."""
    files: frozenset
    copyright: tuple
    licence: str
    text: str


def folded(text):
    return " ".join(text.split())


def spdx(synopsis):
    """A DEP-5 License synopsis ("A and B") as an SPDX expression."""
    parts = re.split(r"\s+(and|or)\s+", synopsis.strip())
    return " ".join(part.upper() if i % 2
                    else SPDX.get(part.lower()) or "LicenseRef-" + re.sub(r"[^A-Za-z0-9.-]", "-", part)
                    for i, part in enumerate(parts))


def names(synopsis):
    """The licences a synopsis or an SPDX expression names."""
    return {word for word in re.split(r"[\s()]+", synopsis)
            if word and word not in ("AND", "OR", "WITH", "and", "or")}


def paragraphs(text):
    return [block.strip("\n") for block in re.split(r"\n[ \t]*\n", text) if block.strip()]


def section(text, heading):
    """The lines of TEXT from the line HEADING to the next heading (an unindented line that ends in a
    colon), blank lines at its ends cut."""
    lines = text.splitlines()
    start = lines.index(heading)
    end = next((i for i in range(start + 1, len(lines)) if re.fullmatch(r"\S.*:", lines[i])),
               len(lines))
    return "\n".join(lines[start:end]).strip("\n")


def free_form(library):
    return next((row for prefix, row in FREE_FORM.items()
                 if library == prefix or prefix.endswith("-") and library.startswith(prefix)), None)


@dataclasses.dataclass
class Terms:
    """A library's terms in one build: its stanzas, and the full text of each licence they name and
    carry no text of; the licence of each linked file, as SPDX."""
    stanzas: set
    texts: dict
    licences: dict  # linked file: SPDX expression


def terms(entry, copyright=None):
    """The Terms of a linkage.Library's linked files, from its copyright file (or COPYRIGHT)."""
    path = pathlib.Path(copyright or entry.copyright)
    text = path.read_text(encoding="utf-8")
    row = free_form(entry.name)
    if not text.startswith("Format:"):
        assert row, f"{path}: not machine-readable, and no row of FREE_FORM for {entry.name}"
        for words in row.says:
            assert folded(words) in folded(text), \
                f"{path} no longer says \"{words}\", which gives {entry.name}'s files {row.licence}"
        held = [block for block in paragraphs(text) if block.lstrip().startswith(row.copyright)]
        assert held, f"{path}: no paragraph starts with \"{row.copyright}\""
        files = frozenset(linkage.split(file)[0].rsplit("/", 1)[1] + (
            f"({linkage.split(file)[1]})" if linkage.split(file)[1] else "") for file in entry.files)
        texts = {}
        for name, where in row.texts:
            texts[name] = (section(text, where.removeprefix("section:")) if where.startswith("section:")
                           else pathlib.Path(where).read_text(encoding="utf-8"))
        stanza = Stanza(files, tuple(line.strip() for line in held[0].splitlines()), row.licence, "")
        return Terms({stanza}, texts, {file: row.licence for file in entry.files})
    parsed = dep5.Copyright(text.splitlines(keepends=True))
    by_paragraph, licences = {}, {}
    for file in sorted(entry.files):
        found = set()
        for source in linkage.source_files(entry, file):
            paragraph = parsed.find_files_paragraph(source)
            assert paragraph is not None, f"{file} comes from {source}, which no stanza of {path} covers"
            by_paragraph.setdefault(id(paragraph), (paragraph, set()))[1].add(source)
            found.add(spdx(paragraph.license.synopsis))
        assert len(found) == 1, f"{file}: its possible source files are under {sorted(found)} in {path}"
        licences[file] = found.pop()
    stanzas, texts = set(), {}
    for paragraph, sources in by_paragraph.values():
        licence = paragraph.license
        stanzas.add(Stanza(frozenset(sources),
                           tuple(line.strip() for line in paragraph.copyright.splitlines()),
                           licence.synopsis, folded(licence.text or "")))
        if not licence.text:
            for name in names(licence.synopsis):
                standalone = [p.license.text for p in parsed.all_license_paragraphs()
                              if p.license.synopsis == name]
                assert standalone, f"{path}: no text of the licence {name}"
                texts[name] = standalone[0]
    return Terms(stanzas, texts, licences)
