"""What a release refuses before it builds: each refusing function on every input it is for, then
each kind of refusal once through packaging/release, in a clone made as HACKING.md's "Cutting a
release" says, which must stop before anything is built."""
import os
import re
import shutil
import subprocess

import pytest

from releasing import Stop, publish_key, refusals
import hacking
from conftest import ROOT, TRIAL_ADDRESS, TRIAL_MAINTAINER, TRIAL_NAME, gpg

DAY = 86400
NOW = 1_800_000_000
KEY = "0123456789ABCDEF0123456789ABCDEF01234567"


def stop_of(function, *arguments):
    """The message of the Stop that function raises, '' where it raises none."""
    try:
        function(*arguments)
    except Stop as stop:
        return str(stop)
    return ""


@pytest.mark.parametrize("repository, releases, says", [
    ("https://apt.array-tools.org/", "https://array-tools.org/releases/", ""),
    ("http://apt.array-tools.org/a/b/", "https://array-tools.org/", ""),
    ("", "https://array-tools.org/", "sets no ARRAY_TOOLS_REPOSITORY"),
    ("https://apt.array-tools.org", "https://array-tools.org/", "sets no ARRAY_TOOLS_REPOSITORY"),
    ("https://apt.array-tools.org/apt", "https://array-tools.org/", "sets no ARRAY_TOOLS_REPOSITORY"),
    ("ftp://apt.array-tools.org/", "https://array-tools.org/", "sets no ARRAY_TOOLS_REPOSITORY"),
    ("https:///apt/", "https://array-tools.org/", "sets no ARRAY_TOOLS_REPOSITORY"),
    ("https://apt.array-tools.org/", "", "sets no ARRAY_TOOLS_RELEASES"),
    ("https://apt.array-tools.org/", "array-tools.org/releases/", "sets no ARRAY_TOOLS_RELEASES"),
], ids=["both", "http and folders", "no repository", "no slash", "no final slash", "ftp", "no host",
        "no release page", "no scheme"])
def test_address_forms(repository, releases, says):
    said = stop_of(refusals.address_forms, repository, releases)
    assert (says in said) if says else said == ""


@pytest.mark.parametrize("key, good", [
    (KEY, True), ("0123456789ABCDEF" * 4, True), (KEY.lower(), True), ("0123456789abcDEF" * 4, True),
    (KEY[-16:], False), (KEY[-8:], False), (KEY[:-1], False), (KEY + "8", False),
    ("0123 4567 89AB CDEF 0123  4567 89AB CDEF 0123 4567", False), (" " + KEY, False),
    (KEY + "\n", False), ("0x" + KEY[2:], False), (KEY[:-1] + "G", False), ("", False),
], ids=["40", "64", "lower case", "mixed case", "short ID", "8 digits", "39", "41", "spaced",
        "leading blank", "trailing newline", "0x", "not hex", "none"])
def test_key_form(key, good):
    said = stop_of(refusals.key_form, key)
    assert said == "" if good else said == (
        f"release: ARRAY_TOOLS_SIGNING_KEY is \"{key}\", not a key's full fingerprint "
        "(gpg --list-secret-keys --with-colons shows it, on its fpr line)")


@pytest.mark.parametrize("maintainer, reachable", [
    (TRIAL_MAINTAINER, True),
    ("array-tools maintainers <maintainers@array-tools.invalid>", False),
    ("Someone <SOMEONE@MAIL.EXAMPLE.COM>", False),
    ("Someone <someone@home.arpa.>", False),
    ("Someone someone@array-tools.org", False),
])
def test_a_maintainer_who_cannot_be_reached(maintainer, reachable):
    said = stop_of(refusals.reachable_maintainer, maintainer)
    assert said == "" if reachable else f"its maintainer \"{maintainer}\" cannot be reached" in said


