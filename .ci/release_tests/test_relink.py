"""Every static archive and zip of the release, relinked as its NOTICES says: each unpacked with the
source archive that NOTICES names into a fresh folder, and each line of its relinking block run as
written there, FOLDER a folder of the check's, all archives at once. Each NOTICES promises its
programs byte for byte."""
import concurrent.futures
import os
import pathlib
import re
import shlex
import subprocess

import pytest

# A line builds a few files, or configures; a musl that the cache lacks is built on the way.
LINE_TIMEOUT = 1800


class Failed(Exception):
    """What is wrong with one archive's relinking, its name first."""


def archives(dist):
    return sorted(dist.glob("array-tools-*-linux-*.tar.gz")) + sorted(dist.glob("array-tools-*-windows-*.zip"))


def pytest_generate_tests(metafunc):
    if "archive" in metafunc.fixturenames:
        names = [path.name for path in archives(pathlib.Path(metafunc.config.getoption("--dist")).resolve())]
        metafunc.parametrize("archive", names, ids=names)


def folder_of(archive):
    """The folder an archive unpacks into, its name without the extension."""
    return archive.removesuffix(".tar.gz").removesuffix(".zip")


def share(count):
    """Each of COUNT builds at once gets its share of the processors, rounded up, as the release's
    own builds do."""
    processors = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or len(os.sched_getaffinity(0)))
    return -(-processors // count)


def notices_of(unpacked, archive):
    folder = unpacked / folder_of(archive)
    for name in ("NOTICES", "NOTICES.txt"):
        if (folder / name).is_file():
            # Universal newlines: a zip's NOTICES.txt is CR LF text.
            return (folder / name).read_text()
    raise Failed(f"{archive}: no NOTICES in {folder_of(archive)}/")


def relinking_lines(notices, archive):
    """The one block of indented lines, before the licences' texts, that names FOLDER."""
    text = notices.split("\n=== ", 1)[0]
    blocks = [block.splitlines() for block in re.findall(r"(?m)(?:^    \S.*\n)+", text)]
    named = [block for block in blocks if any("FOLDER" in line for line in block)]
    if len(named) != 1:
        raise Failed(f"{archive}: NOTICES gives {len(named)} blocks of lines that name FOLDER, not one")
    return [line.strip() for line in named[0]]


def source_named(notices, archive, dist):
    found = re.search(r"The programs' own source, (\S+), is beside this", " ".join(notices.split()))
    if not found:
        raise Failed(f"{archive}: NOTICES names no source archive beside it")
    source = dist / found[1]
    if not source.is_file():
        raise Failed(f"{archive}: NOTICES names the source {found[1]}, which the release lacks")
    return source


def unpack(path, into):
    command = ["unzip", "-q", str(path), "-d", str(into)] if path.name.endswith(".zip") \
        else ["tar", "-xzf", str(path), "-C", str(into)]
    done = subprocess.run(command, capture_output=True, text=True, timeout=300)
    if done.returncode:
        raise Failed(f"{path.name}: does not unpack: {done.stderr.strip()}")


def relink(dist, archive, folder, env):
    """Unpacks ARCHIVE and its source into FOLDER and runs NOTICES' lines there; the folder the
    lines put the programs in (FOLDER in them)."""
    unpack(dist / archive, folder)
    notices = notices_of(folder, archive)
    unpack(source_named(notices, archive, dist), folder)
    prefix = folder / "relinked"
    log = folder / "relink.log"
    for line in relinking_lines(notices, archive):
        words = [word.replace("FOLDER", str(prefix)) for word in shlex.split(line)]
        with log.open("w") as out:
            try:
                status = subprocess.run(words, cwd=folder, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, timeout=LINE_TIMEOUT).returncode
            except FileNotFoundError:
                status = f"no {words[0]}"
            except subprocess.TimeoutExpired:
                status = f"still running after {LINE_TIMEOUT} s"
        if status != 0:
            raise Failed(f"{archive}: NOTICES' line fails ({status}): {line}\n{log.read_text()}")
    return prefix


@pytest.fixture(scope="session")
def relinked(dist, tmp_path_factory):
    """Each archive's relinking, begun at once for all: its name -> a future of its folder of
    programs. The lines run with a user's environment, which has no SOURCE_DATE_EPOCH."""
    names = [path.name for path in archives(dist)]
    env = {name: value for name, value in os.environ.items() if name != "SOURCE_DATE_EPOCH"}
    env["CMAKE_BUILD_PARALLEL_LEVEL"] = str(share(max(len(names), 1)))
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(len(names), 1)) as pool:
        futures = {name: pool.submit(relink, dist, name, tmp_path_factory.mktemp(folder_of(name)), env)
                   for name in names}
        yield futures
        for future in futures.values():
            future.cancel()


def shipped_programs(folder, archive):
    """The programs an archive ships: a zip's .exe files, a tarball's executable files."""
    unpacked = folder / folder_of(archive)
    if archive.endswith(".zip"):
        return sorted(path.name for path in unpacked.glob("*.exe"))
    return sorted(path.name for path in unpacked.iterdir() if path.is_file() and os.access(path, os.X_OK))


def test_the_release_has_archives_to_relink(dist):
    assert any(path.name.endswith(".tar.gz") for path in archives(dist)), f"{dist}: no static archive"
    assert any(path.name.endswith(".zip") for path in archives(dist)), f"{dist}: no zip"


def compare(prefix, archive):
    """Fails unless the programs in PREFIX/bin are the ones ARCHIVE ships, as its NOTICES says."""
    folder = prefix.parent
    programs = shipped_programs(folder, archive)
    if not programs:
        raise Failed(f"{archive}: no programs in it")
    bin_folder = prefix / "bin"
    built = sorted(path.name for path in bin_folder.iterdir()) if bin_folder.is_dir() else []
    if built != programs:
        raise Failed(f"{archive}: NOTICES' lines put {built or 'nothing'} into FOLDER/bin, but it ships {programs}")
    for program in programs:
        ours = (bin_folder / program).read_bytes()
        theirs = (folder / folder_of(archive) / program).read_bytes()
        if ours != theirs:
            raise Failed(f"{archive}: {program} relinked as NOTICES says differs from the archive's")


def test_relinked_as_notices_says(archive, relinked):
    try:
        compare(relinked[archive].result(), archive)
    except Failed as failed:
        wrong = str(failed)
    else:
        return
    pytest.fail(wrong, pytrace=False)
