"""The changelog's reading, on a copy of the tracked files with an entry of the tests' own: the man
pages' date is the day dpkg-parsechangelog reads; cmake/Changelog.cmake, cpack and packaging/release
refuse an entry that may not be released, saying what to fix, while a developer's configure only
warns; HACKING.md's recipe passes; the package has the same bytes whatever the builder's locale; and
without dpkg's tools the build still installs, stripped, what the package holds."""
import datetime
import io
import os
import re
import subprocess
import tarfile
import warnings

import pytest
from debian.changelog import Changelog

from conftest import ROOT

# Generous, so that only a hung command trips it.
LIMIT = 900
# The tests' entry: version 1.0.0 at a fixed moment, signed by the project's maintainer, so that they
# hold whatever release the tree is at.
MOMENT = "Mon, 21 Dec 2026 12:00:00 +0000"
TIMESTAMP = 1797854400
ENTRY = "array-tools (1.0.0) unstable; urgency=medium\n\n  * A release.\n\n -- {maintainer}  {moment}\n"
# Below the edited entry, so that the top entry's fields must come from the top entry alone.
OLDER = ("\narray-tools (0.9.0) unstable; urgency=low\n\n  * Older.\n\n"
         " -- Someone Else <else@example.org>  Sun, 01 Mar 2026 10:00:00 +0100\n")


def maintainer():
    found = re.search(r'^set\(ARRAY_TOOLS_MAINTAINER "(.*)"\)$', (ROOT / "cmake/Changelog.cmake").read_text(), re.M)
    assert found, "cmake/Changelog.cmake names no maintainer"
    return found.group(1)


MAINTAINER = maintainer()
COMMITTED = ENTRY.format(maintainer=MAINTAINER, moment=MOMENT)


def run(command, cwd, **options):
    return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=LIMIT, **options)


def squeezed(text):
    """TEXT on one line, each run of white space one space, as CMake wraps its messages."""
    return " ".join(text.split())


def refused(command, cwd, says, what, **options):
    done = run(command, cwd, **options)
    said = done.stdout + done.stderr
    assert done.returncode != 0, f"{what}: not refused, by {' '.join(command)}:\n{said}"
    assert squeezed(says) in squeezed(said), f"{what}: refused, but not saying {says!r}:\n{said}"


def built(command, cwd, what, **options):
    done = run(command, cwd, **options)
    assert done.returncode == 0, f"{what} fails: {' '.join(command)}:\n{done.stdout}{done.stderr}"
    return done


def edited(pattern, replacement):
    """The committed entry with the first match of PATTERN replaced, over the older entry."""
    text, count = re.subn(pattern, replacement, COMMITTED, count=1, flags=re.M)
    assert count == 1, f"the tests' entry has no {pattern!r} to edit"
    return text + OLDER


def reader(tree, *options):
    """cmake/Changelog.cmake read as the build or, with -DRELEASE=ON, as a release reads it."""
    return run(["cmake", *options, "-P", "cmake/Changelog.cmake"], tree)


@pytest.fixture(scope="module")
def tree(tmp_path_factory):
    """The tracked files as they are in the working tree, the changelog the tests' entry, the
    project's version 1.0.0."""
    tree = tmp_path_factory.mktemp("tree")
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True, timeout=LIMIT)
    packed = subprocess.run(["tar", "--null", "-T", "-", "-cf", "-"], cwd=ROOT, input=listed.stdout,
                            capture_output=True, check=True, timeout=LIMIT)
    subprocess.run(["tar", "-xf", "-", "-C", str(tree)], input=packed.stdout, check=True, timeout=LIMIT)
    (tree / "packaging/changelog").write_text(COMMITTED)
    lists = tree / "CMakeLists.txt"
    text, count = re.subn(r"^  VERSION [0-9.]*$", "  VERSION 1.0.0", lists.read_text(), count=1, flags=re.M)
    assert count == 1, "CMakeLists.txt: no project VERSION line to set"
    lists.write_text(text)
    return tree


