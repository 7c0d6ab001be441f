"""Debian's source packages, unpacked, for notices to find the source files of a library's archive
members in, where the members carry no file names of their own (musl's) or are made from a module
definition file (MinGW-w64's import libraries), and for musl to build a copy of. Nothing else is
read of them.

Each is fetched once, by fetch() (packaging/fetch runs it), into
${XDG_CACHE_HOME:-~/.cache}/array-tools/source/SOURCE_VERSION, through a sources list, lists and
cache of its own for this machine's Debian release, and apt checks every file against the release's
signed index. folder() alone never fetches, so that a release, and each build in it, needs no
network. The folder's key file says what made it: this module, the source, its version and the
Debian release. A folder of another key is stale: fetch() fetches it again, and folder() refuses
it. Either says so. One run at a time writes there."""
import contextlib
import fcntl
import hashlib
import os
import pathlib
import shlex
import shutil
import sys

from releasing import Stop, jobs

MADE_BY = hashlib.sha256(pathlib.Path(__file__).read_bytes()).hexdigest()
KEY_PARTS = "the SHA-256 of packaging/releasing/debian_source.py, the source, its version, the Debian release"


def cache():
    home = os.environ.get("XDG_CACHE_HOME") or os.path.join(os.path.expanduser("~"), ".cache")
    return pathlib.Path(home) / "array-tools" / "source"


def codename(os_release=pathlib.Path("/etc/os-release")):
    """This machine's Debian release, as /etc/os-release names it."""
    try:
        lines = os_release.read_text(encoding="utf-8").splitlines()
    except OSError:
        lines = []
    for line in lines:
        name, _, value = line.partition("=")
        if name.strip() == "VERSION_CODENAME":
            words = shlex.split(value, comments=True)
            if words and words[0]:
                return words[0]
    raise Stop(f"debian-source: {os_release} names no Debian release")


@contextlib.contextmanager
def locked(folder):
    folder.mkdir(parents=True, exist_ok=True)
    with open(folder / "lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        yield


def read(path):
    try:
        return path.read_text(encoding="utf-8").rstrip("\n")
    except OSError:
        return ""


def stale(where, key):
    """Why the folder where is not the source that key names; '' where it is."""
    made = read(where / "key")
    if made == key and (where / "unpacked").exists():
        return ""
    if not where.exists():
        return "not fetched"
    return f'stale: made with the key "{made or "none"}", not "{key}" ({KEY_PARTS})'


def get(source, version, fetch):
    """The unpacked tree of source at version, fetched where fetch is true and it is not in the
    cache as its key says; and whether it was fetched."""
    release = codename()
    where = cache() / f"{source}_{version}"
    key = f"{MADE_BY} {source} {version} {release}"
    fetched = False
    with locked(cache()):
        why = stale(where, key)
        if why:
            if not fetch:
                raise Stop(f"debian-source: {source} {version} in {where} is {why}: packaging/fetch "
                           "fetches it, once, with the network")
            if where.exists():
                print(f"debian-source: {where} is {why}: fetched again", file=sys.stderr)
            download(source, version, release, where)
            fetched = True
        # Found by its name alone, in a folder that may have been moved.
        return where / "tree" / pathlib.PurePath(read(where / "unpacked")).name, fetched


def download(source, version, release, where):
    """Fetches source at version from Debian release into where, unpacked, with its key written
    last, so that a fetch cut short leaves a folder that no run takes."""
    shutil.rmtree(where, ignore_errors=True)
    for folder in ("lists/partial", "apt/archives/partial", "tree"):
        (where / folder).mkdir(parents=True)
    (where / "sources.list").write_text(
        "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] "
        f"http://deb.debian.org/debian {release} main\n", encoding="utf-8")
    apt = ["apt-get", "-q", "-o", f"Dir::Etc::SourceList={where}/sources.list",
           "-o", "Dir::Etc::SourceParts=/dev/null", "-o", f"Dir::State::Lists={where}/lists",
           "-o", f"Dir::Cache={where}/apt"]
    environment = dict(os.environ, LC_ALL="C")

    def step(arguments, cwd, failure):
        done = jobs.capture(arguments, cwd=cwd, env=environment)
        with open(where / "log", "a") as log:
            log.write(done.stdout + done.stderr)
        if done.returncode != 0:
            failed(failure)

    def failed(failure):
        # What it fetched no run may take.
        sys.stderr.write(read(where / "log") + "\n")
        shutil.rmtree(where, ignore_errors=True)
        raise Stop(f"debian-source: {failure}")

    # apt-get update exits 0 when it fetched nothing, unless told that any error is one.
    step([*apt, "-o", "APT::Update::Error-Mode=any", "update"], where,
         f"apt-get update cannot fetch Debian {release}'s signed source index for {source} {version}")
    step([*apt, "source", f"{source}={version}"], where / "tree",
         f"no source package {source} {version} from Debian {release}")
    unpacked = [path for path in (where / "tree").iterdir() if path.is_dir() and not path.is_symlink()]
    if len(unpacked) != 1:
        failed(f"apt unpacked no {source} {version}")
    (where / "unpacked").write_text(f"{unpacked[0]}\n", encoding="utf-8")
    (where / "key").write_text(f"{MADE_BY} {source} {version} {release}\n", encoding="utf-8")
    print(f"debian-source: fetched {source} {version} from Debian {release} into {where}",
          file=sys.stderr)


def folder(source, version, fetch=False):
    """The folder that holds Debian's source package source at version, unpacked: from the cache
    alone, or fetched there first where fetch is true."""
    return get(source, version, fetch)[0]


def fetch(source, version):
    """Fetches source at version into the cache where it is not there as its key says: True where
    it fetched it."""
    return get(source, version, True)[1]


def command(arguments):
    """packaging/debian-source [--fetch] SOURCE VERSION."""
    fetch = arguments[:1] == ["--fetch"]
    if fetch:
        arguments = arguments[1:]
    if len(arguments) != 2:
        print("usage: packaging/debian-source [--fetch] SOURCE VERSION", file=sys.stderr)
        return 2
    print(folder(*arguments, fetch=fetch))
    return 0
