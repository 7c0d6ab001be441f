"""Every Debian package of the release, one row an architecture: its control fields, its files,
lintian's and hardening-check's verdicts, its Depends against what dpkg-shlibdeps and the programs'
own symbol versions ask, its install on Debian 13 where Debian 12 lacks the architecture, and its
programs run, natively or under the build's qemu, also on the older processors the table names."""
import concurrent.futures
import hashlib
import io
import os
import re
import subprocess
import tarfile

import pytest

import artifacts
import expected
import programs
from conftest import ROOT

LINUX = artifacts.rows("linux-")
# lintian's own verdict is its status: a tag of any severity fails, an overridden one, which it does
# not show, does not. It spends its seconds a package mostly on its own start: all run at once.
LINTIAN_OPTIONS = ["--fail-on", "error,warning,info,pedantic,experimental", "--display-info", "--pedantic", "-E"]
LINTIAN_TIMEOUT = 900
# apt's lists come from a mirror over the network.
APT_TIMEOUT = 900
PLANTED_TAG = "I: array-tools: spelling-error-in-description recieves"


def by_arch(table):
    return pytest.mark.parametrize("row", table, ids=[row["debian"] for row in table])


def deb_of(dist, row):
    return dist / f"array-tools_{dist.name}_{row['debian']}.deb"


def control(deb, field):
    return artifacts.run(deb.name, ["dpkg-deb", "-f", deb, field]).strip()


@pytest.fixture(scope="session")
def unpacked(dist, tmp_path_factory):
    """A row's package, unpacked by dpkg-deb -x into a folder of its own, once: (deb, its root)."""
    roots = {}

    def unpack(row):
        deb = deb_of(dist, row)
        if deb.name not in roots:
            root = tmp_path_factory.mktemp(f"deb-{row['debian']}")
            artifacts.run(deb.name, ["dpkg-deb", "-x", deb, root])
            roots[deb.name] = root
        return deb, roots[deb.name]
    return unpack


def outcome(command, timeout):
    """command's status and output, its stall a failure that says so."""
    try:
        done = subprocess.run([str(word) for word in command], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        return None, f"{command[0]} still running after {timeout} s"
    return done.returncode, done.stdout + done.stderr


def planted_deb(deb, out, override=None):
    """deb as out with a spelling error in its description, which lintian tags at info, and with the
    lintian override given, beside the package's own, which a package with a key has for its keyring."""
    root = out.parent / f"{out.name}.root"
    artifacts.run(deb.name, ["dpkg-deb", "-R", deb, root])
    lines = (root / "DEBIAN/control").read_text().splitlines(keepends=True)
    at = next(i for i, line in enumerate(lines) if line.startswith("Description:")) + 1
    lines.insert(at, " Planted: each run recieves this line.\n")
    (root / "DEBIAN/control").write_text("".join(lines))
    if override:
        folder = root / "usr/share/lintian/overrides"
        folder.mkdir(parents=True, exist_ok=True)
        for made in (folder, folder.parent, folder.parent.parent):
            made.chmod(0o755)
        with (folder / "array-tools").open("a") as overrides:
            overrides.write(override + "\n")
        (folder / "array-tools").chmod(0o644)
        files = sorted(path for path in (root / "usr").rglob("*") if path.is_file() and not path.is_symlink())
        (root / "DEBIAN/md5sums").write_text("".join(
            f"{hashlib.md5(path.read_bytes()).hexdigest()}  {path.relative_to(root)}\n" for path in files))
    artifacts.run(out.name, ["dpkg-deb", "--root-owner-group", "-b", root, out])
    return out


# The planted packages: lintian must fail the first on its info tag, and pass the second.
PLANTED = [
    ("info", None),
    ("overridden", "array-tools: spelling-error-in-description recieves receives"),
]


@pytest.fixture(scope="session", autouse=True)
def lintian(dist, tmp_path_factory):
    """lintian on every package and on the planted ones, all begun at once: name -> a future of
    (status, output)."""
    native = deb_of(dist, next(row for row in LINUX if row["run"] == "native"))
    folder = tmp_path_factory.mktemp("lintian-planted")
    debs = [deb_of(dist, row) for row in LINUX]
    debs += [planted_deb(native, folder / f"planted-{name}.deb", override) for name, override in PLANTED]
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(debs)) as pool:
        futures = {deb.name: pool.submit(outcome, ["lintian", *LINTIAN_OPTIONS, deb], LINTIAN_TIMEOUT)
                   for deb in debs}
        yield futures
        for future in futures.values():
            future.cancel()


