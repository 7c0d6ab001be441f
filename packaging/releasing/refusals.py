"""What a release refuses before it builds anything, each with its fix: addresses it cannot
publish, and for a signed release, which is one to publish, a key users could not verify or would
soon lose, documents that do not name the key and addresses, and a tree that is not what git
tracks. Any release refuses a committed secret key."""
import re
import subprocess
import time

from releasing import Stop, addresses, settings, signing

RECIPE = "as HACKING.md's \"Cutting a release\" says"
# The key signs only with this many days left: time for a renewed key's release to reach users.
EXPIRY_DAYS = 90


def address_forms(repository, releases):
    """Refuses an APT repository's address or a release page that is not "http(s)://HOST/PATH/"."""
    for name, address in (("ARRAY_TOOLS_REPOSITORY", repository), ("ARRAY_TOOLS_RELEASES", releases)):
        if not re.fullmatch(r"https?://[^/]+/(.*/)?", address):
            raise Stop(f"release: cmake/Changelog.cmake sets no {name} \"http(s)://HOST/PATH/\"")


def key_form(key):
    """Refuses a key that is not named by its full fingerprint."""
    if not signing.full_fingerprint(key):
        raise Stop(f"release: ARRAY_TOOLS_SIGNING_KEY is \"{key}\", not a key's full fingerprint "
                   "(gpg --list-secret-keys --with-colons shows it, on its fpr line)")


def reachable_maintainer(maintainer):
    """Refuses a maintainer whose address is in a domain reserved never to be reached."""
    if addresses.reserved_domain(addresses.mail_domain(maintainer)):
        raise Stop(f"release: a signed release is one to publish, and its maintainer \"{maintainer}\" "
                   "cannot be reached: that address is in a domain reserved never to be one on the "
                   "Internet. Set the real name and address as ARRAY_TOOLS_MAINTAINER in "
                   "cmake/Changelog.cmake, and sign the changelog's top entry with them "
                   "(DEBFULLNAME=\"NAME\" DEBEMAIL=\"ADDRESS\" dch --changelog packaging/changelog "
                   "--no-multimaint -r \"\"), as HACKING.md's \"Cutting a release\" says.")


def day(moment):
    """A moment, seconds since the epoch, as a reader takes it."""
    return "never" if moment is None else time.strftime("%Y-%m-%d %H:%M UTC", time.gmtime(moment))


def key_life(key, held, published, now):
    """Refuses a key by its life as users' apt reads it: held, its expiry in gpg's keyring, and
    published, in packaging/signing-key.gpg (seconds since the epoch, None for none). apt refuses an
    index whose key has lapsed (Debian 12 warns, keeps the old index and exits 0, so updates stop
    quietly), and a renewal reaches users only in a package, with an upgrade: so the key signs only
    with EXPIRY_DAYS left, and as users hold it. A key with no expiry, lost or stolen with its
    revocation certificate lost, would stay good for ever."""
    renew = (f"gpg --quick-set-expire {key} 2y, then packaging/publish-key {key}, and commit, "
             "as HACKING.md's \"The key's life\" says")
    if held is None:
        raise Stop(f"release: the signing key {key} has no expiry: give it one, {renew}")
    if held <= now:
        raise Stop(f"release: the signing key {key} has expired, on {day(held)}: renew it, {renew}")
    if held - now < EXPIRY_DAYS * 86400:
        raise Stop(f"release: the signing key {key} expires within {EXPIRY_DAYS} days, on {day(held)}: "
                   "users' apt refuses the repository once it lapses, and a renewal reaches them only "
                   f"in a release. Renew it first: {renew}")
    if published != held:
        raise Stop(f"release: the signing key {key} expires on {day(held)} in gpg's keyring but on "
                   f"{day(published)} in packaging/signing-key.gpg, which users hold: publish the "
                   f"renewal first, packaging/publish-key {key}, and commit")


def published_key(root, key, now):
    """Refuses a key that gpg cannot sign with, or that is not the one users verify with, the
    primary keys of packaging/signing-key.gpg, as gpg --export writes it, or whose life is short."""
    if subprocess.run(["gpg", "--batch", "--list-secret-keys", key], capture_output=True,
                      timeout=120).returncode != 0:
        raise Stop(f"release: gpg has no secret key {key} to sign with (GNUPGHOME: {signing.gnupg_home()})")
    path = root / "packaging" / "signing-key.gpg"
    published = dict(signing.primary_keys("--show-keys", str(path)))
    # gpgv, which every Debian has, reads a key as gpg --export writes it, not an armoured one.
    if path.is_file() and signing.first_packet(path.read_bytes()) != signing.PUBLIC_KEY:
        raise Stop("release: packaging/signing-key.gpg is not a public key as gpg --export writes it, "
                   "which gpgv reads: export it again without --armor")
    if key.upper() not in published:
        raise Stop(f"release: {key} is not a key of packaging/signing-key.gpg, which users verify with: "
                   f"commit the maintainer's public key there first (gpg --export {key} "
                   ">packaging/signing-key.gpg), as HACKING.md's \"Cutting a release\" says")
    held = dict(signing.primary_keys("--list-keys", key)).get(key.upper(), 0)
    key_life(key, held, published[key.upper()], now)


