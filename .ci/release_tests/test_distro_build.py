"""The tracked files built as a distribution builds a source with packaging of its own: debhelper's
CMake build system, with every hardening feature on. The build must pass its tests, blhc find no
hardening flag missing from its log, and lintian find in its package no tag of any severity that is
not overridden, and no override the package carries for nothing: the project's own package's files
must not reach another's. Then the source is fetched as a packager does, with uscan and a watch file
that verifies the signature beside it, from the release page that the README's download lines name:
the signed trial release that .ci/release-check keeps in build/signed-release/ (give --dist
build/signed-release/dist/VERSION), with its README, served there on 127.0.0.1; a changed source
archive must fail."""
import functools
import http.server
import re
import shutil
import subprocess
import threading

import pytest
from debian.changelog import Changelog
from debian.deb822 import Deb822

from conftest import ROOT

# Generous, so that only a hung command trips it.
LIMIT = 1800

RULES = """#!/usr/bin/make -f
export DEB_BUILD_MAINT_OPTIONS = hardening=+all
%:
\tdh $@ --buildsystem=cmake+ninja
"""


def run(command, cwd, timeout=LIMIT, **options):
    return subprocess.run(command, cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, text=True,
                          timeout=timeout, **options)


@pytest.fixture(scope="module")
def work(tmp_path_factory):
    return tmp_path_factory.mktemp("distro-build")


@pytest.fixture(scope="module")
def source(work):
    """The tracked files with the packaging a distribution writes for them in debian/."""
    tree = work / "array-tools"
    (tree / "debian/source").mkdir(parents=True)
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True, timeout=LIMIT)
    packed = subprocess.run(["tar", "--null", "-T", "-", "-cf", "-"], cwd=ROOT, input=listed.stdout,
                            capture_output=True, check=True, timeout=LIMIT)
    subprocess.run(["tar", "-xf", "-", "-C", str(tree)], input=packed.stdout, check=True, timeout=LIMIT)
    debian = tree / "debian"
    shutil.copy(tree / "packaging/changelog", debian / "changelog")
    (debian / "source/format").write_text("3.0 (native)\n")
    summary = re.search(r'^ *DESCRIPTION "(.*)"$', (tree / "CMakeLists.txt").read_text(), re.M)
    assert summary, "CMakeLists.txt: no DESCRIPTION line for the package's summary"
    description = "".join(f"\n {line}" if line else "\n ." for line in (tree / "packaging/description").read_text().splitlines())
    top = next(iter(Changelog((debian / "changelog").read_text())))
    control = [
        Deb822({"Source": "array-tools", "Section": "utils", "Priority": "optional", "Maintainer": top.author,
                "Build-Depends": "debhelper-compat (= 13), cmake, ninja-build, libgtest-dev",
                "Standards-Version": "4.6.2", "Rules-Requires-Root": "no"}),
        Deb822({"Package": "array-tools", "Architecture": "any", "Depends": "${shlibs:Depends}, ${misc:Depends}",
                "Description": summary.group(1) + description}),
    ]
    (debian / "control").write_text("\n".join(paragraph.dump() for paragraph in control))
    (debian / "rules").write_text(RULES)
    (debian / "rules").chmod(0o755)
    return tree


@pytest.fixture(scope="module")
def build(source, work):
    """dpkg-buildpackage's log of the binary build, and its package."""
    done = subprocess.run(["dpkg-buildpackage", "-us", "-uc", "-b"], cwd=source, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=LIMIT)
    log = work / "build.log"
    log.write_text(done.stdout)
    tail = "\n".join(done.stdout.splitlines()[-40:])
    assert done.returncode == 0, f"dpkg-buildpackage: the distribution's build failed:\n{tail}"
    packages = sorted(work.glob("array-tools_*.deb"))
    assert len(packages) == 1, f"dpkg-buildpackage made no one package but {packages}"
    return log, packages[0]


def test_the_distributions_build_passes_its_tests(build):
    log, _ = build
    assert "tests passed" in log.read_text(), f"{log.name}: the build ran no test suite that passed"


def test_blhc_finds_no_hardening_flag_missing(build):
    log, _ = build
    done = run(["blhc", "--all", str(log)], log.parent)
    assert done.returncode == 0, f"blhc found hardening flags missing from {log.name}:\n{done.stdout}{done.stderr}"


