"""Each artifact's bill of materials: in SHA256SUMS, valid CycloneDX 1.5 by CycloneDX's own schema
(.ci/sbom/validate, which must refuse the faults planted here), and saying what the artifact is,
which no schema sees: its SHA-256, the packages the link of its programs took files from (linked
here again) or, for a Debian package, its Depends and its start files' packages, and each package's
licence, that of the files taken from it by its copyright file read on its own."""
import hashlib
import json
import pathlib
import re
import subprocess

import pytest
from conftest import ROOT

import copyrights
import linkage

TIMEOUT = 600
VALIDATE = ROOT / ".ci/sbom/validate"


def artifacts(dist):
    return sorted(path.name for path in dist.glob("*.deb")) \
        + sorted(path.name for path in dist.glob("*-linux-*.tar.gz")) \
        + sorted(path.name for path in dist.glob("*-windows-*.zip"))


def pytest_generate_tests(metafunc):
    if "artifact" in metafunc.fixturenames:
        metafunc.parametrize("artifact", artifacts(pathlib.Path(metafunc.config.getoption("--dist"))))


def run(command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=TIMEOUT, **options)


def validate(*files):
    """.ci/sbom/validate's stderr on FILES, as {file: what it says of it}, and its status."""
    said = run([str(VALIDATE)] + [str(file) for file in files])
    refused, current = {}, None
    for line in said.stderr.splitlines():
        head = next((str(file) for file in files if line.startswith(f"{file}: ")), None)
        if head:
            current = head
            refused[current] = line
        elif line.startswith(" ") and current:
            refused[current] += "\n" + line
        else:
            current = None
    return refused, said


@pytest.fixture(scope="session")
def linked(release_work):
    return linkage.linked(release_work)


@pytest.fixture(scope="session")
def debian_platforms():
    """{Debian architecture: platform}, from the table of platforms."""
    said = run([str(ROOT / "packaging/platform-columns"), "platform", "debian"], check=True)
    return {arch: platform for platform, arch in (line.split() for line in said.stdout.splitlines())
            if platform.startswith("linux-")}


def expected(dist, artifact, linked, debian_platforms):
    """What ARTIFACT's bill of materials must name: {(package, version or "-"): licence or None}."""
    path = dist / artifact
    wanted = {}
    if artifact.endswith(".deb"):
        fields = {name: run(["dpkg-deb", "-f", str(path), name], check=True).stdout.strip()
                  for name in ("Depends", "Architecture")}
        for depends in filter(None, fields["Depends"].split(",")):
            wanted[(re.match(r"\s*([^\s:(]+)", depends).group(1), "-")] = None
        build = debian_platforms[fields["Architecture"]]
    else:
        platform = re.fullmatch(r"array-tools-[^-]+-(.*)\.(tar\.gz|zip)", artifact).group(1)
        build = platform + "-static" if artifact.endswith(".tar.gz") else platform
    for entry in linked[build].values():
        licences = set(copyrights.terms(entry).licences.values())
        wanted[(entry.package, entry.package_version)] = licences
    return wanted


def disagreements(path, sbom, wanted):
    """What SBOM, the bill of materials of the artifact at PATH, says otherwise than WANTED."""
    found = []
    sha256 = hashlib.sha256(path.read_bytes()).hexdigest()
    given = [hashed["content"] for hashed in sbom["metadata"]["component"].get("hashes", [])
             if hashed.get("alg") == "SHA-256"]
    if given != [sha256]:
        found.append(f"{path.name}.cdx.json: not the checksum of {path.name}: {given}, not {sha256}")
    named = {(component["name"], component.get("version", "-")): component
             for component in sbom.get("components", [])}
    if sorted(named) != sorted(wanted):
        found.append(f"{path.name}.cdx.json: names {sorted(named)}, and {path.name} holds or needs "
                     f"{sorted(wanted)}")
    for key, licences in wanted.items():
        component = named.get(key, {})
        expressions = [given["expression"] for given in component.get("licenses", [])]
        terms = None
        if expressions:
            terms = {term.strip("()") for term in re.split(r"\s+AND\s+(?![^(]*\))", expressions[0])}
        if key in named and (terms != licences or len(expressions) > 1):
            found.append(f"{path.name}.cdx.json: gives {key[0]} the licence {expressions}; the files "
                         f"taken from it are under {sorted(licences or [])}")
    return found


def test_sbom_is_in_sha256sums(dist, artifact):
    sums = (dist / "SHA256SUMS").read_text()
    assert re.search(rf" \*?{re.escape(artifact)}\.cdx\.json$", sums, re.M), \
        f"{artifact}: no bill of materials in {dist}/SHA256SUMS"


def test_sboms_are_valid(dist):
    files = [dist / f"{artifact}.cdx.json" for artifact in artifacts(dist)]
    assert files, f"{dist}: no artifact"
    refused, said = validate(*files)
    assert said.returncode == 0 and not refused, \
        f"a bill of materials in {dist} is not valid CycloneDX 1.5: {said.stderr}"


def test_sbom_says_what_its_artifact_is(dist, linked, debian_platforms, artifact):
    sbom = json.loads((dist / f"{artifact}.cdx.json").read_text())
    found = disagreements(dist / artifact, sbom, expected(dist, artifact, linked, debian_platforms))
    assert not found, "\n".join(found)


