"""What cmake/Changelog.cmake sets, the one place of the maintainer and the addresses, and the
changelog's top entry as a release reads it."""
import re
import subprocess

from releasing import Stop


def setting(name, root):
    """What cmake/Changelog.cmake in the tree at root sets NAME to; '' where it sets none."""
    text = (root / "cmake" / "Changelog.cmake").read_text(encoding="utf-8")
    match = re.search(r'^set\(' + re.escape(name) + r' "(.*)"\)$', text, re.M)
    return match.group(1) if match else ""


def entry(root):
    """The top entry of packaging/changelog as CPack reads it, by dpkg-parsechangelog, through
    cmake/Changelog.cmake: a dict of its version, maintainer and timestamp. It stops, saying what
    to fix, unless that entry is a finished release of the project's version, signed by the
    project's maintainer."""
    done = subprocess.run(["cmake", "-DRELEASE=ON", "-P", "cmake/Changelog.cmake"], cwd=root,
                          capture_output=True, text=True, timeout=300)
    if done.returncode != 0:
        raise Stop(done.stderr.rstrip("\n"))
    fields = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    return {"version": fields.get("Version", ""), "maintainer": fields.get("Maintainer", ""),
            "timestamp": fields.get("Timestamp", "")}
