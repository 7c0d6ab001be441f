"""The release path: every artifact of a release, made from the source archive, and what it reads
from Debian. Each module is one concern; the commands in packaging/ are thin entries into them."""
import signal
import sys


class Stop(Exception):
    """A refusal or a stop: its message names what is wrong and, where there is one, the fix. The
    commands print it alone, as the scripts before them did, and exit 1."""


def entry(command):
    """Runs command(arguments) as a program: a Stop becomes its message on standard error and
    status 1, and SIGTERM ends it as SIGINT does, through every finally, so that whatever it
    started ends with it."""
    def terminated(signum, frame):
        raise SystemExit(128 + signum)
    signal.signal(signal.SIGTERM, terminated)
    try:
        status = command(sys.argv[1:])
    except Stop as stop:
        print(stop, file=sys.stderr)
        status = 1
    except KeyboardInterrupt:
        status = 130
    sys.exit(status or 0)