@pytest.mark.parametrize("held, published, says", [
    (NOW + 2 * 365 * DAY, NOW + 2 * 365 * DAY, ""),
    (NOW + 90 * DAY, NOW + 90 * DAY, ""),
    (NOW + 90 * DAY - 1, NOW + 90 * DAY - 1, "expires within 90 days, on 2027-04-15 07:59 UTC"),
    (NOW + DAY, NOW + DAY, "expires within 90 days"),
    (NOW + 1, NOW + 1, "expires within 90 days"),
    (NOW, NOW, "has expired, on 2027-01-15 08:00 UTC: renew it, gpg --quick-set-expire"),
    (NOW - 5 * 365 * DAY, NOW - 5 * 365 * DAY, "has expired"),
    (None, None, "has no expiry: give it one, gpg --quick-set-expire " + KEY + " 2y"),
    (None, NOW + 365 * DAY, "has no expiry"),
    (NOW + 2 * 365 * DAY, NOW + 365 * DAY, "expires on 2029-01-14 08:00 UTC in gpg's keyring but on "
                                           "2028-01-15 08:00 UTC in packaging/signing-key.gpg"),
    (NOW + 2 * 365 * DAY, None, "in gpg's keyring but on never in packaging/signing-key.gpg"),
    (NOW + 2 * 365 * DAY, NOW + 2 * 365 * DAY + 1, "in gpg's keyring but on"),
], ids=["two years", "exactly 90 days", "a second short", "a day", "a second", "now", "long ago",
        "never", "never, published with one", "renewal not published", "published without one",
        "published a second later"])
def test_key_life(held, published, says):
    said = stop_of(refusals.key_life, KEY, held, published, NOW)
    assert (says in said and said.startswith("release: the signing key " + KEY)) if says else said == ""


@pytest.fixture(scope="module")
def published(tmp_path_factory, keys):
    """A tree whose documents name the signing key and trial addresses as publish-key writes them."""
    tree = tmp_path_factory.mktemp("published")
    (tree / "packaging").mkdir()
    (tree / "cmake").mkdir()
    for name in ("README.md", "SECURITY.md", "cmake/Changelog.cmake"):
        shutil.copy(ROOT / name, tree / name)
    changelog = (tree / "cmake/Changelog.cmake").read_text()
    for name, value in (("MAINTAINER", TRIAL_MAINTAINER),
                        ("REPOSITORY", "https://trial.array-tools.org/array-tools/apt/"),
                        ("RELEASES", "https://trial.array-tools.org/array-tools/")):
        changelog = re.sub(rf'^set\(ARRAY_TOOLS_{name} ".*"\)$', f'set(ARRAY_TOOLS_{name} "{value}")',
                           changelog, flags=re.M)
    (tree / "cmake/Changelog.cmake").write_text(changelog)
    with pytest.MonkeyPatch.context() as patch:
        patch.setenv("GNUPGHOME", str(keys.home))
        publish_key.publish(tree, keys.signing)
    return tree


@pytest.fixture
def documents(published, tmp_path):
    """A copy of the published tree's documents, for a test to break."""
    for name in ("README.md", "SECURITY.md"):
        shutil.copy(published / name, tmp_path / name)
    return tmp_path


REPOSITORY = "https://trial.array-tools.org/array-tools/apt/"
RELEASES = "https://trial.array-tools.org/array-tools/"


