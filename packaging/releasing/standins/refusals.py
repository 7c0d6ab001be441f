"""Stand-in for releasing.refusals: what packaging/release refuses before it builds, ported roughly
from the release's shell, in its order and with its messages."""
import os
import re
import subprocess
import time

from releasing import Stop
from releasing.standins.settings import setting

RECIPE = "as HACKING.md's \"Cutting a release\" says"
EXPIRY_DAYS = 90


def reserved_domain(domain):
    return not domain or re.search(
        r"\.(invalid|test|example|localhost|local|home\.arpa|internal|example\.(com|org|net))\Z",
        "." + domain) is not None


def address_host(url):
    return url.split("://", 1)[-1].split("/")[0].split(":")[0].lower()


def mail_domain(maintainer):
    found = re.fullmatch(r".*<[^@>]*@([^>]*)>", maintainer)
    return found.group(1).lower() if found else ""


def _gpg(*options):
    return subprocess.run(["gpg", "--batch", "--with-colons", *options], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, text=True).stdout


def _primaries(listing):
    """(fingerprint, expiry) of each primary key of gpg's colon listing; expiry '' for none."""
    found, expiry = [], None
    for fields in (line.split(":") for line in listing.splitlines()):
        if fields[0] == "pub":
            expiry = fields[6]
            continue
        if fields[0] == "fpr" and expiry is not None:
            found.append((fields[9], expiry))
        expiry = None
    return found


def _expiry(key, listing):
    for fingerprint, expiry in _primaries(listing):
        if fingerprint.upper() == key.upper():
            return expiry or "never"
    return ""


def _day(seconds):
    if seconds == "never":
        return "never"
    return time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(int(seconds or 0)))


def _documents(root, key, maintainer, repository, releases):
    key = key.upper()
    readme = (root / "README.md").read_text()
    lines = readme.splitlines()
    security = (root / "SECURITY.md").read_text()
    found = []
    if reserved_domain(address_host(repository)):
        found.append(f"the repository's address {repository} is in a domain reserved never to be one"
                     " on the Internet: set the real one as ARRAY_TOOLS_REPOSITORY in"
                     f" cmake/Changelog.cmake, then run packaging/publish-key, {RECIPE}")
    if reserved_domain(address_host(releases)):
        found.append(f"the release page's address {releases} is in a domain reserved never to be"
                     " one on the Internet: set the real one as ARRAY_TOOLS_RELEASES in"
                     f" cmake/Changelog.cmake, then run packaging/publish-key, {RECIPE}")
    if "Releases are not yet signed" in readme:
        found.append("README.md still says that releases are not yet signed: give the key's"
                     f" fingerprint in its place, {RECIPE}")
    fingerprints = " ".join(sorted(set(re.findall(r"\b([0-9A-F]{40}|[0-9A-F]{64})\b", readme))))
    if fingerprints != key:
        found.append(f"README.md gives the fingerprint \"{fingerprints}\", not the signing key's"
                     f" {key}: give that one alone, {RECIPE}")
    signed_by = f"Signed-By: /usr/share/keyrings/array-tools-archive-keyring.gpg {key}"
    if signed_by not in lines:
        found.append(f"README.md's sources lines do not name the key in \"{signed_by}\"")
    if f"URIs: {repository}" not in lines:
        found.append("README.md's sources lines do not name the repository's address"
                     f" \"URIs: {repository}\" (ARRAY_TOOLS_REPOSITORY in cmake/Changelog.cmake)")
    if f"release={releases}VERSION/" not in lines:
        found.append("README.md's download lines do not name the release page in"
                     f" \"release={releases}VERSION/\" (ARRAY_TOOLS_RELEASES in"
                     f" cmake/Changelog.cmake): run packaging/publish-key, {RECIPE}")
    address = re.sub(r"^.*<(.*)>$", r"\1", maintainer)
    if f"<{address}>" not in security:
        found.append(f"SECURITY.md does not name the maintainer's address, as \"{maintainer}\""
                     " gives it (ARRAY_TOOLS_MAINTAINER in cmake/Changelog.cmake)")
    if key not in security:
        found.append(f"SECURITY.md does not give the signing key's fingerprint {key}")
    return found