# Name, the date on the top entry's maintainer line, the man pages' date. dpkg-parsechangelog's day
# is its moment in the entry's own offset from UTC.
DAYS = [
    ("as committed", "Mon, 21 Dec 2026 12:00:00 +0000", "2026-12-21"),
    ("late west of UTC: the entry's own day", "Mon, 21 Dec 2026 23:30:00 -0500", "2026-12-21"),
    ("early east of UTC: the entry's own day", "Tue, 22 Dec 2026 00:30:00 +0100", "2026-12-22"),
    ("a leap day, leading zeros", "Tue, 29 Feb 2028 08:09:09 +0000", "2028-02-29"),
    ("January, a one-digit day", "Fri, 1 Jan 2027 12:00:00 +0000", "2027-01-01"),
    ("February", "Sun, 28 Feb 2027 12:00:00 +0000", "2027-02-28"),
    ("March", "Wed, 31 Mar 2027 12:00:00 +0000", "2027-03-31"),
    ("April", "Fri, 30 Apr 2027 12:00:00 +0000", "2027-04-30"),
    ("May, a leading zero", "Sun, 09 May 2027 12:00:00 +0000", "2027-05-09"),
    ("June", "Tue, 15 Jun 2027 12:00:00 +0000", "2027-06-15"),
    ("July, a one-digit day", "Sun, 4 Jul 2027 12:00:00 +0000", "2027-07-04"),
    ("August", "Tue, 31 Aug 2027 12:00:00 +0000", "2027-08-31"),
    ("September", "Thu, 30 Sep 2027 12:00:00 +0000", "2027-09-30"),
    ("October", "Tue, 12 Oct 2027 12:00:00 +0000", "2027-10-12"),
    ("November, a leading zero", "Fri, 05 Nov 2027 12:00:00 +0000", "2027-11-05"),
    ("December", "Sat, 25 Dec 2027 12:00:00 +0000", "2027-12-25"),
]
# Each with its weekday and without, as Debian's format takes both.
WRITTEN = [pytest.param(written, day, id=f"{name}, {form}")
           for name, date, day in DAYS
           for form, written in (("with its weekday", date), ("without", date.split(", ", 1)[1]))]


@pytest.mark.parametrize("written, day", WRITTEN)
def test_the_man_pages_date_is_the_day_dpkg_parsechangelog_reads(tree, tmp_path, written, day):
    changelog = tmp_path / "changelog"
    changelog.write_text(edited(f"  {re.escape(MOMENT)}$", f"  {written}"))
    read = reader(tree, f"-DCHANGELOG={changelog}")
    parsed = run(["dpkg-parsechangelog", "-l", str(changelog), "-STimestamp"], tree)
    assert parsed.returncode == 0 and not parsed.stderr, \
        f"dpkg-parsechangelog refuses or warns of \"{written}\": {parsed.stderr}"
    offset = written.rsplit(" ", 1)[1]
    zone = datetime.timezone(int(offset[0] + "1") * datetime.timedelta(hours=int(offset[1:3]), minutes=int(offset[3:5])))
    dpkg_day = datetime.datetime.fromtimestamp(int(parsed.stdout), zone).date().isoformat()
    assert dpkg_day == day, f"\"{written}\": dpkg-parsechangelog's day is {dpkg_day}, not {day}"
    assert read.returncode == 0 and read.stdout.strip() == day, \
        f"\"{written}\": expected {day}; the man pages' date is \"{read.stdout.strip()}\"{read.stderr}"


# What the refusal of a malformed entry says before dpkg-parsechangelog's own line and warning.
MALFORMED = "is not in Debian's format, as dpkg-parsechangelog says: dpkg-parsechangelog: warning: {changelog}"
# Name, the edit of the tests' entry, what a release of version 1.0.0 refuses saying.
REFUSALS = [
    pytest.param(re.escape(MAINTAINER), "root <root@vm>",
                 "is signed by \"root <root@vm>\", not by the project's maintainer", id="signed by root"),
    pytest.param(r"\(1\.0\.0\)", "(1.0.1)", "set `project(array-tools VERSION 1.0.1)` in CMakeLists.txt",
                 id="the changelog is ahead"),
    pytest.param(r"\(1\.0\.0\)", "(1.0.0~rc1)", "the project's is 1.0.0 (CMakeLists.txt): make them the same",
                 id="another kind of version"),
    pytest.param(">  Mon", "> Mon", MALFORMED + "(l5): badly formatted trailer line", id="one space before the date"),
    pytest.param("Dec 2026", "Foo 2026", MALFORMED + "(l5): invalid abbreviated month name 'Foo'",
                 id="a month that is none"),
    pytest.param("12:00:00", "25:00:00",
                 MALFORMED + "(l5): cannot parse non-conformant date '21 Dec 2026 25:00:00 +0000'",
                 id="an hour that is none"),
    pytest.param(r"^ -- .*\n", "",
                 MALFORMED + "(l6): found start of entry where expected more change data or trailer",
                 id="no maintainer line"),
    pytest.param(r"^.*$", "array-tools 1.0.0", MALFORMED + "(l1): badly formatted heading line", id="no header line"),
]


