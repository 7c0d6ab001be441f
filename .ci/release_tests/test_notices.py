"""Each static archive's and zip's NOTICES against the link of its programs, done again here, and the
copyright files read on their own: it names exactly the libraries and files the link took, gives
each file the stanza its copyright file gives it whole (every copyright line, the licence, its own
text), carries the full text of each licence it names and no other, and stays within a size that
holds no text of what is not linked."""
import dataclasses
import io
import json
import os
import pathlib
import re
import shutil
import subprocess
import tarfile
import zipfile

import pytest
from conftest import ROOT
from debian import copyright as dep5
from debian import deb822

import copyrights
import linkage

TIMEOUT = 600
# The most NOTICES may hold, by the artifact's name's end.
LIMITS = {"linux-x86_64.tar.gz": 64 * 1024, ".zip": 96 * 1024}


def archives(dist):
    return sorted(path.name for path in dist.glob("*-linux-*.tar.gz")) \
        + sorted(path.name for path in dist.glob("*-windows-*.zip"))


def pytest_generate_tests(metafunc):
    if "artifact" in metafunc.fixturenames:
        dist = pathlib.Path(metafunc.config.getoption("--dist"))
        metafunc.parametrize("artifact", archives(dist))


def build_of(artifact):
    """The build an archive's programs come from: linux-P-static for a static archive, windows-P."""
    platform = re.fullmatch(r"array-tools-[^-]+-(.*)\.(tar\.gz|zip)", artifact).group(1)
    return platform + "-static" if artifact.endswith(".tar.gz") else platform


def notices_of(path):
    """NOTICES as a user unpacks it from the archive at PATH."""
    if path.name.endswith(".zip"):
        with zipfile.ZipFile(path) as archive:
            name = next(n for n in archive.namelist() if n.endswith("/NOTICES.txt"))
            return archive.read(name).decode().replace("\r\n", "\n")
    with tarfile.open(path) as archive:
        member = next(m for m in archive.getmembers() if m.name.endswith("/NOTICES"))
        return archive.extractfile(member).read().decode()


def parse(text):
    """NOTICES as {library: (head line, its files' names, [Stanza], {licence: its text})}, and the
    headings that are neither a library's terms nor a licence's text."""
    head, _, rest = text.partition("\n=== ")
    libraries, strange = {}, []
    for line, files in re.findall(r"^(\S+ \S+, from Debian's .*:)\n((?:    .*\n)+)", head, re.M):
        libraries[line.split()[0]] = [line, sorted(files.split()), [], {}]
    parts = re.split(r"^=== (.*)$", "=== " + rest, flags=re.M)
    for heading, body in zip(parts[1::2], parts[2::2]):
        terms = re.fullmatch(r"(\S+) \S+: the terms of the files linked in, from .*", heading)
        licence = re.fullmatch(r"(\S+): the licence (\S+), in full", heading)
        if terms and terms.group(1) in libraries:
            for block in deb822.Deb822.iter_paragraphs(io.StringIO(body)):
                given = dep5.License.from_str(block.get("License", ""))
                libraries[terms.group(1)][2].append(copyrights.Stanza(
                    frozenset(block.get("Files", "").split()),
                    tuple(line.strip() for line in block.get("Copyright", "").splitlines()),
                    given.synopsis, copyrights.folded(given.text or "")))
        elif licence and licence.group(1) in libraries:
            libraries[licence.group(1)][3][licence.group(2)] = body.strip("\n")
        else:
            strange.append(heading)
    return libraries, strange


def described(stanza):
    files = sorted(stanza.files)
    more = f" and {len(files) - 1} more" if len(files) > 1 else ""
    return f"{files[0]}{more}: Copyright: {' / '.join(stanza.copyright)}; License: {stanza.licence}"


