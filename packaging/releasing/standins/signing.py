"""Stand-in for releasing.signing: gpg's detached signature, and gpgv's check of each signature."""
import re
import subprocess
import tempfile

from releasing import Stop, jobs


def sign(path, key):
    """path.asc, path's detached signature by key."""
    jobs.run(["gpg", "--batch", "--yes", "--armor", "--detach-sign", "--local-user", key,
              "-o", f"{path}.asc", str(path)])


def verify(out, key, keyring):
    """Each signature of the release in out checked as a user, or apt, checks it, with gpgv and
    keyring alone: a good signature whose primary key (VALIDSIG's last field) is key."""
    signatures = ["SHA256SUMS.asc"] + sorted(p.name for p in out.glob("*.tar.gz.asc"))
    with tempfile.TemporaryDirectory() as home:
        for signature in signatures + ["apt/Release.gpg", "apt/InRelease"]:
            signed = [] if signature.endswith("/InRelease") else [str(out / signature.rsplit(".", 1)[0])]
            done = subprocess.run(["gpgv", "--homedir", home, "--status-fd", "1", "--keyring",
                                   str(keyring), str(out / signature)] + signed,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
            valid = [line.split()[-1] for line in done.stdout.splitlines()
                     if re.match(r"\S+ VALIDSIG ", line)]
            if key.upper() not in (fpr.upper() for fpr in valid):
                raise Stop(f"release: gpgv finds no good signature by {key} in {signature} with"
                           " packaging/signing-key.gpg")