def debian13_architectures():
    """The architectures of packages that Debian 12 has no packages of here: their Depends come from
    the cross toolchain's shlibs."""
    foreign = subprocess.run(["dpkg", "--print-foreign-architectures"], capture_output=True, text=True,
                             check=True, timeout=60).stdout.split()
    return [row for row in LINUX if row["run"] != "native" and row["debian"] not in foreign]


DEBIAN13 = debian13_architectures()


def debian13(arch, deb, root):
    """apt's simulated install of deb, from nothing, on Debian 13 of arch, with lists of its own."""
    for folder in ("lists/partial", "archives/partial"):
        (root / folder).mkdir(parents=True)
    (root / "status").touch()
    status, targets = outcome(["apt-get", "indextargets", "--format", "$(CODENAME) $(REPO_URI)"], 60)
    mirror = next((words[1] for words in map(str.split, targets.splitlines())
                   if len(words) == 2 and "-" not in words[0]), None)
    if status != 0 or not mirror:
        return f"apt's own lists name no mirror: {targets}"
    (root / "sources.list").write_text(
        f"deb [arch={arch} signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] {mirror} trixie main\n")
    options = [f"-oDir::Etc::SourceList={root}/sources.list", "-oDir::Etc::SourceParts=/nonexistent",
               f"-oDir::State::Lists={root}/lists", f"-oDir::Cache::Archives={root}/archives",
               f"-oDir::State::status={root}/status", f"-oAPT::Architecture={arch}",
               f"-oAPT::Architectures={arch}", "-oDebug::NoLocking=1"]
    status, said = outcome(["apt-get", *options, "-oAPT::Update::Error-Mode=any", "update"], APT_TIMEOUT)
    if status != 0:
        return f"apt-get update fails ({status}):\n{said}"
    status, said = outcome(["apt-get", *options, "install", "--simulate", "--no-install-recommends", deb],
                           APT_TIMEOUT)
    if status != 0 or not re.search(r"(?m)^Inst array-tools ", said):
        return f"apt-get install --simulate does not install it ({status}):\n{said}"
    return None


