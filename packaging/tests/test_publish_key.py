"""packaging/publish-key: what it writes, and each of its refusals, which leave every file as it
was."""
import os
import re
import shutil
import subprocess

import pytest

from conftest import ROOT, TRIAL_MAINTAINER
from hacking import set_setting

REPOSITORY = "https://trial.array-tools.org/array-tools/apt/"
RELEASES = "https://trial.array-tools.org/array-tools/"
KEY = "0123456789ABCDEF0123456789ABCDEF01234567"
FILES = ("README.md", "SECURITY.md", "cmake/Changelog.cmake", "packaging/publish-key")


@pytest.fixture
def tree(tmp_path):
    """A copy of the files publish-key reads and writes, set for the trial maintainer and addresses,
    with the tool beside them."""
    for name in FILES:
        (tmp_path / name).parent.mkdir(parents=True, exist_ok=True)
        shutil.copy2(ROOT / name, tmp_path / name)
    shutil.copytree(ROOT / "packaging/releasing", tmp_path / "packaging/releasing",
                    ignore=shutil.ignore_patterns("__pycache__"))
    set_setting(tmp_path, "ARRAY_TOOLS_MAINTAINER", TRIAL_MAINTAINER)
    set_setting(tmp_path, "ARRAY_TOOLS_REPOSITORY", REPOSITORY)
    set_setting(tmp_path, "ARRAY_TOOLS_RELEASES", RELEASES)
    return tmp_path


def publish(tree, keys, key):
    """publish-key KEY run from elsewhere, as from anywhere; its status and what it said."""
    done = subprocess.run([str(tree / "packaging/publish-key"), key], capture_output=True, text=True,
                          env={**os.environ, "GNUPGHOME": str(keys.home)}, cwd="/", timeout=120)
    return done.returncode, done.stderr


def snapshot(tree):
    return {path.relative_to(tree): path.read_bytes() for path in tree.rglob("*")
            if path.is_file() and "__pycache__" not in path.parts}


def test_it_publishes_the_key_and_the_addresses(tree, keys):
    assert publish(tree, keys, keys.signing.lower()) == (0, "")
    readme, security = (tree / "README.md").read_text(), (tree / "SECURITY.md").read_text()
    assert (tree / "packaging/signing-key.gpg").read_bytes() == keys.export(keys.signing)
    signed = f"Releases are signed with the key whose fingerprint is `{keys.signing}`."
    for line in (signed, f"URIs: {REPOSITORY}", f"release={RELEASES}VERSION/",
                 f"Signed-By: /usr/share/keyrings/array-tools-archive-keyring.gpg {keys.signing}"):
        assert line in readme.splitlines(), f"README.md: no line \"{line}\""
    assert "array-tools.invalid" not in readme and "not yet signed" not in readme
    assert signed in security.splitlines() and f"Write to {TRIAL_MAINTAINER}" in security


def test_it_moves_addresses_where_one_begins_with_the_other(tree, keys):
    assert publish(tree, keys, keys.signing)[0] == 0
    first = (tree / "README.md").read_text()
    set_setting(tree, "ARRAY_TOOLS_REPOSITORY", "https://apt.next.array-tools.org/")
    set_setting(tree, "ARRAY_TOOLS_RELEASES", "https://apt.next.array-tools.org/releases/")
    assert publish(tree, keys, keys.other)[0] == 0
    readme = (tree / "README.md").read_text()
    assert readme == first.replace(keys.signing, keys.other).replace(RELEASES, "\x01").replace(
        "\x01apt/", "https://apt.next.array-tools.org/").replace("\x01", "https://apt.next.array-tools.org/releases/")
    assert RELEASES not in readme + (tree / "SECURITY.md").read_text()


# One row a refusal: what breaks the tree, the key given, the status and what it says.
REFUSALS = [
    ("the placeholder maintainer",
     lambda t: set_setting(t, "ARRAY_TOOLS_MAINTAINER", "array-tools maintainers <maintainers@array-tools.invalid>"),
     "{signing}", 1, "publish-key: ARRAY_TOOLS_MAINTAINER \"array-tools maintainers "
     "<maintainers@array-tools.invalid>\" (cmake/Changelog.cmake) is in a domain reserved never to be "
     "reached: set the real one there first, as HACKING.md's \"Cutting a release\" says"),
    ("the placeholder repository", lambda t: set_setting(t, "ARRAY_TOOLS_REPOSITORY", "https://array-tools.invalid/apt/"),
     "{signing}", 1, "publish-key: ARRAY_TOOLS_REPOSITORY \"https://array-tools.invalid/apt/\" (cmake/Changelog.cmake) is in a domain reserved"),
    ("a release page in capitals, reserved", lambda t: set_setting(t, "ARRAY_TOOLS_RELEASES", "https://RELEASES.ARRAY-TOOLS.TEST/"),
     "{signing}", 1, "publish-key: ARRAY_TOOLS_RELEASES \"https://RELEASES.ARRAY-TOOLS.TEST/\" (cmake/Changelog.cmake) is in a domain reserved"),
    ("a maintainer without an address", lambda t: set_setting(t, "ARRAY_TOOLS_MAINTAINER", "Someone"),
     "{signing}", 1, "publish-key: ARRAY_TOOLS_MAINTAINER \"Someone\" (cmake/Changelog.cmake) is in a domain reserved"),
    ("a short key ID", None, "{short}", 2, "publish-key: \"{short}\" is not a key's full fingerprint"),
    ("a fingerprint with spaces", None, "{spaced}", 2, "is not a key's full fingerprint"),
    ("no release page", lambda t: set_setting(t, "ARRAY_TOOLS_RELEASES", None), "{signing}", 1,
     "publish-key: cmake/Changelog.cmake sets no ARRAY_TOOLS_MAINTAINER, ARRAY_TOOLS_REPOSITORY or ARRAY_TOOLS_RELEASES"),
    ("a key that gpg lacks", None, KEY, 1, f"publish-key: gpg has no key {KEY} (GNUPGHOME: {{home}})"),
    ("a README without its sources' address",
     lambda t: (t / "README.md").write_text(re.sub(r"^URIs: .*\n", "", (t / "README.md").read_text(), flags=re.M)),
     "{signing}", 1, "publish-key: README.md has no \"URIs:\" line or no \"release=...VERSION/\" line"),
    ("a README without its download lines' page",
     lambda t: (t / "README.md").write_text(re.sub(r"^release=.*\n", "", (t / "README.md").read_text(), flags=re.M)),
     "{signing}", 1, "publish-key: README.md has no \"URIs:\" line or no \"release=...VERSION/\" line"),
]


@pytest.mark.parametrize("what, breaks, key, status, says", REFUSALS, ids=[row[0] for row in REFUSALS])
def test_a_refusal_changes_no_file(tree, keys, what, breaks, key, status, says):
    fill = lambda text: text.format(signing=keys.signing, short=keys.signing[-16:], home=keys.home,
                                    spaced=" ".join(re.findall("....", keys.signing)))
    if breaks:
        breaks(tree)
    before = snapshot(tree)
    said = publish(tree, keys, fill(key))
    assert said[0] == status and fill(says) in said[1], f"publish-key, {what}: {said}"
    assert snapshot(tree) == before, f"publish-key, {what}: it changed a file"