@pytest.mark.parametrize("pattern, replacement, says", REFUSALS)
def test_a_release_refuses_an_entry_saying_what_to_fix(tree, tmp_path, pattern, replacement, says):
    changelog = tmp_path / "changelog"
    changelog.write_text(edited(pattern, replacement))
    refused(["cmake", "-DRELEASE=ON", f"-DCHANGELOG={changelog}", "-DPROJECT_VERSION=1.0.0", "-P",
             "cmake/Changelog.cmake"], tree, says.format(changelog=changelog), "the release's reading")


def test_a_release_reads_the_entrys_version_maintainer_and_moment(tree, tmp_path):
    changelog = tmp_path / "changelog"
    changelog.write_text(COMMITTED + OLDER)
    read = reader(tree, "-DRELEASE=ON", f"-DCHANGELOG={changelog}", "-DPROJECT_VERSION=1.0.0")
    expected = f"Version: 1.0.0\nMaintainer: {MAINTAINER}\nTimestamp: {TIMESTAMP}"
    assert read.returncode == 0 and read.stdout.strip() == expected, \
        f"the tests' entry, read for a release, gives:\n{read.stdout}{read.stderr}"


def test_hackings_recipe_makes_an_entry_a_release_takes(tree, tmp_path):
    changelog = tmp_path / "changelog"
    changelog.write_text(COMMITTED)
    name, address = re.fullmatch(r"(.*[^ ]) *<([^>]*)>", MAINTAINER).groups()
    environment = dict(os.environ, DEBFULLNAME=name, DEBEMAIL=address)
    built(["dch", "--changelog", str(changelog), "-v", "1.0.1", "A release."], tmp_path, "dch -v", env=environment)
    built(["dch", "--changelog", str(changelog), "-r", ""], tmp_path, "dch -r", env=environment)
    top = next(iter(Changelog(changelog.read_text())))
    assert str(top.version) == "1.0.1" and top.distributions != "UNRELEASED", f"dch made no finished 1.0.1 entry:\n{top}"
    read = reader(tree, "-DRELEASE=ON", f"-DCHANGELOG={changelog}", "-DPROJECT_VERSION=1.0.1")
    assert read.returncode == 0, f"the recipe's entry is refused:\n{read.stdout}{read.stderr}"


@pytest.fixture(scope="module")
def release_build(tree):
    """The release preset's build of the copy, made with the tests' entry."""
    built(["cmake", "--preset", "release"], tree, "the release preset's configure")
    built(["cmake", "--build", "build/release"], tree, "the release build")
    return tree / "build/release"


@pytest.fixture
def changelog(tree):
    """The copy's changelog, the tests' entry again once the test is done."""
    path = tree / "packaging/changelog"
    yield path
    path.write_text(COMMITTED)


def test_cpack_takes_the_tests_entry(release_build, changelog):
    built(["cpack", "-G", "TGZ"], release_build, "cpack of the tests' entry")


def test_a_developers_configure_only_warns_of_a_malformed_entry(tree, release_build, changelog):
    changelog.write_text(COMMITTED.replace(">  Mon", "> Mon"))
    done = built(["cmake", "--build", "build/release"], tree, "the build of a malformed changelog")
    assert "CMake Warning" in done.stdout + done.stderr, \
        f"the configure says nothing of the malformed changelog:\n{done.stdout}{done.stderr}"


# The edit of the tests' entry, whether the build is configured again with it first, the command
# and what it refuses saying; the id names the case in the failure. cpack must not pack a changelog the configure has not read.
PACKS = [
    pytest.param(">  Mon", "> Mon", False, ["cpack"], "changed since this build was configured",
                 id="cpack without a new configure"),
    pytest.param(" unstable;", " UNRELEASED;", True, ["cpack"], "is UNRELEASED: finish it with `dch -r`",
                 id="cpack of an UNRELEASED entry"),
]


@pytest.mark.parametrize("pattern, replacement, configure, command, says", PACKS)
def test_cpack_refuses_an_entry_it_may_not_release(request, tree, release_build, changelog, pattern, replacement,
                                                   configure, command, says):
    built(["cmake", "--build", "build/release"], tree, "the build of the tests' entry")
    changelog.write_text(COMMITTED.replace(pattern, replacement, 1))
    if configure:
        built(["cmake", "--build", "build/release"], tree, "the build of the edited entry")
    refused(command, release_build, says, request.node.callspec.id)


def test_packaging_release_refuses_an_older_entry_before_it_builds(tree, changelog):
    changelog.write_text(COMMITTED.replace("(1.0.0)", "(0.9.9)"))
    refused(["packaging/release"], tree,
            "is version 0.9.9, older than the project's 1.0.0 (CMakeLists.txt): add the entry for 1.0.0",
            "packaging/release of an older entry")
    assert not (tree / "build/release-work").exists(), "packaging/release refuses only after it has started to build"


