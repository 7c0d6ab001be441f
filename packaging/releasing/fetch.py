"""What a release reads from Debian and cannot make here, fetched once into
${XDG_CACHE_HOME:-~/.cache}/array-tools/, for every platform of packaging/platforms:
- libc6 and libgcc-s1 of each foreign architecture whose package's Depends come from them
  (shlibdeps);
- musl's source package, which musl builds for an architecture that Debian has no musl-dev for;
- the source packages that notices reads the files of: musl's, of each static archive's
  musl-dev:ARCH, and MinGW-w64's, of each zip's import libraries (debian_source).
Each stays in the cache while it is what is asked, keyed by what made it, and is fetched again where
it is stale, which is said. A fetch that fails stops it, named.

The release runs it before it builds, and nothing else in a release fetches: once it has run here,
a release needs no network, until apt's lists, a package or these modules change what is asked."""
import concurrent.futures
import os
import pathlib
import signal
import subprocess
import sys
import threading

from releasing import Stop, debian_source, musl

PACKAGING = pathlib.Path(__file__).resolve().parents[1]


def columns(*names):
    """The rows of packaging/platforms with the named columns, from its one reader."""
    done = subprocess.run([PACKAGING / "platform-columns", *names], stdout=subprocess.PIPE,
                          text=True, check=True)
    return [line.split() for line in done.stdout.splitlines()]


def source_of(path):
    """(SOURCE, VERSION) of the installed package that holds the file at path; None for none."""
    try:
        path = pathlib.Path(path).resolve(strict=True) if path else None
    except OSError:
        path = None
    if path is None:
        return None
    found = subprocess.run(["dpkg", "-S", path], stdout=subprocess.PIPE,
                           stderr=subprocess.DEVNULL, text=True)
    package = found.stdout.split("\n", 1)[0].partition(": ")[0]
    if found.returncode != 0 or not package:
        return None
    done = subprocess.run(["dpkg-query", "-W", "-f=${source:Package} ${source:Version}", package],
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    source = tuple(done.stdout.split())
    return source if done.returncode == 0 and len(source) == 2 else None


def import_library(triplet, name):
    """Where triplet's MinGW-w64 compiler finds name; '' where there is no such compiler."""
    try:
        return subprocess.run([f"{triplet}-gcc", f"-print-file-name={name}"], stdout=subprocess.PIPE,
                              text=True).stdout.strip()
    except OSError:
        return ""


class Children:
    """The packages' fetches, each a child of its own, in its own process group, all at once: apt
    spends a second on each architecture's lists. However the fetch ends, each child still running
    is ended, with all it started, before it returns."""

    def __init__(self):
        self.lock = threading.Lock()
        self.running = []
        self.ending = False

    def run(self, arguments):
        """Its status and all it printed."""
        with self.lock:
            if self.ending:
                return 128 + signal.SIGTERM, ""
            child = subprocess.Popen(arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.STDOUT, text=True, start_new_session=True)
            self.running.append(child)
        said = child.communicate()[0]
        with self.lock:
            self.running.remove(child)
        # A signal's end is the shell's status for it.
        return (128 - child.returncode if child.returncode < 0 else child.returncode), said

    def end(self):
        with self.lock:
            self.ending = True
            for child in self.running:
                try:
                    os.killpg(child.pid, signal.SIGTERM)
                except ProcessLookupError:
                    pass


def packages(children, platform, arch):
    """What platform's package reads for its Depends, fetched: the status and what it said."""
    status, said = children.run([PACKAGING / "shlibdeps", "--fetch", arch])
    if status != 0:
        said += f"fetch: {platform}: no libc6:{arch} for its package's Depends\n"
    return status, said


def fetch_all():
    """Fetches what is not in the cache as its key says, and says what the cache now holds."""
    rows = columns("platform", "debian", "triplet", "musl", "musl-from")
    linux = [row for row in rows if row[0].startswith("linux-")]
    children = Children()
    fetched = False
    with concurrent.futures.ThreadPoolExecutor(max(len(linux), 1)) as pool:
        try:
            jobs = {platform: pool.submit(packages, children, platform, arch)
                    for platform, arch, *_ in linux}
            sources = set()
            for platform, arch, triplet, musl_triplet, musl_from in rows:
                if platform.startswith("linux-") and musl_from == "built":
                    try:
                        fetched |= musl.fetch()
                    except Stop as stop:
                        print(stop, file=sys.stderr)
                        raise Stop(f"fetch: {platform}: no musl source to build its static programs "
                                   "with") from None
                elif platform.startswith("linux-"):
                    library = source_of(f"/usr/lib/{musl_triplet}/libc.a")
                    if not library:
                        raise Stop(f"fetch: {platform}: no musl-dev:{arch} for its static programs, "
                                   "whose notices read its source")
                    sources.add(library)
                elif platform.startswith("windows-"):
                    library = source_of(import_library(triplet, "libkernel32.a"))
                    if not library:
                        raise Stop(f"fetch: {platform}: no MinGW-w64 import libraries, whose "
                                   "notices read their source")
                    sources.add(library)
            sources = sorted(sources)
            for name, version in sources:
                fetched |= debian_source.fetch(name, version)
            failed = False
            said = []
            for platform, job in sorted(jobs.items()):
                status, log = job.result()
                said.append(log)
                fetched |= bool(log)
                if status != 0:
                    print(f"fetch: {platform} failed with status {status}, its log:\n{log}", end="",
                          file=sys.stderr)
                    failed = True
            if failed:
                raise Stop("fetch: a package that a package's Depends come from cannot be fetched: "
                           "its log is above")
        finally:
            children.end()
    print("".join(said), end="")
    held = ", ".join(f"{name} {version}" for name, version in sources)
    print(f"fetch: {'' if fetched else 'nothing to fetch: '}in the cache, what a release reads "
          f"from Debian: libc6 and libgcc-s1 of each foreign architecture that needs them, the "
          f"sources of {held}")


def command(arguments):
    """packaging/fetch."""
    if arguments:
        print("usage: packaging/fetch", file=sys.stderr)
        return 2
    fetch_all()
    return 0