def check(root, entry, key, allow_dirty):
    maintainer = entry["maintainer"]
    repository = setting("ARRAY_TOOLS_REPOSITORY", root)
    releases = setting("ARRAY_TOOLS_RELEASES", root)
    for name, address in (("ARRAY_TOOLS_REPOSITORY", repository), ("ARRAY_TOOLS_RELEASES", releases)):
        if not re.fullmatch(r"https?://[^/]+/(.*/)?", address):
            raise Stop(f"release: cmake/Changelog.cmake sets no {name} \"http(s)://HOST/PATH/\"")
    if key:
        _signed(root, key, maintainer, allow_dirty, repository, releases)
    git = (root / ".git").exists()
    if git:
        files = subprocess.run(["git", "ls-files", "-z"], cwd=root, stdout=subprocess.PIPE,
                               check=True).stdout.decode().split("\0")[:-1]
        described = subprocess.run(["file", "-N", "-F", "\t", "--"] + files, cwd=root,
                                   stdout=subprocess.PIPE, text=True).stdout if files else ""
        secret = [line.split("\t")[0] for line in described.splitlines()
                  if re.search(r"OpenPGP Secret Key|PGP private key block", line.split("\t", 1)[-1])]
        if secret:
            raise Stop("release: these tracked files hold a secret key; remove them from git, and"
                       " revoke the key:\n" + "\n".join(secret))
    if git and not allow_dirty:
        dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=all"], cwd=root,
                               stdout=subprocess.PIPE, text=True, check=True).stdout.rstrip("\n")
        if dirty:
            raise Stop("release: commit first: the release holds only what git tracks, and git shows"
                       " these\nchanged or untracked files (or give --allow-dirty):\n" + dirty)


def _signed(root, key, maintainer, allow_dirty, repository, releases):
    if not re.fullmatch(r"[0-9A-Fa-f]{40}|[0-9A-Fa-f]{64}", key):
        raise Stop(f"release: ARRAY_TOOLS_SIGNING_KEY is \"{key}\", not a key's full fingerprint"
                   " (gpg --list-secret-keys --with-colons shows it, on its fpr line)")
    if reserved_domain(mail_domain(maintainer)):
        raise Stop(f"release: a signed release is one to publish, and its maintainer \"{maintainer}\""
                   " cannot be reached: that address is in a domain reserved never to be one on the"
                   " Internet. Set the real name and address as ARRAY_TOOLS_MAINTAINER in"
                   " cmake/Changelog.cmake, and sign the changelog's top entry with them"
                   " (DEBFULLNAME=\"NAME\" DEBEMAIL=\"ADDRESS\" dch --changelog packaging/changelog"
                   " --no-multimaint -r \"\"), as HACKING.md's \"Cutting a release\" says.")
    if allow_dirty:
        raise Stop("release: a signed release holds only what git tracks: it takes no --allow-dirty")
    if subprocess.run(["gpg", "--batch", "--list-secret-keys", key], stdout=subprocess.DEVNULL,
                      stderr=subprocess.DEVNULL).returncode:
        raise Stop(f"release: gpg has no secret key {key} to sign with (GNUPGHOME:"
                   f" {os.environ.get('GNUPGHOME') or '~/.gnupg'})")
    published_key = root / "packaging" / "signing-key.gpg"
    listing = _gpg("--show-keys", str(published_key)) if published_key.exists() else ""
    if published_key.is_file() and not subprocess.run(
            ["file", "-b", str(published_key)], stdout=subprocess.PIPE,
            text=True).stdout.startswith("OpenPGP Public Key"):
        raise Stop("release: packaging/signing-key.gpg is not a public key as gpg --export writes it,"
                   " which gpgv reads: export it again without --armor")
    if key.upper() not in (fingerprint.upper() for fingerprint, _ in _primaries(listing)):
        raise Stop(f"release: {key} is not a key of packaging/signing-key.gpg, which users verify"
                   f" with: commit the maintainer's public key there first (gpg --export {key}"
                   " >packaging/signing-key.gpg), as HACKING.md's \"Cutting a release\" says")
    renew = (f"gpg --quick-set-expire {key} 2y, then packaging/publish-key {key}, and commit,"
             " as HACKING.md's \"The key's life\" says")
    held = _expiry(key, _gpg("--list-keys", key))
    published = _expiry(key, listing)
    now = int(time.time())
    if held == "never":
        raise Stop(f"release: the signing key {key} has no expiry: give it one, {renew}")
    if int(held or 0) <= now:
        raise Stop(f"release: the signing key {key} has expired, on {_day(held)}: renew it, {renew}")
    if int(held) - now < EXPIRY_DAYS * 86400:
        raise Stop(f"release: the signing key {key} expires within {EXPIRY_DAYS} days, on"
                   f" {_day(held)}: users' apt refuses the repository once it lapses, and a renewal"
                   f" reaches them only in a release. Renew it first: {renew}")
    if published != held:
        raise Stop(f"release: the signing key {key} expires on {_day(held)} in gpg's keyring but on"
                   f" {_day(published)} in packaging/signing-key.gpg, which users hold: publish the"
                   f" renewal first, packaging/publish-key {key}, and commit")
    found = _documents(root, key, maintainer, repository, releases)
    if found:
        raise Stop("\n".join("release: " + reason for reason in found))