LOCALES = {"C": {"LC_ALL": "C"}, "French": {"LC_ALL": "C.UTF-8", "LANGUAGE": "fr"}}


@pytest.fixture(scope="module")
def packages(tree, release_build, tmp_path_factory):
    """The Debian package, made in each locale of LOCALES."""
    built(["cmake", "--build", "build/release"], tree, "the release build")
    made = {}
    for locale, variables in LOCALES.items():
        built(["cpack", "-G", "DEB"], release_build, f"cpack -G DEB in locale {locale}", env=dict(os.environ, **variables))
        made[locale] = tmp_path_factory.mktemp("packages") / "array-tools_1.0.0_amd64.deb"
        (release_build / made[locale].name).rename(made[locale])
    return made


def test_the_package_is_the_same_in_any_locale(release_build, packages):
    french = run(["readelf", "-dW", "mean/array_mean"], release_build, env=dict(os.environ, **LOCALES["French"]))
    if "partagée" not in french.stdout:
        warnings.warn("readelf speaks no French here: the check of the package's locale proves less")
    assert packages["C"].read_bytes() == packages["French"].read_bytes(), \
        f"{packages['C'].name}: its bytes depend on the builder's locale"


def test_the_packages_files_are_dated_by_the_entry(packages):
    # Made without SOURCE_DATE_EPOCH, it is dated by the entry all the same.
    files = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(packages["C"])], capture_output=True, check=True,
                           timeout=LIMIT)
    with tarfile.open(fileobj=io.BytesIO(files.stdout)) as archive:
        dates = {member.name: member.mtime for member in archive if member.mtime != TIMESTAMP}
    assert not dates, f"{packages['C'].name}: files not dated by the changelog's entry ({TIMESTAMP}): {dates}"


# A strip that knows no --remove-section, as Apple's; it strips as binutils' does otherwise.
STRIP = """#!/bin/sh
case " $* " in *" --remove-section"*) echo "strip: unknown option --remove-section" >&2; exit 1 ;; esac
exec strip "$@"
"""


@pytest.fixture(scope="module")
def off_debian(tree, tmp_path_factory):
    """A build configured without dpkg's tools and with that strip, and its stripped install."""
    work = tmp_path_factory.mktemp("off-debian")
    strip = work / "strip"
    strip.write_text(STRIP)
    strip.chmod(0o755)
    build = tree / "build/off-debian"
    built(["cmake", "-S", ".", "-B", str(build), "-G", "Ninja", "-DCMAKE_BUILD_TYPE=Release", "-DBUILD_TESTING=OFF",
           "-DARRAY_TOOLS_DPKG_ARCHITECTURE=", "-DARRAY_TOOLS_DPKG_PARSECHANGELOG=", f"-DCMAKE_STRIP={strip}"],
          tree, "the configure without dpkg-dev")
    built(["cmake", "--build", str(build)], tree, "the build without dpkg-dev")
    built(["cmake", "--install", str(build), "--strip", "--prefix", str(work / "stripped")], tree,
          "cmake --install --strip with a strip that lacks --remove-section")
    return build, work / "stripped"


@pytest.mark.parametrize("generator, says", [
    pytest.param("TGZ", "which dpkg-parsechangelog reads: install Debian's dpkg-dev", id="an archive"),
    pytest.param("DEB", "the DEB generator needs dpkg-architecture", id="a Debian package"),
])
def test_cpack_without_dpkg_dev_says_it_needs_it(off_debian, generator, says):
    refused(["cpack", "-G", generator], off_debian[0], says, f"cpack -G {generator} without dpkg-dev")


def files(folder):
    """Each file's bytes and each folder, by its path in FOLDER."""
    return {path.relative_to(folder): "a folder" if path.is_dir() else path.read_bytes()
            for path in sorted(folder.rglob("*"))}


def test_the_install_without_dpkg_dev_holds_the_packages_files(off_debian, packages, tmp_path):
    # What is not a program is the same as the package's: the date, the contact, the changelog.
    subprocess.run(["dpkg-deb", "-x", str(packages["C"]), str(tmp_path)], check=True, timeout=LIMIT)
    package, stripped = files(tmp_path / "usr/share"), files(off_debian[1] / "share")
    differ = sorted(str(name) for name in package.keys() | stripped.keys() if package.get(name) != stripped.get(name))
    assert not differ, f"the install made without dpkg-dev and {packages['C'].name} differ in share/: {differ}"