@pytest.mark.parametrize("document, old, new, addresses, says", [
    ("README.md", "", "", (REPOSITORY, RELEASES), []),
    ("README.md", "", "", ("https://apt.array-tools.example/", RELEASES),
     ["the repository's address https://apt.array-tools.example/ is in a domain reserved", "URIs: "]),
    ("README.md", "", "", (REPOSITORY, "https://RELEASES.ARRAY-TOOLS.TEST/"),
     ["the release page's address https://RELEASES.ARRAY-TOOLS.TEST/ is in a domain reserved",
      "download lines do not name the release page"]),
    ("README.md", r"^Releases are signed with the key .*$",
     "Releases are not yet signed: there is neither a key nor an APT repository yet.",
     (REPOSITORY, RELEASES), ["still says that releases are not yet signed"]),
    ("README.md", "{key}", "{other}", (REPOSITORY, RELEASES),
     ["gives the fingerprint \"{other}\", not the signing key's {key}", "Signed-By: "]),
    ("README.md", r"^(Releases are signed with the key .*)$", r"\1 {other}", (REPOSITORY, RELEASES),
     ["gives the fingerprint \"{both}\""]),
    ("README.md", r"^(Signed-By: \S*) .*$", r"\1 FINGERPRINT", (REPOSITORY, RELEASES),
     ["sources lines do not name the key in \"Signed-By: /usr/share/keyrings/array-tools-archive-keyring.gpg {key}\""]),
    ("README.md", r"^URIs: .*$", "URIs: https://elsewhere.array-tools.org/", (REPOSITORY, RELEASES),
     [f"sources lines do not name the repository's address \"URIs: {REPOSITORY}\""]),
    ("README.md", r"^release=.*$", "release=https://elsewhere.array-tools.org/VERSION/", (REPOSITORY, RELEASES),
     [f"download lines do not name the release page in \"release={RELEASES}VERSION/\""]),
    ("SECURITY.md", f"<{TRIAL_ADDRESS}>", "<someone@trial.array-tools.org>", (REPOSITORY, RELEASES),
     ["SECURITY.md does not name the maintainer's address"]),
    ("SECURITY.md", "{key}", "", (REPOSITORY, RELEASES),
     ["SECURITY.md does not give the signing key's fingerprint {key}"]),
], ids=["as published", "repository reserved", "release page reserved, in capitals", "unsigned",
        "another fingerprint", "a second fingerprint", "Signed-By", "sources elsewhere",
        "downloads elsewhere", "another address", "no fingerprint in SECURITY.md"])
def test_published_documents(documents, keys, document, old, new, addresses, says):
    fill = lambda text: text.format(key=keys.signing, other=keys.other,
                                    both=" ".join(sorted([keys.signing, keys.other])))
    path = documents / document
    if old:
        changed = re.sub(fill(old), fill(new), path.read_text(), flags=re.M)
        assert changed != path.read_text()
        path.write_text(changed)
    reasons = refusals.documents(documents, keys.signing.lower(), TRIAL_MAINTAINER, *addresses)
    # Every reason is told, each once, in the order of the documents' checks.
    assert len(reasons) == len(says), reasons
    for reason, said in zip(reasons, says):
        assert fill(said) in reason


@pytest.fixture
def repository(tmp_path):
    """A git repository with a committed file and a .gitignore, clean."""
    hacking.git(tmp_path, "init", "-q")
    (tmp_path / "kept").write_text("kept\n")
    (tmp_path / ".gitignore").write_text("ignored\n")
    (tmp_path / "folder").mkdir()
    commit(tmp_path, "start")
    return tmp_path


@pytest.mark.parametrize("export, wrap, secret", [
    (["--armor", "--export-secret-keys"], False, True),
    (["--export-secret-keys"], False, True),
    (["--armor", "--export-secret-keys"], True, True),
    (["--export-secret-subkeys"], False, True),
    (["--armor", "--export-secret-subkeys"], False, True),
    (["--export"], False, False),
    (["--armor", "--export"], False, False),
    (["--armor", "--export"], True, False),
], ids=["armoured", "binary", "armoured inside a text", "secret subkeys", "secret subkeys, armoured",
        "public", "public, armoured", "public, armoured inside a text"])
def test_a_committed_secret_key(repository, keys, export, wrap, secret):
    data = gpg(keys.home, *export, keys.subkeyed, check=True).stdout
    if wrap:
        data = b"# The key:\n\n" + b"".join(b"    " + line for line in data.splitlines(True)) + b"\nend\n"
    (repository / "packaging").mkdir()
    (repository / "packaging" / "key").write_bytes(data)
    hacking.git(repository, "add", "-A")
    said = stop_of(refusals.committed_secrets, repository)
    assert said == ("release: these tracked files hold a secret key; remove them from git, and revoke "
                    "the key:\npackaging/key" if secret else "")


def test_the_projects_own_files_hold_no_secret_key():
    assert stop_of(refusals.committed_secrets, ROOT) == ""


