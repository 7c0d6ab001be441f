"""The shipped programs run as a user runs them: natively, under qemu or under wine, each printing
the exact bytes of .ci/expected.sh."""
import os
import shlex
import subprocess

import expected

# A program that hangs fails rather than holding the run; qemu and wine start slowly on a busy machine.
RUN_TIMEOUT = 300


def run_both(what, folder, emulator="", suffix="", env=None):
    """Runs both programs in folder, through emulator's words, and returns what is wrong, or None.
    emulator: a build's emulator fact, "wine", or "" to run them natively; suffix ".exe" wants CR LF
    line ends. env: the variables to add, QEMU_CPU or WINEPREFIX."""
    eol = "\r\n" if suffix == ".exe" else "\n"
    words = shlex.split(emulator)
    for program, given, output in (("array_mean", None, expected.mean_output()),
                                   ("array_search", b"44\n", expected.search_output())):
        command = [*words, str(folder / f"{program}{suffix}")]
        try:
            done = subprocess.run(command, input=given, stdin=None if given else subprocess.DEVNULL,
                                  capture_output=True, env={**os.environ, **(env or {})}, timeout=RUN_TIMEOUT)
        except subprocess.TimeoutExpired:
            return f"{what}: {program}: still running after {RUN_TIMEOUT} s"
        if done.returncode or done.stdout != output.replace("\n", eol).encode():
            return (f"{what}: {program}: status {done.returncode}, printed {done.stdout!r}, not "
                    f"{output.replace(chr(10), eol)!r}; on standard error: {done.stderr.decode(errors='replace')}")
    return None
