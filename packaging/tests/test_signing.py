"""The release's files signed by gpg, as signing.sign does it, and its stop where gpg cannot."""
import pytest

from releasing import Stop, signing

NOT_HELD = "0123456789ABCDEF0123456789ABCDEF01234567"


@pytest.fixture
def sums(tmp_path):
    made = tmp_path / "SHA256SUMS"
    made.write_text("0000  array-tools-1.0.tar.gz\n")
    return made


def test_a_file_signed_verifies_with_the_published_key(gnupg, sums, tmp_path):
    signing.sign(sums, gnupg.signing)
    keyring = tmp_path / "signing-key.gpg"
    keyring.write_bytes(gnupg.export(gnupg.signing))
    signing.verify(tmp_path, gnupg.signing, keyring, ["SHA256SUMS.asc"])


# The key ("{lapsed}": one that lapsed; NOT_HELD: one gpg has no secret of) and what gpg says.
@pytest.mark.parametrize("key, gpg_says", [
    ("{lapsed}", 'gpg: skipped "{lapsed}": Unusable secret key'),
    (NOT_HELD, f'gpg: skipped "{NOT_HELD}": No secret key'),
], ids=["a key that lapsed", "a key with no secret in the keyring"])
def test_a_key_gpg_cannot_sign_with_stops_the_release_naming_file_and_key(gnupg, sums, capfd, key, gpg_says):
    key, gpg_says = key.format(lapsed=gnupg.lapsed), gpg_says.format(lapsed=gnupg.lapsed)
    with pytest.raises(Stop, match=f"^release: gpg could not sign SHA256SUMS with {key}, as it says above$"):
        signing.sign(sums, key)
    assert capfd.readouterr().err.startswith(gpg_says + "\n")
    assert not sums.with_name("SHA256SUMS.asc").exists()