def test_lintian_finds_no_tag_that_is_not_overridden(build):
    # Any tag of any severity fails, and so does an override that silences nothing (unused-override,
    # an info tag).
    _, package = build
    done = run(["lintian", "--fail-on", "error,warning,info,pedantic,experimental", "--display-info", "--pedantic",
                "-E", str(package)], package.parent)
    tags = "\n".join(line for line in (done.stdout + done.stderr).splitlines()
                     if not line.startswith("running with root privileges"))
    assert done.returncode != 2, f"lintian finds fault with {package.name}:\n{tags}"
    assert done.returncode == 0, f"lintian failed on {package.name}, status {done.returncode}:\n{tags}"


@pytest.fixture(scope="module")
def release(dist, source):
    """The kept signed trial release, its version the changelog's, and its release page's path."""
    version = str(next(iter(Changelog((source / "debian/changelog").read_text()))).version)
    if not (dist / f"array-tools-{version}.tar.gz.asc").is_file():
        pytest.fail(f"{dist}: no signed trial release of {version}: run .ci/release-check first")
    readme = dist.parent.parent / "README.md"
    releases = re.search(r"^release=(.*)VERSION/$", readme.read_text(), re.M) if readme.is_file() else None
    address = re.fullmatch(r"https?://[^/]+/(.*)", releases.group(1)) if releases else None
    if not address:
        pytest.fail(f"{readme} names no release page in its download lines")
    return version, address.group(1)


@pytest.fixture(scope="module")
def site(dist, release, source, work):
    """The release page served on the loopback address with its address's path: under signed/ the
    release's source archive and signature, under changed/ the same with the archive changed; and the
    release's key, armoured, as debian/upstream/signing-key.asc. Yields the server's port."""
    version, page = release
    name = f"array-tools-{version}.tar.gz"
    for copy in ("signed", "changed"):
        folder = work / "site" / copy / f"{page}{version}"
        folder.mkdir(parents=True)
        for file in (name, f"{name}.asc"):
            shutil.copy(dist / file, folder / file)
    with open(work / "site/changed" / f"{page}{version}" / name, "ab") as changed:
        changed.write(b"\0")
    home = work / "gnupg"
    home.mkdir(mode=0o700)
    upstream = source / "debian/upstream"
    upstream.mkdir()
    try:
        subprocess.run(["gpg", "--homedir", str(home), "--batch", "--quiet", "--import", str(dist / "signing-key.gpg")],
                       check=True, timeout=LIMIT)
        armoured = subprocess.run(["gpg", "--homedir", str(home), "--batch", "--armor", "--export"],
                                  capture_output=True, check=True, timeout=LIMIT)
        (upstream / "signing-key.asc").write_bytes(armoured.stdout)
        handler = functools.partial(http.server.SimpleHTTPRequestHandler, directory=str(work / "site"))
        with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
            serving = threading.Thread(target=server.serve_forever, daemon=True)
            serving.start()
            try:
                yield server.server_address[1]
            finally:
                server.shutdown()
                serving.join(timeout=60)
    finally:
        subprocess.run(["gpgconf", "--homedir", str(home), "--kill", "all"], timeout=LIMIT)


def uscan_from(copy, source, work, port, page):
    """uscan with the watch file a packager writes for the release page, its host COPY's on the
    loopback address, into a folder of COPY's own."""
    (source / "debian/watch").write_text(
        'version=4\nopts="pgpsigurlmangle=s/$/.asc/" \\\n'
        f"  http://127.0.0.1:{port}/{copy}/{page}@ANY_VERSION@/ array-tools-@ANY_VERSION@@ARCHIVE_EXT@\n")
    into = work / copy
    into.mkdir()
    done = run(["uscan", "--download-current-version", "--destdir", str(into)], source, timeout=600)
    return done, into


def test_uscan_fetches_the_signed_source_and_verifies_it(dist, release, source, work, site):
    version, page = release
    done, into = uscan_from("signed", source, work, site, page)
    said = done.stdout + done.stderr
    assert done.returncode == 0, f"uscan failed to fetch array-tools-{version}.tar.gz:\n{said}"
    fetched = into / f"array-tools_{version}.orig.tar.gz"
    assert fetched.is_file() and fetched.read_bytes() == (dist / f"array-tools-{version}.tar.gz").read_bytes(), \
        f"uscan's {fetched.name} is not the release's source archive:\n{said}"


def test_uscan_refuses_a_changed_source_archive_by_its_signature(release, source, work, site):
    version, page = release
    done, _ = uscan_from("changed", source, work, site, page)
    said = done.stdout + done.stderr
    assert done.returncode != 0, f"uscan took a changed array-tools-{version}.tar.gz:\n{said}"
    assert "OpenPGP signature did not verify" in said, \
        f"uscan failed on the changed array-tools-{version}.tar.gz, but not on its signature:\n{said}"