def faults(artifact, text, libraries):
    """What is wrong in TEXT, the NOTICES of ARTIFACT, whose programs link LIBRARIES (linkage's)."""
    given, strange = parse(text)
    found = [f"{artifact}: NOTICES has a section that is neither a library's terms nor a licence: {heading}"
             for heading in strange]
    if sorted(given) != sorted(libraries):
        found.append(f"{artifact}: NOTICES gives the terms of {sorted(given)}, and its programs link "
                     f"{sorted(libraries)}")
    for name, entry in libraries.items():
        if name not in given:
            continue
        line, files, stanzas, texts = given[name]
        terms = copyrights.terms(entry)
        expected = sorted({linkage.split(file)[0].rsplit("/", 1)[1] for file in entry.files})
        if not re.match(rf"{re.escape(name)} {re.escape(entry.version)}, from Debian's "
                        rf"{re.escape(entry.package)}(:\S+)? {re.escape(entry.package_version)}[ ,]", line):
            found.append(f"{artifact}: NOTICES says \"{line}\" of {name} {entry.version}, which the "
                         f"link took from {entry.package} {entry.package_version}")
        if files != expected:
            found.append(f"{artifact}: NOTICES names {files} of {name}, and the link took {expected}")
        licences = sorted(set(terms.licences.values()))
        licences = " and ".join(filter(None, [", ".join(licences[:-1]), licences[-1]]))
        if not line.endswith(f"(the files linked in are under {licences}):"):
            found.append(f"{artifact}: NOTICES says \"{line}\", and {name}'s linked files are under {licences}")
        for stanza in sorted(terms.stanzas - set(stanzas), key=str):
            found.append(f"{artifact}: NOTICES lacks, or cuts, the stanza of {entry.copyright} for "
                         f"{described(stanza)}")
        for stanza in sorted(set(stanzas) - terms.stanzas, key=str):
            found.append(f"{artifact}: NOTICES gives {name} a stanza that {entry.copyright} does not give "
                         f"its linked files: {described(stanza)}")
        if sorted(texts) != sorted(terms.texts):
            found.append(f"{artifact}: NOTICES has the texts of {sorted(texts)} for {name}, and its "
                         f"stanzas need {sorted(terms.texts)}")
        for licence in sorted(set(texts) & set(terms.texts)):
            if copyrights.folded(texts[licence]) != copyrights.folded(terms.texts[licence]):
                found.append(f"{artifact}: NOTICES' text of {licence} for {name} is not the one of "
                             f"{entry.copyright}, whole")
    return found


@pytest.fixture(scope="session")
def linked(release_work):
    return linkage.linked(release_work)


def test_notices_names_the_linked_files_and_their_terms(dist, linked, artifact):
    found = faults(artifact, notices_of(dist / artifact), linked[build_of(artifact)])
    assert not found, "\n".join(found)


# Faults planted in the x86-64 static archive's NOTICES, which the check must see: (what, the text
# changed, into what, what the check must say).
PLANTED = [
    ("a copyright line cut", "\n           2005-2020 Many other contributors\n", "\n",
     "lacks, or cuts, the stanza"),
    ("an exception's last line cut", "copyleft\nrequirements of the license of GCC.\n", "copyleft\n",
     "text of GCC-exception-3.1 for gcc-12 is not the one"),
    ("a licence's text left out", "=== musl: the licence MIT, in full", "=== musl: the licence MIT",
     "neither a library's terms nor a licence"),
    ("a file's licence changed", "License: MIT\n\n=== musl", "License: ISC\n\n=== musl",
     "a stanza that /usr/share/doc/musl-dev/copyright does not give"),
    ("a linked file left out", "    crti.o crtn.o libc.a rcrt1.o", "    crti.o crtn.o libc.a",
     "and the link took ['crti.o', 'crtn.o', 'libc.a', 'rcrt1.o']"),
    ("a library left out", "=== gcc-12 12.2.0-14+deb12u1: the terms", "=== gcc-12 12.2.0-14+deb12u1: terms",
     "neither a library's terms"),
    ("a package's version changed", "from Debian's musl-dev:amd64 1.2.3-1 (",
     "from Debian's musl-dev:amd64 1.2.3-2 (", "which the link took from musl-dev 1.2.3-1"),
    ("a licence the head line leaves out", "are under LicenseRef-public-domain and MIT):",
     "are under MIT):", "linked files are under LicenseRef-public-domain and MIT"),
]


@pytest.mark.parametrize("old, new, says", [row[1:] for row in PLANTED], ids=[row[0] for row in PLANTED])
def test_planted_faults_are_seen(dist, linked, old, new, says):
    artifact = next(name for name in archives(dist) if name.endswith("-linux-x86_64.tar.gz"))
    text = notices_of(dist / artifact)
    assert text.count(old) == 1, f"{artifact}: its NOTICES has not once the text the trial changes: {old!r}"
    found = faults(artifact, text.replace(old, new), linked[build_of(artifact)])
    assert any(says in fault for fault in found), f"{artifact}: a planted fault, not said: {found}"


