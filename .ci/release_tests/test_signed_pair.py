"""The signed pair that .ci/release-check makes: the release in --dist and another builder's in
--second, both signed with the key --signing-key names. They hold the same files, byte for byte, but
the signatures, new in every run (diffoscope shows where they differ); each signature verifies with
the key as published in the clone they were made from (--published-key) and gpgv alone, and a
changed SHA256SUMS or artifact does not verify; the release said that it signed (--release-log);
its repository's Release is dated by the changelog's entry; its packages carry the published key as
apt's keyring."""
import io
import os
import pathlib
import re
import shutil
import subprocess
import tarfile

import pytest

KEYRING = "./usr/share/keyrings/array-tools-archive-keyring.gpg"


def signed_files(version):
    """Each signature of a signed release of version, with the file it signs. InRelease holds what
    it signs, which is the Release beside it."""
    return [("SHA256SUMS.asc", "SHA256SUMS"), (f"array-tools-{version}.tar.gz.asc", f"array-tools-{version}.tar.gz"),
            ("apt/Release.gpg", "apt/Release"), ("apt/InRelease", "apt/Release")]


def files_of(dist):
    return sorted(str(path.relative_to(dist)) for path in dist.rglob("*") if path.is_file())


def but_signatures(version, sums):
    signatures = {signature for signature, _ in signed_files(version)}
    return [line for line in sums.read_text().splitlines() if line[66:] not in signatures]


def differences(first, second):
    """The files of the release in first that second's differs in, but for the signatures: SHA256SUMS
    without their lines, every other file byte for byte."""
    ones, others = files_of(first), files_of(second)
    said = [f"only in the first: {name}" for name in ones if name not in others]
    said += [f"only in the second: {name}" for name in others if name not in ones]
    signatures = {signature for signature, _ in signed_files(first.name)}
    for name in (name for name in ones if name in others and name not in signatures):
        if name == "SHA256SUMS":
            same = but_signatures(first.name, first / name) == but_signatures(first.name, second / name)
        else:
            same = (first / name).read_bytes() == (second / name).read_bytes()
        if not same:
            said.append(name)
    return said


def given(request, option):
    value = request.config.getoption(option)
    if not value:
        pytest.fail(f"the signed pair's checks read {option}: give it")
    return value


@pytest.fixture(scope="session")
def second(request):
    return pathlib.Path(given(request, "--second")).resolve()


@pytest.fixture(scope="session")
def published_key(request):
    return pathlib.Path(given(request, "--published-key"))


@pytest.fixture(scope="session")
def signing_key(request):
    return given(request, "--signing-key")


def test_the_pair_is_the_same_but_its_signatures(dist, second):
    differ = differences(dist, second)
    if differ:
        # Where inside each archive, package and program the bytes differ, as diffoscope unpacks
        # them; bounded, as one difference can repeat in every file of a release.
        report = subprocess.run(["diffoscope", "--text", "-", "--text-color", "never", "--max-text-report-size",
                                 "200000", "--exclude-directory-metadata", "yes", "--exclude", "*.asc",
                                 "--exclude", "InRelease", "--exclude", "Release.gpg", str(dist), str(second)],
                                capture_output=True, text=True, timeout=900).stdout
        pytest.fail(f"{report}\ntwo runs of the release differ, the second as another user, from a umask 077 "
                    f"checkout read in another order at another path, in another time zone, locale and kernel, "
                    f"with no network: {' '.join(differ)}")


def arch():
    return subprocess.run(["dpkg", "--print-architecture"], capture_output=True, text=True, check=True,
                          timeout=60).stdout.strip()


# A copy of the release with one file changed differs from it in that file alone, in SHA256SUMS
# alone for a changed line of it, and in nothing for a changed signature or its line: (FILE, the
# line of SHA256SUMS whose checksum is changed or None for FILE itself, what the comparison names).
@pytest.mark.parametrize("file, line, named", [
    ("array-tools_{version}_{arch}.deb", None, ["array-tools_{version}_{arch}.deb"]),
    ("SHA256SUMS", "array-tools-{version}.tar.gz", ["SHA256SUMS"]),
    ("apt/InRelease", None, []),
    ("SHA256SUMS", "array-tools-{version}.tar.gz.asc", []),
])
def test_the_comparison_sets_aside_the_signatures_alone(dist, tmp_path, file, line, named):
    names = {"version": dist.name, "arch": arch()}
    file, line, named = file.format(**names), line and line.format(**names), [name.format(**names) for name in named]
    changed = tmp_path / "changed"
    shutil.copytree(dist, changed)
    if line is None:
        with open(changed / file, "ab") as out:
            out.write(b"\0")
    else:
        text = (changed / file).read_text()
        text, count = re.subn(rf"^(.)(.*  {re.escape(line)})$", lambda m: ("1" if m[1] == "0" else "0") + m[2],
                              text, flags=re.M)
        assert count == 1, f"{dist}/SHA256SUMS: no line of {line}"
        (changed / file).write_text(text)
    assert differences(dist, changed) == named, f"{file} changed: the comparison names the wrong files"


