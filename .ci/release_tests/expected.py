"""What a user gets, as .ci/expected.sh states it once for every check: the exact bytes each program
prints and an install's files. Read by asking bash, so that no copy of them can drift."""
import functools
import subprocess

from conftest import ROOT


@functools.cache
def _bash(script, *arguments):
    """What script prints, run by bash with .ci/expected.sh sourced and arguments as $1...."""
    done = subprocess.run(["bash", "-c", f"source .ci/expected.sh && {script}", "bash", *arguments], cwd=ROOT,
                          capture_output=True, text=True, timeout=60)
    if done.returncode:
        raise RuntimeError(f".ci/expected.sh: {script} fails: {done.stderr.strip()}")
    return done.stdout


def mean_output():
    """What array_mean prints, with LF line ends."""
    return _bash('printf %s "$mean_output"')


def search_output():
    """What array_search prints given 44, with LF line ends."""
    return _bash('printf %s "$search_output"')


def installed_files(source_root):
    """The files of an install of the source tree source_root, below its prefix, sorted."""
    return _bash('installed_files_of "$1"', str(source_root)).split()