@pytest.fixture(scope="session", autouse=True)
def debian13_trials(dist, tmp_path_factory):
    """Each Debian 13 trial, begun at once, as its lists take a while to fetch: arch -> a future of
    what is wrong, or None."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(len(DEBIAN13), 1)) as pool:
        futures = {row["debian"]: pool.submit(debian13, row["debian"], deb_of(dist, row),
                                              tmp_path_factory.mktemp(f"debian13-{row['debian']}"))
                   for row in DEBIAN13}
        yield futures
        for future in futures.values():
            future.cancel()


def deb_files(deb):
    """The files deb installs, below /usr, sorted, as dpkg-deb gives its data."""
    data = subprocess.run(["dpkg-deb", "--fsys-tarfile", str(deb)], capture_output=True, check=True,
                          timeout=artifacts.TOOL_TIMEOUT).stdout
    with tarfile.open(fileobj=io.BytesIO(data)) as members:
        return sorted(member.name.removeprefix("./").removeprefix("usr/")
                      for member in members if not member.isdir())


@by_arch(LINUX)
def test_architecture(dist, row):
    deb = deb_of(dist, row)
    assert control(deb, "Architecture") == row["debian"], f"{deb.name}: another Architecture"


@by_arch(LINUX)
def test_holds_an_installs_files(dist, row, source_tree):
    deb = deb_of(dist, row)
    files, install = deb_files(deb), expected.installed_files(source_tree)
    assert files == install, f"{deb.name}: other files than an install's: {files}, not {install}"


@by_arch(LINUX)
def test_lintian(dist, row, lintian):
    deb = deb_of(dist, row)
    status, said = lintian[deb.name].result()
    # A failure shows lintian's output: its tags, and its warning that it runs as root, which CI's
    # machine does.
    if status == 2:
        pytest.fail(f"{deb.name}: lintian tags neither fixed nor overridden:\n{said}", pytrace=False)
    if status != 0:
        pytest.fail(f"{deb.name}: lintian failed, status {status}:\n{said}", pytrace=False)


@pytest.mark.parametrize("name, override", PLANTED, ids=[name for name, _ in PLANTED])
def test_lintian_on_a_planted_tag(name, override, lintian):
    status, said = lintian[f"planted-{name}.deb"].result()
    if override:
        assert status == 0, f"lintian fails a package whose one tag is overridden ({status}):\n{said}"
    else:
        assert status != 0, "lintian passes a package with an info tag"
        assert re.search(f"(?m)^{re.escape(PLANTED_TAG)}", said), \
            f"lintian fails the planted package, but not on its info tag:\n{said}"


@by_arch(LINUX)
def test_hardening(row, unpacked):
    deb, root = unpacked(row)
    # Control-flow protection is not among the distribution's defaults.
    status, said = outcome(["hardening-check", "--nocfprotection", *sorted((root / "usr/bin").iterdir())],
                           artifacts.TOOL_TIMEOUT)
    assert status == 0, f"{deb.name}: a program lacks a hardening property:\n{said}"


@by_arch(LINUX)
def test_depends_is_what_dpkg_shlibdeps_gives(row, unpacked, tmp_path):
    deb, root = unpacked(row)
    # dpkg-shlibdeps runs for the package's architecture, as packaging/shlibdeps sets it up.
    (tmp_path / "debian").mkdir()
    (tmp_path / "debian/control").touch()
    given = artifacts.run(deb.name, [ROOT / "packaging/shlibdeps", "-O",
                                     *[f"-e{program}" for program in sorted((root / "usr/bin").iterdir())]],
                          cwd=tmp_path, env={**os.environ, "DEB_HOST_ARCH": row["debian"]})
    shlibs = given.strip().removeprefix("shlibs:Depends=")
    depends = control(deb, "Depends")
    assert depends == shlibs, \
        f"{deb.name}: Depends is \"{depends}\", but dpkg-shlibdeps gives \"{shlibs}\" for its programs"


@by_arch(LINUX)
def test_c_library_is_no_older_than_its_programs_ask(row, unpacked):
    deb, root = unpacked(row)
    # Read from the programs themselves: the C library no older than the newest symbol version they
    # ask of it, which a system that apt installs the package on must have.
    versions = re.findall(r"GLIBC_([0-9][0-9.]*)", artifacts.run(
        deb.name, ["readelf", "-VW", *sorted((root / "usr/bin").iterdir())]))
    assert versions, f"{deb.name}: its programs ask the C library for no symbol version"
    needed = max(versions, key=lambda version: [int(part) for part in version.split(".") if part])
    depends = control(deb, "Depends")
    floor = re.search(r"\blibc6(:[a-z0-9]+)? \(>= ([0-9.]+)\)", depends)
    ok = floor and subprocess.run(["dpkg", "--compare-versions", floor[2], "ge", needed], timeout=60).returncode == 0
    assert ok, f"{deb.name}: its programs need the C library {needed}, but Depends asks for " \
               f"\"{floor[2] if floor else 'none'}\": {depends}"


X86_32 = [row for row in LINUX if re.match(r"i.86-", row["triplet"])]


@by_arch(X86_32)
def test_only_the_means_need_sse2(row, unpacked):
    # On 32-bit x86 only the means need SSE2; the package says so.
    deb, root = unpacked(row)
    assert artifacts.sse_registers(deb.name, root / "usr/bin/array_search") == 0, \
        f"{deb.name}: array_search uses SSE registers"
    assert control(deb, "Pre-Depends") == "sse2-support", f"{deb.name}: no Pre-Depends on sse2-support"


@by_arch(DEBIAN13)
def test_apt_installs_it_on_debian_13(dist, row, debian13_trials):
    wrong = debian13_trials[row["debian"]].result()
    name = deb_of(dist, row).name
    artifacts.passes(wrong and f"{name}: apt does not install it on Debian 13's {row['debian']}: {wrong}")


@artifacts.on_each_processor(LINUX, "debian")
def test_programs_run(row, cpu, unpacked, release_work):
    deb, root = unpacked(row)
    # The package's programs with the sysroot's libraries alone, as the build's toolchain file runs them.
    emulator = artifacts.emulator(release_work, row["platform"])
    wrong = programs.run_both(f"{deb.name}{f' on {cpu}' if cpu else ''}", root / "usr/bin", emulator,
                              env={"QEMU_CPU": cpu} if cpu else None)
    artifacts.passes(wrong)
