"""What the checks over a release share: the platforms it is made for, the names of its artifacts,
and the tools that unpack and read them, each failing with the artifact's name."""
import pathlib
import subprocess

import pytest

from conftest import ROOT

from releasing import build_facts, platforms

# dpkg-deb, readelf, unzip and the like on one artifact.
TOOL_TIMEOUT = 300


def rows(kind):
    """The rows of packaging/platforms whose platform begins with kind ("linux-", "windows-")."""
    return [row for row in platforms.rows(ROOT) if row["platform"].startswith(kind)]


def on_each_processor(table, column):
    """Parametrizes a check by row and cpu: each row's default processor (None), then each older one
    its qemu-cpus names, ids by column and cpu."""
    pairs = [(row, None) for row in table] + [(row, cpu) for row in table if row["qemu-cpus"] != "-"
                                              for cpu in row["qemu-cpus"].split(",")]
    return pytest.mark.parametrize("row, cpu", pairs,
                                   ids=[f"{row[column]}-{cpu}" if cpu else row[column] for row, cpu in pairs])


def emulator(release_work, build):
    """What runs the programs of the release's build here, as its toolchain file set it up."""
    return build_facts.fact(release_work / build, "emulator")


def run(what, command, timeout=TOOL_TIMEOUT, **options):
    """command's standard output; a failure or a hang fails the check, naming what it was run on."""
    try:
        done = subprocess.run([str(word) for word in command], capture_output=True, text=True,
                              stdin=subprocess.DEVNULL, timeout=timeout, **options)
    except subprocess.TimeoutExpired:
        pytest.fail(f"{what}: {command[0]} still running after {timeout} s", pytrace=False)
    if done.returncode:
        pytest.fail(f"{what}: {' '.join(map(str, command))} fails, status {done.returncode}:\n"
                    f"{done.stdout}{done.stderr}", pytrace=False)
    return done.stdout


def unpack(path, into):
    """Unpacks the archive or zip at path into the folder into, as a user does; its folder."""
    pathlib.Path(into).mkdir(parents=True, exist_ok=True)
    if path.name.endswith(".zip"):
        run(path.name, ["unzip", "-q", path, "-d", into])
        return pathlib.Path(into) / path.name.removesuffix(".zip")
    run(path.name, ["tar", "-xzf", path, "-C", into])
    return pathlib.Path(into) / path.name.removesuffix(".tar.gz")


def names_in(folder):
    """The names in folder, hidden ones too, sorted."""
    return sorted(path.name for path in folder.iterdir())


def sse_registers(what, program):
    """How many instructions of program name an SSE register, which a 32-bit x86 processor may lack."""
    return run(what, ["objdump", "-d", program]).count("%xmm")


def passes(wrong):
    """Fails the check with wrong, what a check found wrong, where there is any."""
    if wrong:
        pytest.fail(wrong, pytrace=False)
