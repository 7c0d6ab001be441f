"""The licensing that a machine reads says one thing: `reuse lint` finds every file's copyright and
licence in .reuse/dep5 and LICENSES/, and the Debian package's copyright file, which the configure
makes from LICENSE, names the same files, holders and licences as .reuse/dep5 (Debian calls the SPDX
MIT licence Expat), with each licence's text in LICENSES/."""
import os
import subprocess

import pytest
from debian.copyright import Copyright

from conftest import ROOT

LIMIT = 900
# Debian's names of the licences whose SPDX names differ.
SPDX = {"Expat": "MIT"}


def read(path):
    with open(path, encoding="utf-8") as lines:
        return Copyright(lines)


def stanzas(copyright):
    """Each Files paragraph's files, holders and licence, Debian's licence names as SPDX's, sorted."""
    return sorted((paragraph.files, paragraph.copyright, SPDX.get(paragraph.license.synopsis, paragraph.license.synopsis),
                   paragraph.license.text) for paragraph in copyright.all_files_paragraphs())


@pytest.fixture(scope="module")
def package_copyright(tmp_path_factory):
    """The package's copyright file, as the configure makes it."""
    build = tmp_path_factory.mktemp("build")
    done = subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-G", "Ninja", "-DBUILD_TESTING=OFF"],
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=LIMIT)
    assert done.returncode == 0, f"the configure fails:\n{done.stdout}{done.stderr}"
    return build / "copyright"


def test_the_tree_is_reuse_compliant():
    done = subprocess.run(["reuse", "lint"], cwd=ROOT, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=LIMIT, env=dict(os.environ, LC_ALL="C.UTF-8"))
    assert done.returncode == 0, ("the tree is not REUSE-compliant: give the file's terms in .reuse/dep5, or in a "
                                  f"header where they differ:\n{done.stdout}{done.stderr}")


def test_the_packages_copyright_file_says_what_dep5_says(package_copyright):
    reuse = stanzas(read(ROOT / ".reuse/dep5"))
    assert reuse, ".reuse/dep5 has no Files paragraph"
    package = stanzas(read(package_copyright))
    assert package == reuse, ("the package's copyright file and .reuse/dep5 say other things: change LICENSE or "
                              f".reuse/dep5\n.reuse/dep5: {reuse}\n{package_copyright.name}: {package}")


def test_each_licence_of_the_package_has_its_text_in_licenses(package_copyright):
    copyright = read(package_copyright)
    licences = {paragraph.license.synopsis
                for paragraph in [*copyright.all_files_paragraphs(), *copyright.all_license_paragraphs()]}
    missing = sorted(f"{licence} (LICENSES/{SPDX.get(licence, licence)}.txt)" for licence in licences
                     if not (ROOT / "LICENSES" / f"{SPDX.get(licence, licence)}.txt").is_file())
    assert not missing, f"the package's licences without their text: {missing}"
    # The project's own is LICENSE, from which the configure takes the copyright file's text.
    assert (ROOT / "LICENSE").read_bytes() == (ROOT / "LICENSES/MIT.txt").read_bytes(), \
        "LICENSES/MIT.txt is not the project's LICENSE"