@pytest.mark.parametrize("change, status", [
    (lambda r: (r / "kept").write_text("changed\n"), " M kept"),
    (lambda r: ((r / "kept").write_text("changed\n"), hacking.git(r, "add", "kept")), "M  kept"),
    (lambda r: (r / "stray").write_text(""), "?? stray"),
    (lambda r: (r / "kept").unlink(), " D kept"),
    (lambda r: (r / "folder" / "deeper").mkdir() or (r / "folder" / "deeper" / "stray").write_text(""),
     "?? folder/deeper/stray"),
    (lambda r: (r / "ignored").write_text(""), ""),
    (lambda r: None, ""),
], ids=["modified", "staged", "untracked", "deleted", "untracked in a subfolder", "ignored", "clean"])
def test_a_tree_that_is_not_what_git_tracks(repository, change, status):
    change(repository)
    said = stop_of(refusals.clean_tree, repository)
    assert said == ("release: commit first: the release holds only what git tracks, and git shows these\n"
                    f"changed or untracked files (or give --allow-dirty):\n{status}" if status else "")


@pytest.mark.parametrize("publish, key, says", [
    ("{signing}", "{signing}", ""),
    ("{signing}", "{signing_lower}", ""),
    ("{signing}", KEY, "gpg has no secret key " + KEY + " to sign with (GNUPGHOME: {home})"),
    ("armoured", "{signing}", "packaging/signing-key.gpg is not a public key as gpg --export writes it"),
    (None, "{signing}", "{signing} is not a key of packaging/signing-key.gpg, which users verify with"),
    ("{signing}", "{other}", "{other} is not a key of packaging/signing-key.gpg"),
    ("{lapsed}", "{lapsed}", "has expired, on 2020-01-02 00:00 UTC"),
], ids=["published", "in small letters", "no secret", "armoured", "none published", "another key",
        "lapsed"])
def test_the_published_key(tmp_path, gnupg, publish, key, says):
    fill = lambda text: text.format(signing=gnupg.signing, signing_lower=gnupg.signing.lower(),
                                    other=gnupg.other, lapsed=gnupg.lapsed, home=gnupg.home)
    (tmp_path / "packaging").mkdir()
    if publish == "armoured":
        data = gnupg.export(gnupg.signing, "--armor")
    elif publish:
        data = gnupg.export(fill(publish))
    if publish:
        (tmp_path / "packaging" / "signing-key.gpg").write_bytes(data)
    said = stop_of(refusals.published_key, tmp_path, fill(key), NOW)
    assert (said.startswith("release: ") and fill(says) in said) if says else said == ""


# The end to end trials: packaging/release in a clone, with a cmake first on the PATH that reads the
# changelog as cmake does and stops the release at its first build.
WENT_ON = "the release went on to build"


@pytest.fixture(scope="module")
def no_build(tmp_path_factory):
    folder = tmp_path_factory.mktemp("no-build")
    (folder / "cmake").write_text(f'#!/bin/sh\ncase " $* " in *" -P "*) exec {shutil.which("cmake")} "$@" ;; esac\n'
                                  f'echo "{WENT_ON}" >&2\nexit 97\n')
    (folder / "cmake").chmod(0o755)
    return folder


def commit(clone, message):
    hacking.commit(clone, message, TRIAL_NAME, TRIAL_ADDRESS)


