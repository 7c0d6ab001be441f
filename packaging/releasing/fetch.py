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
import pathlib
import sys
import tempfile

from releasing import Stop, debian_source, jobs, musl, platforms

PACKAGING = pathlib.Path(__file__).resolve().parents[1]


def source_of(path):
    """(SOURCE, VERSION) of the installed package that holds the file at path; None for none."""
    try:
        path = pathlib.Path(path).resolve(strict=True) if path else None
    except OSError:
        path = None
    if path is None:
        return None
    found = jobs.capture(["dpkg", "-S", str(path)])
    package = found.stdout.split("\n", 1)[0].partition(": ")[0]
    if found.returncode != 0 or not package:
        return None
    done = jobs.capture(["dpkg-query", "-W", "-f=${source:Package} ${source:Version}", package])
    source = tuple(done.stdout.split())
    return source if done.returncode == 0 and len(source) == 2 else None


def import_library(triplet, name):
    """Where triplet's MinGW-w64 compiler finds name; '' where there is no such compiler."""
    try:
        return jobs.capture([f"{triplet}-gcc", f"-print-file-name={name}"]).stdout.strip()
    except OSError:
        return ""


def packages(platform, arch):
    """What platform's package reads for its Depends, fetched, as a job."""
    try:
        jobs.run([str(PACKAGING / "shlibdeps"), "--fetch", arch])
    except jobs.Failed:
        raise Stop(f"fetch: {platform}: no libc6:{arch} for its package's Depends") from None


def fetch_all():
    """Fetches what is not in the cache as its key says, and says what the cache now holds: the
    sources first, each at once with its stop, then the packages of every architecture at once, as
    apt spends a second on each architecture's lists."""
    rows = platforms.columns(["platform", "debian", "triplet", "musl", "musl-from"])
    fetched = False
    sources = set()
    for platform, arch, triplet, musl_triplet, musl_from in rows:
        if platform.startswith("linux-") and musl_from == "built":
            try:
                fetched |= musl.fetch()
            except Stop as stop:
                print(stop, file=sys.stderr)
                raise Stop(f"fetch: {platform}: no musl source to build its static programs with") \
                    from None
        elif platform.startswith("linux-"):
            library = source_of(f"/usr/lib/{musl_triplet}/libc.a")
            if not library:
                raise Stop(f"fetch: {platform}: no musl-dev:{arch} for its static programs, whose "
                           "notices read its source")
            sources.add(library)
        elif platform.startswith("windows-"):
            library = source_of(import_library(triplet, "libkernel32.a"))
            if not library:
                raise Stop(f"fetch: {platform}: no MinGW-w64 import libraries, whose notices read "
                           "their source")
            sources.add(library)
    sources = sorted(sources)
    for name, version in sources:
        fetched |= debian_source.fetch(name, version)
    with tempfile.TemporaryDirectory() as work:
        logs = [pathlib.Path(work) / f"{platform}.log" for platform, *_ in rows]
        try:
            jobs.at_once([(log, packages, platform, arch) for log, (platform, arch, *_)
                          in zip(logs, rows) if platform.startswith("linux-")])
        except Stop as stop:
            raise Stop(f"{stop}\nfetch: a package that a package's Depends come from cannot be "
                       "fetched: its log is above") from None
        said = "".join(log.read_text() for log in sorted(logs) if log.exists())
    print(said, end="")
    held = ", ".join(f"{name} {version}" for name, version in sources)
    print(f"fetch: {'' if fetched or said else 'nothing to fetch: '}in the cache, what a release "
          "reads from Debian: libc6 and libgcc-s1 of each foreign architecture that needs them, the "
          f"sources of {held}")


def command(arguments):
    """packaging/fetch."""
    if arguments:
        print("usage: packaging/fetch", file=sys.stderr)
        return 2
    fetch_all()
    return 0
