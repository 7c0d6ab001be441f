"""The release's key, as gpg holds it and as users hold it: gpg's listings read, OpenPGP files
told apart, files signed, and each signature checked as a user checks it, with gpgv."""
import os
import pathlib
import re
import subprocess
import tempfile

from releasing import Stop

# An armoured secret key, alone or inside another file, indented or not: its first line, then its
# last, as gpg --armor writes them.
ARMOURED_SECRET = re.compile(rb"^[ \t]*-----BEGIN PGP PRIVATE KEY BLOCK-----[ \t]*\r?\n"
                             rb"(?:[^\n]*\n)*?[ \t]*-----END PGP PRIVATE KEY BLOCK-----", re.M)
# The packets a key file begins with: OpenPGP's tags (RFC 4880, 4.3).
SECRET_KEY, PUBLIC_KEY, SECRET_SUBKEY = 5, 6, 7


def full_fingerprint(key):
    """True for a key named by its full fingerprint: a short key ID names any key that someone made
    to match it."""
    return re.fullmatch(r"[0-9A-Fa-f]{40}|[0-9A-Fa-f]{64}", key) is not None


def gnupg_home():
    """The keyring's folder that gpg reads, as a message names it."""
    return os.environ.get("GNUPGHOME") or os.path.expanduser("~/.gnupg")


def primary_keys(*options):
    """The primary keys that gpg --with-colons OPTIONS lists, as (fingerprint in capitals, expiry:
    seconds since the epoch, or None for none) in its order; none where gpg fails."""
    done = subprocess.run(["gpg", "--batch", "--with-colons", *options], capture_output=True,
                          timeout=120)
    keys, expiry, primary = [], None, False
    for line in done.stdout.decode("utf-8", "replace").splitlines():
        fields = line.split(":")
        if fields[0] in ("pub", "sec"):
            expiry, primary = (int(fields[6]) if len(fields) > 6 and fields[6] else None), True
            continue
        if fields[0] == "fpr" and primary and len(fields) > 9:
            keys.append((fields[9].upper(), expiry))
        primary = False
    return keys


def first_packet(data):
    """The tag of the OpenPGP packet that data begins with, where it begins with one of a key's
    version; None otherwise."""
    if len(data) < 2 or not data[0] & 0x80:
        return None
    if data[0] & 0x40:
        tag, length = data[0] & 0x3F, data[1]
        start = 2 if length < 192 else 3 if length < 224 else 6
    else:
        tag = (data[0] >> 2) & 0x0F
        start = {0: 2, 1: 3, 2: 5}.get(data[0] & 0x03)
    if start is None or len(data) <= start or data[start] not in (3, 4, 5, 6):
        return None
    return tag


def holds_secret_key(data):
    """True where data is a secret key or subkey as gpg exports it, or holds one armoured."""
    return ARMOURED_SECRET.search(data) is not None or first_packet(data) in (SECRET_KEY, SECRET_SUBKEY)


def sign(path, key):
    """path.asc, path's detached signature by key."""
    path = pathlib.Path(path)
    if subprocess.run(["gpg", "--batch", "--yes", "--armor", "--detach-sign", "--local-user", key,
                       "-o", f"{path}.asc", str(path)], timeout=600).returncode != 0:
        raise Stop(f"release: gpg could not sign {path.name} with {key}, as it says above")


def verify(out, key, keyring, signatures=None):
    """Checks each signature of the release in out as a user, or apt, checks it, with gpgv and
    keyring alone: a good signature whose primary key (VALIDSIG's last field) is key. signatures:
    names in out, by default SHA256SUMS.asc, the source's and the repository's."""
    out = pathlib.Path(out)
    if signatures is None:
        sources = sorted(p.name for p in out.glob("*.tar.gz.asc"))
        signatures = ["SHA256SUMS.asc", *sources, "apt/Release.gpg", "apt/InRelease"]
    with tempfile.TemporaryDirectory() as home:
        for signature in signatures:
            signed = [] if signature.endswith("InRelease") else [str(out / signature[:-4])]
            done = subprocess.run(["gpgv", "--status-fd", "1", "--keyring", str(keyring),
                                   str(out / signature), *signed],
                                  env={**os.environ, "GNUPGHOME": home}, capture_output=True,
                                  timeout=120)
            valid = [line.split()[-1].upper() for line in done.stdout.decode(errors="replace").splitlines()
                     if line.split()[1:2] == ["VALIDSIG"]]
            if key.upper() not in valid:
                raise Stop(f"release: gpgv finds no good signature by {key} in {signature} with "
                           "packaging/signing-key.gpg")
