"""Stand-in for releasing.settings: the changelog's top entry and cmake/Changelog.cmake's settings."""
import re
import subprocess
import sys


def setting(name, root):
    """What cmake/Changelog.cmake sets name to; '' where it sets none."""
    text = (root / "cmake" / "Changelog.cmake").read_text()
    return "\n".join(re.findall(rf'^set\({re.escape(name)} "(.*)"\)$', text, re.M))


def entry(root):
    """The top entry as the release reads it: version, maintainer, timestamp. cmake says what is
    wrong where it refuses the entry, and the release ends with its status."""
    done = subprocess.run(["cmake", "-DRELEASE=ON", "-P", "cmake/Changelog.cmake"], cwd=root,
                          stdout=subprocess.PIPE, text=True)
    if done.returncode:
        sys.exit(done.returncode)
    fields = dict(line.split(": ", 1) for line in done.stdout.splitlines() if ": " in line)
    return {"version": fields.get("Version", ""), "maintainer": fields.get("Maintainer", ""),
            "timestamp": fields.get("Timestamp", "")}
