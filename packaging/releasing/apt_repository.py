"""A release's packages as a flat APT repository (HACKING.md says why flat), by apt-ftparchive:
Packages, Packages.gz and Release, dated as every file of the release. Signed, it is what apt reads:
InRelease and Release.gpg. Unsigned, it is for testing, its Release says so, and apt takes it only
when told to trust it."""
import os
import sys
import pathlib
import subprocess
import time

from releasing import Stop

DAYS = ("Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun")
MONTHS = ("Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec")


def stanzas_sorted(text):
    """text's stanzas, each with the blank line that ends it, in byte order: one stanza a package,
    in an order that does not depend on how the folder lists its files. Runs of blank lines count
    as one, and leading ones as none, as in perl's paragraph mode."""
    stanzas, rest = [], text.lstrip(b"\n")
    while rest:
        end = rest.find(b"\n\n")
        if end < 0:
            stanzas.append(rest)
            break
        stanzas.append(rest[:end + 2])
        rest = rest[end + 2:].lstrip(b"\n")
    return b"".join(sorted(stanzas))


def rfc2822(epoch):
    """epoch as Release's Date gives it, in UTC, whatever the locale."""
    moment = time.gmtime(epoch)
    return (f"{DAYS[moment.tm_wday]}, {moment.tm_mday:02} {MONTHS[moment.tm_mon - 1]} "
            f"{time.strftime('%Y %H:%M:%S', moment)} +0000")


def run(arguments, folder, env, **options):
    """arguments run in folder; a failure stops, naming the tool, after its own messages."""
    done = subprocess.run(arguments, cwd=folder, env=env, timeout=600, **options)
    if done.returncode != 0:
        raise Stop(f"packaging/apt-repository: {' '.join(arguments[:2])} failed in {folder} "
                   f"(status {done.returncode})")
    return done.stdout


def make(folder, key, epoch):
    """Makes folder, which holds a release's .debs and nothing else but the release's key, the
    repository, dated by epoch; signed by key, a fingerprint in gpg's keyring, unless key is ''."""
    folder = pathlib.Path(folder)
    env = {**os.environ, "LC_ALL": "C", "TZ": "UTC"}
    for name in ("Packages", "Packages.gz", "Release", "InRelease", "Release.gpg"):
        (folder / name).unlink(missing_ok=True)
    packages = run(["apt-ftparchive", "packages", "."], folder, env, stdout=subprocess.PIPE)
    (folder / "Packages").write_bytes(stanzas_sorted(packages))
    with open(folder / "Packages", "rb") as plain, open(folder / "Packages.gz", "wb") as packed:
        run(["gzip", "-9n"], folder, env, stdin=plain, stdout=packed)
    description = "array-tools, the release's Debian packages" if key else \
        "unsigned, for testing: not to publish"
    # The same Origin, Label and Suite in every release: apt-get update stops at a repository that
    # changes its Origin or Label, until told to accept the change, and apt names the repository by
    # its Suite (apt list shows array-tools/stable). No Codename: there is one release line.
    release = run(
        ["apt-ftparchive", "-o", "APT::FTPArchive::Release::Origin=array-tools",
         "-o", "APT::FTPArchive::Release::Label=array-tools",
         "-o", "APT::FTPArchive::Release::Suite=stable",
         "-o", f"APT::FTPArchive::Release::Description={description}",
         "-o", f"APT::FTPArchive::Release::Date={rfc2822(epoch)}", "release", "."],
        folder, env, stdout=subprocess.PIPE)
    (folder / "Release").write_bytes(release)
    if key:
        run(["gpg", "--batch", "--yes", "--local-user", key, "--clearsign", "-o", "InRelease",
             "Release"], folder, env)
        run(["gpg", "--batch", "--yes", "--local-user", key, "--armor", "--detach-sign",
             "-o", "Release.gpg", "Release"], folder, env)


def command(arguments):
    """packaging/apt-repository FOLDER [FINGERPRINT], dated by SOURCE_DATE_EPOCH."""
    if not 1 <= len(arguments) <= 2:
        print("usage: packaging/apt-repository FOLDER [FINGERPRINT]", file=sys.stderr)
        return 2
    epoch = os.environ.get("SOURCE_DATE_EPOCH", "")
    if not epoch:
        raise Stop("packaging/apt-repository: SOURCE_DATE_EPOCH is not set")
    make(arguments[0], arguments[1] if len(arguments) > 1 else "", int(epoch))
