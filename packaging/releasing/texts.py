"""The static archives' and zips' README and NOTICES, from the templates in packaging/archive/: what
the programs hold besides the project's code, the packages that built them and the line that builds
them again."""
import os
import re
import shutil

from releasing import Stop, build_facts, jobs

# The texts' own bytes, whatever the locale the tool was started in.
UTF8 = {"encoding": "utf-8", "errors": "surrogateescape"}


def fill(source_dir, template, fields):
    """packaging/archive/TEMPLATE of source_dir, each @NAME@ of fields (NAME: VALUE, in order)
    replaced, with its last line's newline. A placeholder left without a value stops it, named."""
    text = (source_dir / "packaging" / "archive" / template).read_text(**UTF8).rstrip("\n")
    for name, value in fields.items():
        text = text.replace(f"@{name}@", value)
    if re.search(r"@[A-Z_].*@", text, re.S):
        missing = " ".join(sorted(set(re.findall(r"@[A-Z_]*@", text))))
        raise Stop(f"release: packaging/archive/{template}: no value for {missing}")
    return text + "\n"


def _package_of(path):
    """The Debian package that holds path, as dpkg names it (PACKAGE or PACKAGE:ARCH)."""
    found = jobs.capture(["dpkg", "-S", path]).stdout
    owner = re.match(r"([^:]*(:[^: ]*)?): ", found.split("\n", 1)[0])
    return [owner.group(1)] if owner else []


def toolchain(build, linked_rows):
    """The Debian packages that made the build's programs, "    PACKAGE VERSION" lines: the
    compiler, the linker, the C++ headers, and those the link took in (linked_rows, the build's
    linked list), which NOTICES names the files of."""
    compiler = build_facts.fact(build, "cxx-compiler")
    linker = jobs.capture([compiler, "-print-prog-name=ld"], check=True).stdout.rstrip("\n")
    # libstdc++'s package holds the C++ headers the programs are compiled with.
    runtime = jobs.capture([compiler, "-print-file-name=libstdc++.a"], check=True).stdout.rstrip("\n")
    packages = set()
    for file in (compiler, linker, runtime):
        packages.update(_package_of(os.path.realpath(shutil.which(file) or file, strict=True)))
    lines = [f"    {package} " + jobs.capture(["dpkg-query", "-W", "-f=${Version}", package],
                                              check=True).stdout
             for package in sorted(packages)]
    lines += sorted({f"    {row.package}:{row.arch} {row.version}, built by packaging/musl-build"
                     if row.origin == "built" else f"    {row.package} {row.version}"
                     for row in linked_rows})
    return "\n".join(lines)


def terms(linked_rows):
    """"    LIBRARY VERSION: LICENCE, LICENCE" lines: the licences of the files that the link took
    from each library."""
    lines = []
    for pair in sorted({f"{row.library} {row.library_version}\t{row.licence}" for row in linked_rows}):
        library, licence = pair.split("\t")
        if lines and lines[-1][0] == library:
            lines[-1][1].append(licence)
        else:
            lines.append((library, [licence]))
    return "\n".join(f"    {library}: {', '.join(licences)}" for library, licences in lines)


def archive_texts(source_dir, build, folder, kind, note, fields):
    """folder's README and NOTICES from the KIND templates, with the notices of what the build's
    programs link, the build's own line for whoever relinks, and the note NOTE on the processor
    ("-": none). fields: the rest of the templates' values."""
    options = "-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF"
    toolchain_file = build_facts.fact(build, "toolchain")
    platform = build_facts.fact(build, "platform")
    # A relative toolchain file is found in the source folder.
    if toolchain_file:
        options += (f" --toolchain {toolchain_file.removeprefix(f'{source_dir}/')}"
                    f" -DARRAY_TOOLS_PLATFORM={platform}")
    fields = dict(fields, BUILD_OPTIONS=options,
                  PLATFORM_NOTE="" if note == "-"
                  else "\n" + fill(source_dir, f"note-{note}.in", {}).rstrip("\n") + "\n")
    (folder / "README").write_text(fill(source_dir, f"README-{kind}.in", fields), **UTF8)
    (folder / "NOTICES").write_bytes((fill(source_dir, f"NOTICES-{kind}.in", fields) + "\n")
                                     .encode(**UTF8) + (build / "notices").read_bytes())
