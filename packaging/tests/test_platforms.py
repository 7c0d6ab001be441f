"""packaging/platforms read by its header's names, and platform-columns' stops."""
import shutil
import subprocess

import pytest

from conftest import ROOT
from releasing import Stop, platforms

TABLE = """# The platforms.
#
# platform  preset  debian  note
linux-a     -       a64     -
windows-b   win-b   -       sse2

linux-c     cross-c c32
"""


@pytest.fixture
def tree(tmp_path):
    """A tree of its own: the entry, the package and a table to break."""
    (tmp_path / "packaging").mkdir()
    shutil.copy(ROOT / "packaging" / "platform-columns", tmp_path / "packaging")
    shutil.copytree(ROOT / "packaging" / "releasing", tmp_path / "packaging" / "releasing")
    (tmp_path / "packaging" / "platforms").write_text(TABLE)
    return tmp_path


@pytest.mark.parametrize("names, rows", [
    (["platform"], [["linux-a"], ["windows-b"], ["linux-c"]]),
    (["note", "platform"], [["-", "linux-a"], ["sse2", "windows-b"], ["", "linux-c"]]),
    (["debian", "debian"], [["a64", "a64"], ["-", "-"], ["c32", "c32"]]),
], ids=["one column", "in the order asked, a short row empty", "a column twice"])
def test_columns_by_the_headers_names(tree, names, rows):
    assert platforms.columns(names, root=tree) == rows


def test_rows_keep_none_as_a_dash(tree):
    assert platforms.rows(tree)[0] == {"platform": "linux-a", "preset": "-", "debian": "a64",
                                       "note": "-"}


BROKEN = [
    ("a column the table lacks", TABLE, ["platform", "processors"],
     "platform-columns: no column processors"),
    ("a table without its header line", TABLE.replace("# platform ", "# platforms "), ["platform"],
     "platform-columns: a row before the header line"),
    ("a row above the header line", "linux-z  -  z64  -\n" + TABLE, ["platform"],
     "platform-columns: a row before the header line"),
    ("a table of comments alone", "# The platforms.\n#\n# platforms  preset\n", ["platform"],
     "platform-columns: packaging/platforms has no header line, \"# platform ...\""),
]


@pytest.mark.parametrize("table, names, says", [row[1:] for row in BROKEN],
                         ids=[row[0] for row in BROKEN])
def test_stops(tree, table, names, says):
    (tree / "packaging" / "platforms").write_text(table)
    with pytest.raises(Stop) as stop:
        platforms.columns(names, root=tree)
    assert str(stop.value) == says


# Each stop through the command, as cmake's toolchain files and the scripts run it: the message
# alone, and a failure, on the table beside the command.
@pytest.mark.parametrize("table, names, says", [row[1:] for row in BROKEN],
                         ids=[row[0] for row in BROKEN])
def test_the_command_stops(tree, table, names, says):
    (tree / "packaging" / "platforms").write_text(table)
    done = subprocess.run([tree / "packaging" / "platform-columns", *names], capture_output=True, text=True,
                          timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (1, "", says + "\n")


def test_the_command_prints_the_columns_of_its_own_table(tree):
    done = subprocess.run([tree / "packaging" / "platform-columns", "note", "platform"], capture_output=True,
                          text=True, timeout=60, cwd="/")
    assert (done.returncode, done.stdout, done.stderr) == (0, "- linux-a\nsse2 windows-b\n linux-c\n", "")


def test_the_command_asks_for_a_column(tree):
    done = subprocess.run([tree / "packaging" / "platform-columns"], capture_output=True, text=True,
                          timeout=60)
    assert (done.returncode, done.stdout, done.stderr) == (
        1, "", "usage: packaging/platform-columns COLUMN...\n")