# What the agreement must see in the x86-64 static archive's bill of materials, which the schema
# takes: (what, the change).
DISAGREE = [
    ("a wrong checksum", lambda sbom: sbom["metadata"]["component"]["hashes"][0].update(
        content=sbom["metadata"]["component"]["hashes"][0]["content"][::-1])),
    ("a library left out", lambda sbom: sbom["components"].pop(0)),
    ("a licence left out", lambda sbom: sbom["components"][-1]["licenses"][0].update(
        expression="MIT")),
]


@pytest.mark.parametrize("change", [row[1] for row in DISAGREE], ids=[row[0] for row in DISAGREE])
def test_disagreements_are_seen(dist, linked, debian_platforms, change):
    artifact = next(name for name in artifacts(dist) if name.endswith("-linux-x86_64.tar.gz"))
    sbom = json.loads((dist / f"{artifact}.cdx.json").read_text())
    change(sbom)
    assert disagreements(dist / artifact, sbom, expected(dist, artifact, linked, debian_platforms)), \
        f"{artifact}.cdx.json: a planted fault, not seen"


# What the schemas refuse, one row a fault: (what, the change made to a bill of materials, what
# the validator must say of it). The schemas it refers to are read too (the licence list), and each
# format that the documents use is checked.
FAULTS = [
    ("a component of no known type",
     lambda sbom: sbom["metadata"]["component"].update(type="gadget"), "'gadget' is not one of"),
    ("no specVersion", lambda sbom: sbom.pop("specVersion"), "'specVersion' is a required property"),
    ("a licence that SPDX's list lacks",
     lambda sbom: sbom["components"][0].update(licenses=[{"license": {"id": "No-Such-Licence"}}]),
     "at /components/0/licenses/0/license/id: 'No-Such-Licence' is not one of"),
    ("a timestamp that is no date-time",
     lambda sbom: sbom["metadata"].update(timestamp="2026-12-21 12:00:00Z"), "is not a 'date-time'"),
    ("an author's address that is none",
     lambda sbom: sbom["metadata"]["authors"][0].update(email="release-check"), "is not a 'idn-email'"),
    ("a supplier's address that is no IRI",
     lambda sbom: sbom["components"][0]["supplier"].update(url=["https://www.debian .org/"]),
     "is not a 'iri-reference'"),
]


def test_validator_refuses_planted_faults(dist, tmp_path):
    """Every fault in one run of the validator, with the valid bill it was planted in."""
    original = dist / f"{artifacts(dist)[0]}.cdx.json"
    files = []
    for i, (_, change, _) in enumerate(FAULTS):
        sbom = json.loads(original.read_text())
        change(sbom)
        files.append(tmp_path / f"fault-{i}.cdx.json")
        files[-1].write_text(json.dumps(sbom))
    files.append(tmp_path / "not-json.cdx.json")
    files[-1].write_text('{"bomFormat": "CycloneDX",')
    refused, said = validate(original, *files)
    assert said.returncode != 0, f"the validator takes every planted fault: {said.stderr}"
    for file, (what, _, says) in zip(files, FAULTS):
        assert str(file) in refused, f"{what}: the validator takes it, or says so without naming {file}: {said.stderr}"
        assert says in refused[str(file)], f"{what}: refused, but not saying \"{says}\": {refused[str(file)]}"
    assert refused.get(str(files[-1]), "").startswith(f"{files[-1]}: not valid CycloneDX 1.5: not JSON"), \
        f"a file that is not JSON: not refused with its name: {said.stderr}"
    assert str(original) not in refused, f"{original}: refused, though it is valid: {said.stderr}"


# The date-time format, as RFC 3339 and its leap seconds have it: (taken, timestamp).
TIMES = [
    (True, "2026-12-21T12:00:00Z"),
    (True, "2026-12-21t12:00:00z"),
    (True, "2026-12-21T12:00:00.123456+05:30"),
    (True, "2024-02-29T00:00:00-00:00"),
    (True, "1998-12-31T23:59:60Z"),
    (True, "1998-12-31T15:59:60.5-08:00"),
    (False, "2026-12-21 12:00:00Z"),
    (False, "2026-12-21T12:00:00"),
    (False, "2026-12-21"),
    (False, "2026-12-21T12:00:00+0100"),
    (False, "2026-12-21T12:00:00.Z"),
    (False, "2026-13-01T00:00:00Z"),
    (False, "2023-02-29T00:00:00Z"),
    (False, "2026-12-32T00:00:00Z"),
    (False, "2026-12-21T24:00:00Z"),
    (False, "2026-12-21T12:60:00Z"),
    (False, "1998-12-31T22:59:60Z"),
    (False, "2026-12-21T12:00:00+24:00"),
    (False, "2026-12-21T12:00:00+05:60"),
    (False, "２０２６-12-21T12:00:00Z"),
]


def test_validator_reads_date_times_as_rfc_3339(tmp_path):
    files = []
    for i, (_, time) in enumerate(TIMES):
        files.append(tmp_path / f"time-{i}.cdx.json")
        files[-1].write_text(json.dumps({"bomFormat": "CycloneDX", "specVersion": "1.5", "version": 1,
                                         "metadata": {"timestamp": time}}))
    refused, said = validate(*files)
    wrong = [f"\"{time}\" {'refused' if taken else 'taken'}"
             for file, (taken, time) in zip(files, TIMES) if (str(file) in refused) == taken]
    assert not wrong, f"the validator reads these timestamps otherwise than RFC 3339: {wrong}: {said.stderr}"