@pytest.fixture(scope="module")
def releases(tmp_path_factory, keys):
    """The first release's clone and the next one's, made from what is committed as HACKING.md's
    "Cutting a release" says: the trial maintainer and addresses (step 2), the top entry signed
    again with step 3's lines, the trial key published (step 4), all committed (step 5). The next
    adds step 1's version and step 3's entry, and moves both addresses, with publish-key again."""
    top = tmp_path_factory.mktemp("releases")
    env = {**os.environ, "GNUPGHOME": str(keys.home)}
    first, after = top / "first", top / "next"
    published = hacking.first_release(first, TRIAL_NAME, TRIAL_ADDRESS, REPOSITORY, RELEASES, keys.signing, env)
    assert published == keys.export(keys.signing)
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", str(first), str(after)], check=True, timeout=120)
    version = subprocess.run(["dpkg-parsechangelog", "-l", str(ROOT / "packaging/changelog"), "-SVersion"],
                             capture_output=True, text=True, check=True, timeout=60).stdout.strip()
    head, last = version.rsplit(".", 1)
    next_version = f"{head}.{int(last) + 1}"
    lists = after / "CMakeLists.txt"
    text, count = re.subn(rf"^  VERSION {re.escape(version)}$", f"  VERSION {next_version}",
                          lists.read_text(), flags=re.M)
    assert count == 1, "CMakeLists.txt: no project VERSION line to set"
    lists.write_text(text)
    hacking.follow(after, hacking.lines("next", TRIAL_NAME, TRIAL_ADDRESS).replace(" VERSION ", f" {next_version} "))
    hacking.set_setting(after, "ARRAY_TOOLS_REPOSITORY", "https://apt.next.trial.array-tools.org/")
    hacking.set_setting(after, "ARRAY_TOOLS_RELEASES", "https://next.trial.array-tools.org/array-tools/releases/")
    subprocess.run([str(after / "packaging/publish-key"), keys.signing], check=True, env=env, timeout=120)
    commit(after, f"The next release, {next_version}, at other addresses")
    return {"first": first, "next": after}


def release(base, clone, keys, no_build, key, arguments=(), setup=None):
    """packaging/release in a fresh clone of base, after setup(clone), given key; its status and
    what it said, on one line."""
    subprocess.run(["git", "clone", "-q", "--no-hardlinks", str(base), str(clone)], check=True, timeout=120)
    if setup:
        setup(clone)
    env = {**os.environ, "PATH": f"{no_build}:{os.environ['PATH']}", "GNUPGHOME": str(keys.home)}
    env.pop("ARRAY_TOOLS_SIGNING_KEY", None)
    if key is not None:
        env["ARRAY_TOOLS_SIGNING_KEY"] = key
    done = subprocess.run([str(clone / "packaging/release"), *arguments], env=env, capture_output=True,
                          text=True, stdin=subprocess.DEVNULL, timeout=300)
    return done.returncode, done.stdout + done.stderr


@pytest.mark.parametrize("base", ["first", "next"])
def test_a_release_as_hacking_says_goes_on_to_build(releases, keys, no_build, tmp_path, base):
    status, said = release(releases[base], tmp_path / "clone", keys, no_build, keys.signing)
    assert WENT_ON in said, f"the {base} release is refused:\n{said}"


def test_a_release_without_a_key_says_it_is_unsigned_and_goes_on_to_build(releases, keys, no_build, tmp_path):
    status, said = release(releases["first"], tmp_path / "clone", keys, no_build, None)
    assert said.splitlines()[0] == \
        "release: unsigned, as ARRAY_TOOLS_SIGNING_KEY is not set: for testing, not to publish", said
    assert WENT_ON in said


def publish_and_commit(key, keys):
    def setup(clone):
        subprocess.run([str(clone / "packaging/publish-key"), key], check=True, timeout=120,
                       capture_output=True, env={**os.environ, "GNUPGHOME": str(keys.home)})
        commit(clone, "Its own key")
    return setup


def write_and_commit(name, data):
    def setup(clone):
        (clone / name).write_bytes(data)
        commit(clone, name)
    return setup


def edit_and_commit(name, old, new):
    def setup(clone):
        path = clone / name
        text = re.sub(old, new, path.read_text(), count=1, flags=re.M)
        assert text != path.read_text(), f"{name}: nothing to change"
        path.write_text(text)
        commit(clone, name)
    return setup