def gpgv(published_key, home, *arguments):
    """gpgv's status lines, as a user verifies with the published key alone, or None where it fails."""
    done = subprocess.run(["gpgv", "--homedir", str(home), "--status-fd", "1", "--keyring", str(published_key),
                           *map(str, arguments)], capture_output=True, text=True, timeout=120)
    return done.stdout if done.returncode == 0 else None


@pytest.mark.parametrize("which", ["first", "second"])
def test_each_signature_verifies_with_the_published_key_alone(dist, second, published_key, signing_key, tmp_path,
                                                               which):
    release = dist if which == "first" else second
    for signature, file in signed_files(dist.name):
        if signature.endswith("InRelease"):
            said = gpgv(published_key, tmp_path, "--output", tmp_path / "signed", release / signature)
            said = said if said is not None and (tmp_path / "signed").read_bytes() == (release / file).read_bytes() else None
        else:
            said = gpgv(published_key, tmp_path, release / signature, release / file)
        assert said and re.search(rf"^\[GNUPG:\] VALIDSIG .* {signing_key}$", said, re.M), \
            f"{release}/{signature}: not a good signature of {file} by {signing_key}, with the published key alone"
    done = subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=release, capture_output=True, text=True,
                          timeout=300)
    assert done.returncode == 0, f"{release}/SHA256SUMS does not match the files:\n{done.stdout}{done.stderr}"


@pytest.mark.parametrize("change", ["SHA256SUMS", "an artifact"])
def test_a_changed_release_does_not_verify(dist, published_key, tmp_path, change):
    changed = tmp_path / "changed"
    shutil.copytree(dist, changed)
    if change == "SHA256SUMS":
        sums = (changed / "SHA256SUMS").read_bytes()
        (changed / "SHA256SUMS").write_bytes((b"1" if sums[:1] == b"0" else b"0") + sums[1:])
    else:
        with open(changed / f"array-tools-{dist.name}.tar.gz", "ab") as out:
            out.write(b"\0")
    verified = gpgv(published_key, tmp_path, changed / "SHA256SUMS.asc", changed / "SHA256SUMS") is not None \
        and subprocess.run(["sha256sum", "--quiet", "-c", "SHA256SUMS"], cwd=changed, capture_output=True,
                           timeout=300).returncode == 0
    assert not verified, f"{dist}, with {change} changed: verifies with gpgv and sha256sum"


def test_the_release_says_it_signed(request, signing_key):
    log = pathlib.Path(given(request, "--release-log"))
    said = (f"release: signed SHA256SUMS with {signing_key} as SHA256SUMS.asc, and gpgv verified it with "
            f"packaging/signing-key.gpg")
    assert said in log.read_text().splitlines(), f"{log}: the signed release does not say that it signed SHA256SUMS"


def test_the_repository_is_dated_by_the_changelog(dist, source_tree):
    timestamp = subprocess.run(["dpkg-parsechangelog", "-l", str(source_tree / "packaging/changelog"),
                                "-STimestamp"], capture_output=True, text=True, check=True, timeout=60).stdout
    date = subprocess.run(["date", "-u", "-R", "-d", f"@{timestamp.strip()}"], capture_output=True, text=True,
                          check=True, timeout=60, env={**os.environ, "LC_ALL": "C"}).stdout.strip()
    assert f"Date: {date}" in (dist / "apt/Release").read_text().splitlines(), \
        f"{dist}/apt/Release: not dated by the changelog's entry, {date}"


def test_the_sums_name_what_distributions_and_apt_take(dist):
    # The key, the source's signature and the repository's key.
    listed = [line[66:] for line in (dist / "SHA256SUMS").read_text().splitlines()]
    for name in ("signing-key.gpg", f"array-tools-{dist.name}.tar.gz.asc"):
        assert name in listed, f"{dist}/SHA256SUMS does not list {name}"
    assert (dist / "apt/signing-key.gpg").stat().st_size, f"{dist}: the signed release has no apt/signing-key.gpg"


def test_the_packages_carry_the_published_key_as_apts_keyring(dist, published_key):
    # So that each upgrade brings a renewal; readable by all, as apt reads it.
    for deb in sorted(dist.glob("*.deb")):
        files = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], capture_output=True, check=True,
                               timeout=300).stdout
        with tarfile.open(fileobj=io.BytesIO(files)) as tar:
            member = next((member for member in tar.getmembers() if member.name == KEYRING), None)
            assert member, f"{deb.name}: no {KEYRING}"
            assert (member.mode, member.uname, member.gname) == (0o644, "root", "root"), \
                f"{deb.name}: {KEYRING} is not -rw-r--r-- root/root"
            assert tar.extractfile(member).read() == published_key.read_bytes(), \
                f"{deb.name}: {KEYRING} is not the published packaging/signing-key.gpg"