def test_notices_holds_nothing_more(dist, artifact):
    size = len(notices_of(dist / artifact).encode())
    for ending, limit in LIMITS.items():
        assert not artifact.endswith(ending) or size <= limit, \
            f"{artifact}: NOTICES is {size} bytes, more than {limit}"


def test_licences_follow_the_files(dist, release_work, linked, source_tree, tmp_path):
    """packaging/notices and packaging/sbom, made to read a copy of musl's copyright file whose stanza
    for its ARM memcpy.S names ISC, give ISC to the platforms that link it, and the terms of a
    platform that does not stay as the release has them."""
    musl = "/usr/share/doc/musl-dev/copyright"
    moved_file = "src/string/arm/memcpy.S"
    moved = next((build for build, libraries in sorted(linked.items()) if "musl" in libraries
                  and any(moved_file in linkage.source_files(libraries["musl"], file)
                          for file in libraries["musl"].files)), None)
    assert moved, f"no static build links musl's {moved_file}, which the trial moves"
    native = next(line.split()[0] + "-static" for line in subprocess.run(
        [str(ROOT / "packaging/platform-columns"), "platform", "run"], check=True, capture_output=True,
        text=True, timeout=TIMEOUT).stdout.splitlines() if line.split()[1:] == ["native"]
        and line.startswith("linux-"))
    text = pathlib.Path(musl).read_text()
    stanza = re.search(rf"^Files: {re.escape(moved_file)}\n(?:\S.*\n)*?License: (.*)$", text, re.M)
    assert stanza, f"{musl}: no stanza of {moved_file} whose licence the trial changes"
    trial = tmp_path / "copyright"
    trial.write_text(text[:stanza.start(1)] + "ISC" + text[stanza.end(1):])
    version = dist.name
    sbom = json.loads((dist / f"array-tools-{version}-{native.removesuffix('-static')}.tar.gz.cdx.json").read_text())
    maintainer = f"{sbom['metadata']['authors'][0]['name']} <{sbom['metadata']['authors'][0]['email']}>"
    # The release's time, as its own source's changelog gives it.
    epoch = subprocess.run(["dpkg-parsechangelog", "-l", str(source_tree / "packaging/changelog"), "-STimestamp"],
                           check=True, capture_output=True, text=True, timeout=TIMEOUT).stdout.strip()
    environment = dict(os.environ, SOURCE_DATE_EPOCH=epoch, ARRAY_TOOLS_NOTICES_COPYRIGHT=f"musl={trial}")
    made = {}
    for build in (moved, native):
        artifact = f"array-tools-{version}-{build.removesuffix('-static')}.tar.gz"
        folder = tmp_path / build
        folder.mkdir()
        shutil.copy(dist / artifact, folder)
        for command in ([ROOT / "packaging/notices", release_work / build, folder / "notices",
                         folder / "list"],
                        [ROOT / "packaging/sbom", folder / artifact, dist / f"array-tools-{version}.tar.gz",
                         version, maintainer, folder / "list"]):
            said = subprocess.run([str(word) for word in command], capture_output=True, text=True,
                                  env=environment, timeout=TIMEOUT)
            assert said.returncode == 0, f"{build}: {command[0].name} of the trial failed: {said.stderr}"
        made[build] = (artifact, (folder / "notices").read_text(), folder / f"{artifact}.cdx.json")
    artifact, notices, sbom_path = made[moved]
    libraries = dict(linked[moved], musl=dataclasses.replace(linked[moved]["musl"], copyright=trial))
    found = faults(artifact, notices, libraries)
    assert not found and "\nLicense: ISC\n" in notices, \
        f"{artifact}: with {moved_file} under ISC in musl's copyright file, its NOTICES does not say so: {found}"
    expression = " AND ".join(sorted(set(copyrights.terms(libraries["musl"]).licences.values())))
    assert "ISC" in expression.split()
    musl_dev = [c for c in json.loads(sbom_path.read_text())["components"] if c["name"] == "musl-dev"]
    assert [c["licenses"][0]["expression"] for c in musl_dev] == [expression], \
        f"{artifact}: with {moved_file} under ISC in musl's copyright file, its SBOM gives musl-dev {musl_dev}, not {expression}"
    artifact, notices, sbom_path = made[native]
    assert notices == (release_work / native / "notices").read_text() and sbom_path.read_bytes() == (dist / f"{artifact}.cdx.json").read_bytes(), \
        f"{artifact}: its NOTICES or SBOM changed with the licence of {moved}'s {moved_file}"

