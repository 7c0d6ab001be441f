"""What a signed release publishes of its key and of the project's addresses, written into the tree
for the maintainer to read and commit before the release: the public key as gpg exports it, the
fingerprint and the addresses in README.md and SECURITY.md. It refuses an address in a domain
reserved never to be reached, as a signed release does; a refusal leaves every file as it was."""
import pathlib
import re
import subprocess
import sys

from releasing import Stop, addresses, settings, signing

ROOT = pathlib.Path(__file__).resolve().parents[2]


def read(path):
    """path's text, its line ends as they are."""
    with open(path, encoding="utf-8", newline="") as document:
        return document.read()


def readdress(text, old_repository, old_releases, repository, releases):
    """text with each old address in place of the new one. The longer is replaced first, through a
    mark: one may begin with the other, as https://HOST/ and https://HOST/releases/ do."""
    olds = sorted([(old_repository, "\x01repository\x01"), (old_releases, "\x01releases\x01")],
                  key=lambda pair: -len(pair[0]))
    for old, mark in olds:
        text = text.replace(old, mark)
    return text.replace("\x01repository\x01", repository).replace("\x01releases\x01", releases)


def publish(root, key):
    """Writes key's public key (a full fingerprint) and the documents that name it and the addresses into the tree at
    root, or refuses, having written nothing."""
    key = key.upper()
    names = ("ARRAY_TOOLS_MAINTAINER", "ARRAY_TOOLS_REPOSITORY", "ARRAY_TOOLS_RELEASES")
    maintainer, repository, releases = (settings.setting(name, root) for name in names)
    if not (maintainer and repository and releases):
        raise Stop("publish-key: cmake/Changelog.cmake sets no ARRAY_TOOLS_MAINTAINER, "
                   "ARRAY_TOOLS_REPOSITORY or ARRAY_TOOLS_RELEASES")
    for name, address, domain in ((names[0], maintainer, addresses.mail_domain(maintainer)),
                                  (names[1], repository, addresses.address_host(repository)),
                                  (names[2], releases, addresses.address_host(releases))):
        if addresses.reserved_domain(domain):
            raise Stop(f"publish-key: {name} \"{address}\" (cmake/Changelog.cmake) is in a domain "
                       "reserved never to be reached: set the real one there first, as HACKING.md's "
                       "\"Cutting a release\" says")
    readme, security = (read(root / name) for name in ("README.md", "SECURITY.md"))
    # The addresses as the README names them now: its sources' URIs line, its download lines' page.
    old_repository = re.search(r"^URIs: (.*)$", readme, re.M)
    old_releases = re.search(r"^release=(.*)VERSION/$", readme, re.M)
    if not (old_repository and old_repository.group(1) and old_releases and old_releases.group(1)):
        raise Stop("publish-key: README.md has no \"URIs:\" line or no \"release=...VERSION/\" line")
    exported = subprocess.run(["gpg", "--batch", "--export", key], stdout=subprocess.PIPE,
                              check=False, timeout=120).stdout
    if not exported:
        raise Stop(f"publish-key: gpg has no key {key} (GNUPGHOME: {signing.gnupg_home()})")
    signed = f"Releases are signed with the key whose fingerprint is `{key}`."
    said = r"^(Releases are signed with the key whose fingerprint is) .*$"
    readme = re.sub(r"^Releases are not yet signed: .*$", signed, readme, flags=re.M)
    readme = re.sub(said, lambda m: f"{m.group(1)} `{key}`.", readme, flags=re.M)
    readme = re.sub(r"^(Signed-By: [^ \n]*) .*$", lambda m: f"{m.group(1)} {key}", readme, flags=re.M)
    security = re.sub(r"^There is no signing key yet: .*$", signed, security, flags=re.M)
    security = re.sub(said, lambda m: f"{m.group(1)} `{key}`.", security, flags=re.M)
    security = re.sub(r"^Write to [^<\n]*<[^>\n]*>", lambda m: f"Write to {maintainer}", security,
                      flags=re.M)
    olds = (old_repository.group(1), old_releases.group(1), repository, releases)
    key_file = root / "packaging" / "signing-key.gpg"
    key_file.with_name("signing-key.gpg.new").write_bytes(exported)
    key_file.with_name("signing-key.gpg.new").replace(key_file)
    for name, text in (("README.md", readme), ("SECURITY.md", security)):
        with open(root / name, "w", encoding="utf-8", newline="") as document:
            document.write(readdress(text, *olds))


def command(arguments):
    """packaging/publish-key FINGERPRINT."""
    if len(arguments) != 1:
        print("usage: packaging/publish-key FINGERPRINT", file=sys.stderr)
        return 2
    if not signing.full_fingerprint(arguments[0]):
        print(f"publish-key: \"{arguments[0]}\" is not a key's full fingerprint", file=sys.stderr)
        return 2
    publish(ROOT, arguments[0])
    return 0
