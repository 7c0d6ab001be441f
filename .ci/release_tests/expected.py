"""What the programs print and what an install holds, as .ci/expected.sh states them once for every
check, bash's and these: read by asking bash, so that the bytes are written in one place."""
import pathlib
import subprocess

EXPECTED = pathlib.Path(__file__).resolve().parents[1] / "expected.sh"


def _bash(code, *arguments):
    """What bash prints running code after sourcing expected.sh; arguments are its $1, $2, ..."""
    done = subprocess.run(["bash", "-c", 'source "$0" && ' + code, str(EXPECTED), *arguments],
                          capture_output=True, text=True, timeout=60)
    if done.returncode:
        raise RuntimeError(f"{EXPECTED}: {code} fails: {done.stderr.strip()}")
    return done.stdout


def mean_output():
    """The exact text array_mean prints, LF line ends."""
    return _bash('printf %s "$mean_output"')


def search_output():
    """The exact text array_search prints given 44, LF line ends."""
    return _bash('printf %s "$search_output"')


def installed_files(source_root):
    """The files of an install of the source tree source_root, below its prefix, sorted."""
    return _bash('installed_files_of "$1"', str(source_root)).split()