# One row a kind of refusal: its setup of the clone, the key ("{signing}": the trial key's), the
# release's arguments, and what it must say, in order.
KINDS = [
    ("no release page", edit_and_commit("cmake/Changelog.cmake", r"^set\(ARRAY_TOOLS_RELEASES .*\n", ""),
     "{signing}", [], ["release: cmake/Changelog.cmake sets no ARRAY_TOOLS_RELEASES \"http(s)://HOST/PATH/\""]),
    ("a short key ID", None, "{short}", [], ["not a key's full fingerprint"]),
    ("the entry signed by the placeholder",
     edit_and_commit("packaging/changelog", r"^ -- .*<[^>]*>", " -- array-tools maintainers <maintainers@array-tools.invalid>"),
     "{signing}", [], [f'DEBFULLNAME="{TRIAL_NAME}" DEBEMAIL="{TRIAL_ADDRESS}" dch --changelog packaging/changelog --no-multimaint -r ""']),
    ("the placeholder maintainer",
     lambda clone: (hacking.set_setting(clone, "ARRAY_TOOLS_MAINTAINER", "Someone <someone@MAIL.EXAMPLE.ORG>"),
                    edit_and_commit("packaging/changelog", r"^ -- .*<[^>]*>", " -- Someone <someone@MAIL.EXAMPLE.ORG>")(clone)),
     "{signing}", [], ["its maintainer \"Someone <someone@MAIL.EXAMPLE.ORG>\" cannot be reached"]),
    ("--allow-dirty with a key", None, "{signing}", ["--allow-dirty"],
     ["release: a signed release holds only what git tracks: it takes no --allow-dirty"]),
    ("a key gpg has no secret of", None, KEY, [], [f"release: gpg has no secret key {KEY} to sign with"]),
    ("a published key that is armoured", "armoured", "{signing}", [],
     ["is not a public key as gpg --export writes it"]),
    ("a key that is not the published one", None, "{other}", [],
     ["{other} is not a key of packaging/signing-key.gpg, which users verify with"]),
    ("a lapsed key", "lapsed", "{lapsed}", [], ["has expired, on 2020-01-02 00:00 UTC"]),
    ("documents that name neither the page nor the key",
     lambda clone: (edit_and_commit("README.md", r"^release=.*$", "release=https://elsewhere.array-tools.org/VERSION/")(clone),
                    edit_and_commit("SECURITY.md", r"^Releases are signed with the key .*\n", "")(clone)),
     "{signing}", [], ["release: README.md's download lines do not name the release page",
                       "release: SECURITY.md does not give the signing key's fingerprint {signing}"]),
    ("a committed secret key", "secret", "{signing}", [],
     ["release: these tracked files hold a secret key; remove them from git, and revoke the key: packaging/key.asc"]),
    ("a file neither tracked nor ignored", lambda clone: (clone / "stray").write_text(""), "{signing}", [],
     ["release: commit first: the release holds only what git tracks, and git shows these changed or "
      "untracked files (or give --allow-dirty): ?? stray"]),
]


@pytest.mark.parametrize("what, setup, key, arguments, says", KINDS, ids=[row[0] for row in KINDS])
def test_a_release_refuses_before_it_builds(releases, keys, no_build, tmp_path, what, setup, key, arguments, says):
    fill = lambda text: text.format(signing=keys.signing, other=keys.other, lapsed=keys.lapsed,
                                    short=keys.signing[-16:])
    if setup == "armoured":
        setup = write_and_commit("packaging/signing-key.gpg", keys.export(keys.signing, "--armor"))
    elif setup == "lapsed":
        setup = publish_and_commit(keys.lapsed, keys)
    elif setup == "secret":
        secret = gpg(keys.home, "--armor", "--export-secret-keys", keys.signing, check=True).stdout
        setup = write_and_commit("packaging/key.asc", secret)
    clone = tmp_path / "clone"
    status, said = release(releases["first"], clone, keys, no_build, fill(key), arguments, setup)
    one_line = " ".join(said.split())
    assert status != 0 and WENT_ON not in said, f"{what}: not refused:\n{said}"
    at = 0
    for text in says:
        found = one_line.find(" ".join(fill(text).split()), at)
        assert found >= 0, f"{what}: refused, but not saying \"{fill(text)}\" (in order):\n{said}"
        at = found
    assert not (clone / "build").exists(), f"{what}: refused only after it built something"