def documents(root, key, maintainer, repository, releases):
    """What a signed release by key refuses in the documents it publishes, a reason a line, each
    with its fix: the README must give the key's fingerprint, no other, the repository's address and
    the release page, and say no more that releases are unsigned; SECURITY.md must name the
    maintainer's address and the key. Nothing is published at a reserved domain."""
    key = key.upper()
    readme = (root / "README.md").read_text(encoding="utf-8")
    security = (root / "SECURITY.md").read_text(encoding="utf-8")
    lines = readme.splitlines()
    reasons = []
    for what, address, name in (("the repository's address", repository, "ARRAY_TOOLS_REPOSITORY"),
                                ("the release page's address", releases, "ARRAY_TOOLS_RELEASES")):
        if addresses.reserved_domain(addresses.address_host(address)):
            reasons.append(f"{what} {address} is in a domain reserved never to be one on the Internet: "
                           f"set the real one as {name} in cmake/Changelog.cmake, then run "
                           f"packaging/publish-key, {RECIPE}")
    if "Releases are not yet signed" in readme:
        reasons.append("README.md still says that releases are not yet signed: give the key's "
                       f"fingerprint in its place, {RECIPE}")
    fingerprints = " ".join(sorted(set(re.findall(r"\b([0-9A-F]{40}|[0-9A-F]{64})\b", readme))))
    if fingerprints != key:
        reasons.append(f"README.md gives the fingerprint \"{fingerprints}\", not the signing key's "
                       f"{key}: give that one alone, {RECIPE}")
    signed_by = f"Signed-By: /usr/share/keyrings/array-tools-archive-keyring.gpg {key}"
    if signed_by not in lines:
        reasons.append(f"README.md's sources lines do not name the key in \"{signed_by}\"")
    if f"URIs: {repository}" not in lines:
        reasons.append("README.md's sources lines do not name the repository's address "
                       f"\"URIs: {repository}\" (ARRAY_TOOLS_REPOSITORY in cmake/Changelog.cmake)")
    if f"release={releases}VERSION/" not in lines:
        reasons.append("README.md's download lines do not name the release page in "
                       f"\"release={releases}VERSION/\" (ARRAY_TOOLS_RELEASES in "
                       f"cmake/Changelog.cmake): run packaging/publish-key, {RECIPE}")
    address = re.sub(r"^.*<(.*)>$", r"\1", maintainer)
    if f"<{address}>" not in security:
        reasons.append("SECURITY.md does not name the maintainer's address, as "
                       f"\"{maintainer}\" gives it (ARRAY_TOOLS_MAINTAINER in cmake/Changelog.cmake)")
    if key not in security:
        reasons.append(f"SECURITY.md does not give the signing key's fingerprint {key}")
    return reasons


def committed_secrets(root):
    """Refuses tracked files that hold a secret key, which the source archive would publish."""
    names = subprocess.run(["git", "ls-files", "-z"], cwd=root, capture_output=True, check=True,
                           timeout=120).stdout.split(b"\0")
    # A link is archived as a link, not as what it leads to.
    files = [(name, root / name.decode(errors="surrogateescape")) for name in names if name]
    secret = [name for name, path in files if path.is_file() and not path.is_symlink()
              and signing.holds_secret_key(path.read_bytes())]
    if secret:
        raise Stop("release: these tracked files hold a secret key; remove them from git, and revoke "
                   "the key:\n" + "\n".join(name.decode(errors="replace") for name in secret))


def clean_tree(root):
    """Refuses a change not committed, or a file neither tracked nor ignored: the release holds
    only what git tracks."""
    dirty = subprocess.run(["git", "status", "--porcelain", "--untracked-files=all"], cwd=root,
                           capture_output=True, text=True, check=True, timeout=120).stdout
    if dirty:
        raise Stop("release: commit first: the release holds only what git tracks, and git shows "
                   "these\nchanged or untracked files (or give --allow-dirty):\n" + dirty.rstrip("\n"))


def check(root, entry, key, allow_dirty, now=None):
    """Everything a release checks before it builds, in this order, a Stop at the first refusal.
    entry: settings.entry's; key: ARRAY_TOOLS_SIGNING_KEY's fingerprint, '' for an unsigned release,
    which is for testing and says so. now: the moment the key's life is read at."""
    repository = settings.setting("ARRAY_TOOLS_REPOSITORY", root)
    releases = settings.setting("ARRAY_TOOLS_RELEASES", root)
    address_forms(repository, releases)
    if key:
        key_form(key)
        reachable_maintainer(entry["maintainer"])
        if allow_dirty:
            raise Stop("release: a signed release holds only what git tracks: it takes no --allow-dirty")
        published_key(root, key, time.time() if now is None else now)
        reasons = documents(root, key, entry["maintainer"], repository, releases)
        if reasons:
            raise Stop("\n".join("release: " + reason for reason in reasons))
    else:
        print("release: unsigned, as ARRAY_TOOLS_SIGNING_KEY is not set: for testing, not to publish",
              flush=True)
    if (root / ".git").exists():
        committed_secrets(root)
        if not allow_dirty:
            clean_tree(root)
