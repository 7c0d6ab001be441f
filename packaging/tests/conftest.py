"""The release tool's own tests: each refusal, stop and guard of packaging/releasing tried on inputs
made for it alone, in seconds, before anything is built."""
import pathlib
import sys

ROOT = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "packaging"))

import subprocess

import pytest

TRIAL_NAME = "array-tools trial"
TRIAL_ADDRESS = "trial@trial.array-tools.org"
TRIAL_MAINTAINER = f"{TRIAL_NAME} <{TRIAL_ADDRESS}>"


def gpg(home, *arguments, **options):
    """gpg on the keyring at home, in batch mode, its output as text."""
    return subprocess.run(["gpg", "--homedir", str(home), "--batch", *arguments], capture_output=True,
                          timeout=120, **options)


class Keys:
    """A keyring of the tests' own, with no passphrase: signing, the trial maintainer's key for two
    years; other, another's; lapsed, one that lapsed in 2020; subkeyed, one with a signing subkey."""

    def __init__(self, home):
        self.home = home

    def make(self, user, expiry, *options):
        """The fingerprint of a new key of user with that expiry."""
        done = gpg(self.home, "--passphrase", "", "--status-fd", "1", *options, "--quick-gen-key",
                   user, "ed25519", "sign", expiry, check=True)
        return next(line.split()[3] for line in done.stdout.decode().splitlines()
                    if line.split()[1:2] == ["KEY_CREATED"])

    def export(self, key, *options):
        return gpg(self.home, *options, "--export", key, check=True).stdout


def fetched_source(folder, key):
    """A folder of debian_source's cache as a fetch leaves it, with that key, musl-1.2.3 unpacked
    elsewhere (before it was moved)."""
    (folder / "tree" / "musl-1.2.3").mkdir(parents=True)
    (folder / "unpacked").write_text("/elsewhere/source/musl_1.2.3-1/tree/musl-1.2.3\n")
    if key is not None:
        (folder / "key").write_text(f"{key}\n")


@pytest.fixture(scope="session")
def keys(tmp_path_factory):
    home = tmp_path_factory.mktemp("gnupg")
    home.chmod(0o700)
    made = Keys(home)
    made.signing = made.make(TRIAL_MAINTAINER, "2y")
    made.other = made.make("someone else <else@elsewhere.array-tools.org>", "2y")
    made.lapsed = made.make(f"lapsed <{TRIAL_ADDRESS}>", "1d", "--faked-system-time", "20200101T000000")
    # One with a subkey, whose secret alone a maintainer may export for a machine that signs.
    made.subkeyed = made.make(f"subkeyed <{TRIAL_ADDRESS}>", "2y")
    gpg(home, "--passphrase", "", "--quick-add-key", made.subkeyed, "ed25519", "sign", "1y", check=True)
    # The trust database's next check is then due months ahead, not at each listing.
    gpg(home, "--check-trustdb")
    yield made
    subprocess.run(["gpgconf", "--homedir", str(home), "--kill", "all"], timeout=120)


@pytest.fixture
def gnupg(keys, monkeypatch):
    """The tests' keyring as gpg's own, for the code under test."""
    monkeypatch.setenv("GNUPGHOME", str(keys.home))
    return keys
