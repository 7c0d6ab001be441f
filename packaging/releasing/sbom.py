"""The bill of materials of an artifact, ARTIFACT.cdx.json, in CycloneDX 1.5: the artifact by its
SHA-256, the project by name, version, licence and the source archive it was built from, and each
library in its programs; its author, the maintainer, and the tool that made it, packaging/sbom at
the project's version.

The libraries are those of the list that notices wrote from the programs' own link: every file the
linker took in from a Debian package, with its licence (for a Debian package's programs, which load
the system's libraries at run time, the C library's and GCC's start files). A package's licence is
that of the files the programs took from it. A Debian package's run-time dependencies are its
Depends, read from the package itself, and are marked as not in it.

The same inputs give the same bytes: the time is SOURCE_DATE_EPOCH's, and the serial number is
derived from the rest of the document."""
import hashlib
import json
import os
import re
import uuid
from datetime import datetime, timezone

from releasing import Stop, jobs, linked

PROJECT = "array-tools"
DEBIAN = {"name": "Debian", "url": ["https://www.debian.org/"]}


def fail(message):
    raise Stop(f"sbom: {message}")


def sha256(path):
    with open(path, "rb") as file:
        return hashlib.sha256(file.read()).hexdigest()


def hashes(path):
    return [{"alg": "SHA-256", "content": sha256(path)}]


def deb_purl(name, version, arch):
    # The version's epoch colon and a "+" are not purl characters: percent-encoded.
    quoted = version.replace("%", "%25").replace(":", "%3A").replace("+", "%2B")
    return f"pkg:deb/debian/{name}@{quoted}?arch={arch}" if version else f"pkg:deb/debian/{name}?arch={arch}"


def linked_components(list_path, builder):
    packages = {}
    for row in linked.read(list_path):
        packages.setdefault(row[:6], set()).add(row.licence)
    components = []
    for (source, source_version, package, version, arch, origin), terms in packages.items():
        # A foreign architecture's package, as dpkg names it, is named by its arch in a purl.
        package = package.split(":")[0]
        source_purl = deb_purl(source, source_version, "source")
        expression = " AND ".join(term if len(terms) == 1 or " OR " not in term else f"({term})"
                                  for term in sorted(terms))
        component = {
            "type": "library",
            "bom-ref": deb_purl(package, version, arch),
            "supplier": DEBIAN,
            "name": package,
            "version": version,
            "scope": "required",
            "licenses": [{"expression": expression}],
            "purl": deb_purl(package, version, arch),
            "pedigree": {"ancestors": [{
                "type": "library", "name": source, "version": source_version,
                "purl": source_purl}]},
            "properties": [{"name": "array-tools:linkage",
                            "value": "linked into the programs"}],
        }
        if origin == "built":
            # Debian's archive has no such binary package: the release built it from Debian's
            # source (packaging/musl-build), so its only true package URL is that source's, and
            # its supplier is whoever made the release.
            component["purl"] = source_purl
            component["supplier"] = builder
            component["bom-ref"] = f"{package}@{version}?arch={arch}, built from {source_purl}"
            component["properties"].append({
                "name": "array-tools:built",
                "value": f"{package} for {arch}, built by the release from Debian's source "
                         f"package {source} {source_version} (packaging/musl-build)"})
        components.append(component)
    return components


def run_time_components(deb):
    fields = jobs.capture(["dpkg-deb", "-f", deb, "Architecture", "Depends"], check=True).stdout
    arch = re.search(r"^Architecture: (\S+)$", fields, re.M).group(1)
    depends = re.search(r"^Depends: (.*)$", fields, re.M)
    components = []
    for relation in depends.group(1).split(",") if depends else []:
        relation = relation.strip()
        match = re.fullmatch(r"([a-z0-9][a-z0-9+.-]*)(?::\S+)?(?: \((.*)\))?", relation)
        if not match:
            fail(f"{deb}: Depends names \"{relation}\", which is not one package")
        components.append({
            "type": "library",
            "bom-ref": deb_purl(match.group(1), "", arch),
            "supplier": DEBIAN,
            "name": match.group(1),
            "description": f"run-time dependency ({relation}), installed by the system, not in "
                           "the package",
            "scope": "required",
            "purl": deb_purl(match.group(1), "", arch),
            "properties": [{"name": "array-tools:linkage", "value": "run-time dependency"},
                           {"name": "array-tools:depends", "value": relation}],
        })
    return components


def write(artifact, source, version, maintainer, list_path):
    """Writes ARTIFACT.cdx.json, of the artifact, the source archive it was built from, the
    project's version and maintainer ("NAME <ADDRESS>") and the list of what its programs link."""
    artifact, source = os.fspath(artifact), os.fspath(source)
    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    if not epoch or not epoch.isdigit():
        fail("SOURCE_DATE_EPOCH is not set: the release's time is the document's")
    contact = re.fullmatch(r"(.*\S)\s*<([^>]+)>", maintainer)
    if not contact:
        fail(f"the maintainer \"{maintainer}\" is not \"NAME <ADDRESS>\"")
    project_supplier = {"name": contact.group(1), "contact": [{"email": contact.group(2)}]}

    components = linked_components(list_path, project_supplier)
    if artifact.endswith(".deb"):
        components += run_time_components(artifact)
    project_ref = f"{PROJECT}@{version}"
    bom = {
        "bomFormat": "CycloneDX",
        "specVersion": "1.5",
        "serialNumber": "",
        "version": 1,
        "metadata": {
            "timestamp": datetime.fromtimestamp(int(epoch), timezone.utc)
                                 .strftime("%Y-%m-%dT%H:%M:%SZ"),
            "lifecycles": [{"phase": "build"}],
            "supplier": project_supplier,
            "authors": [{"name": contact.group(1), "email": contact.group(2)}],
            "tools": {"components": [{
                "type": "application", "group": PROJECT, "name": "packaging/sbom",
                "version": version,
                "description": "the bill of materials maker of the project's release"}]},
            "component": {
                "type": "application",
                "bom-ref": project_ref,
                "supplier": project_supplier,
                "name": PROJECT,
                "version": version,
                "description": f"{os.path.basename(artifact)}, built from "
                               f"{os.path.basename(source)}",
                "hashes": hashes(artifact),
                "licenses": [{"license": {"id": "MIT"}}],
                "externalReferences": [
                    {"type": "distribution", "url": os.path.basename(artifact),
                     "comment": "this artifact", "hashes": hashes(artifact)},
                    {"type": "distribution", "url": os.path.basename(source),
                     "comment": "the source archive it was built from", "hashes": hashes(source)},
                ],
            },
        },
        "components": components,
        "dependencies": [
            {"ref": project_ref, "dependsOn": [component["bom-ref"] for component in components]},
        ] + [{"ref": component["bom-ref"]} for component in components],
    }
    # A name-based UUID of the document without it: the same document, the same serial number.
    content = json.dumps(bom, sort_keys=True, separators=(",", ":"))
    bom["serialNumber"] = "urn:uuid:" + str(uuid.uuid5(uuid.NAMESPACE_URL, content))
    with open(artifact + ".cdx.json", "w", encoding="utf-8") as file:
        json.dump(bom, file, indent=2, ensure_ascii=False)
        file.write("\n")


def command(arguments):
    if len(arguments) != 5:
        raise Stop("usage: packaging/sbom ARTIFACT SOURCE_ARCHIVE VERSION MAINTAINER LIST")
    write(*arguments)
