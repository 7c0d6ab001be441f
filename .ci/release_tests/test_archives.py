"""Every static archive and zip of the release, unpacked as a user unpacks it into a fresh folder:
its files, what its NOTICES says of musl, that its programs are static (PIEs where the table says)
and run, natively, under qemu, also on the older processors the table names, or under wine in a
fresh prefix of their own, as a user's Windows has nothing of the build's either."""
import concurrent.futures
import os
import re
import shutil
import subprocess
import warnings

import pytest

import artifacts
import programs

LINUX = artifacts.rows("linux-")
WINDOWS = artifacts.rows("windows-")
ARCHIVE_FILES = ["LICENSE", "NOTICES", "README", "array_mean", "array_mean.1.gz", "array_search", "array_search.1.gz"]
ZIP_FILES = ["LICENSE.txt", "NOTICES.txt", "README.txt", "array_mean.exe", "array_search.exe"]
# wineboot makes a prefix in seconds, but a busy machine stretches that.
WINEBOOT_TIMEOUT = 600


def by_platform(table):
    return pytest.mark.parametrize("row", table, ids=[row["platform"] for row in table])


def name_of(dist, row):
    suffix = ".zip" if row["platform"].startswith("windows-") else ".tar.gz"
    return f"array-tools-{dist.name}-{row['platform']}{suffix}"


@pytest.fixture(scope="session")
def unpacked(dist, tmp_path_factory):
    """A row's archive or zip, unpacked once into a fresh folder: (its name, its folder)."""
    folders = {}

    def unpack(row):
        name = name_of(dist, row)
        if name not in folders:
            folders[name] = artifacts.unpack(dist / name, tmp_path_factory.mktemp(row["platform"]))
        return name, folders[name]
    return unpack


def wineboot(prefix, env):
    """Makes a fresh wine prefix; what is wrong, or None. wineboot has failed in CI once, with status
    53 and its output not kept: a failure now keeps its output, and a second fresh prefix is tried
    once, which a warning says."""
    said = ""
    for attempt in (1, 2):
        try:
            done = subprocess.run(["wineboot", "-i"], env=env, stdin=subprocess.DEVNULL, capture_output=True,
                                  text=True, timeout=WINEBOOT_TIMEOUT)
            status, said = done.returncode, said + done.stdout + done.stderr
        except subprocess.TimeoutExpired:
            status = f"still running after {WINEBOOT_TIMEOUT} s"
        if status == 0:
            return None
        if attempt == 1:
            warnings.warn(f"wineboot failed with status {status}; once more, in a fresh prefix")
            subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)
            shutil.rmtree(prefix, ignore_errors=True)
    return f"wine cannot make a fresh prefix for the zips ({status}):\n{said}"


@pytest.fixture(scope="session", autouse=True)
def wine(tmp_path_factory):
    """The zips' wine prefix, begun with the first check: a future of its environment."""
    prefix = tmp_path_factory.mktemp("wine")
    env = {**os.environ, "WINEPREFIX": str(prefix), "WINEDEBUG": "-all"}
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
        booting = pool.submit(wineboot, prefix, env)
        yield booting, {"WINEPREFIX": str(prefix), "WINEDEBUG": "-all"}
    subprocess.run(["wineserver", "-k"], env=env, capture_output=True, timeout=60)


@by_platform(LINUX + WINDOWS)
def test_archive_files(row, unpacked):
    name, folder = unpacked(row)
    found = artifacts.names_in(folder)
    expected = ZIP_FILES if row in WINDOWS else ARCHIVE_FILES
    assert found == expected, f"{name}: other files than {', '.join(expected)}: {found}"


@by_platform(LINUX)
def test_notices_name_musl_and_offer_no_source(row, unpacked):
    name, folder = unpacked(row)
    # musl and libgcc ask for no source nor any offer of it, and the notices' own text, before the
    # licences' (the GPL's speaks of offers), makes none; it names musl as the link took it in.
    own = re.split(r"(?m)^=== ", (folder / "NOTICES").read_text(), maxsplit=1)[0]
    assert re.search(r"(?m)^musl [^ ]*, from Debian's musl-dev", own), f"{name}: NOTICES names no musl"
    offer = re.search(r"snapshot\.debian\.org|offer|three years", own, re.IGNORECASE)
    assert not offer, f"{name}: NOTICES offers a source that nothing linked asks for: \"{offer[0] if offer else ''}\""


@by_platform(LINUX)
@pytest.mark.parametrize("program", ["array_mean", "array_search"])
def test_programs_are_static(row, program, unpacked):
    name, folder = unpacked(row)
    # A real static PIE: position-independent, with no program interpreter and no shared library.
    elf = artifacts.run(name, ["readelf", "-hldW", folder / program])
    assert not re.search(r"INTERP|\(NEEDED\)", elf), \
        f"{name}: {program} has a program interpreter or needs a shared library"
    if row["static-pie"] == "yes":
        assert re.search(r"(?m)^ *Type: *DYN", elf), f"{name}: {program} is not a static PIE"


@artifacts.on_each_processor(LINUX, "platform")
def test_archive_programs_run(row, cpu, unpacked, release_work):
    name, folder = unpacked(row)
    # With no library at all, as the static build's toolchain file runs them.
    emulator = artifacts.emulator(release_work, f"{row['platform']}-static")
    wrong = programs.run_both(f"{name}{f' on {cpu}' if cpu else ''}", folder, emulator,
                              env={"QEMU_CPU": cpu} if cpu else None)
    artifacts.passes(wrong)


@by_platform(WINDOWS)
def test_zip_texts_are_cr_lf(row, unpacked):
    name, folder = unpacked(row)
    for text in sorted(folder.glob("*.txt")):
        lines = text.read_bytes().split(b"\n")
        bare = [number for number, line in enumerate(lines, 1)
                if not line.endswith(b"\r") and (line or number < len(lines))]
        assert not bare, f"{name}: {text.name} is not CR LF text: line {bare[0]} ends without CR"


@by_platform(WINDOWS)
def test_zip_programs_run_under_wine(row, unpacked, wine):
    name, folder = unpacked(row)
    booting, env = wine
    wrong = booting.result()
    artifacts.passes(wrong)
    wrong = programs.run_both(name, folder, "wine", ".exe", env=env)
    artifacts.passes(wrong)


@by_platform([row for row in WINDOWS if re.match(r"i.86-", row["triplet"])])
def test_zip_search_has_no_sse(row, unpacked):
    name, folder = unpacked(row)
    assert artifacts.sse_registers(name, folder / "array_search.exe") == 0, \
        f"{name}: array_search.exe uses SSE registers"
