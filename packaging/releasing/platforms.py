"""packaging/platforms, the table of platforms, read by the names of its header line: the one reader
of it, so that no caller counts columns. Kept to the standard library's lightest parts, as cmake's
toolchain files run platform-columns at every configure."""
import pathlib

from releasing import Stop

TABLE = pathlib.Path(__file__).resolve().parents[1] / "platforms"
HEADER = "# platform "


def _read(root):
    """The header's names and the rows of root's table (this tree's where root is None)."""
    table = TABLE if root is None else pathlib.Path(root) / "packaging" / "platforms"
    names = None
    found = []
    for line in table.read_text().splitlines():
        if line.startswith(HEADER):
            names = line.split()[1:]
            continue
        if line.startswith("#") or not line.split():
            continue
        if names is None:
            raise Stop("platform-columns: a row before the header line")
        values = line.split()
        # A short row reads as empty where it ends, as awk reads it.
        found.append({name: values[i] if i < len(values) else "" for i, name in enumerate(names)})
    if names is None:
        raise Stop(f"platform-columns: packaging/platforms has no header line, \"{HEADER.strip()} ...\"")
    return names, found


def rows(root=None):
    """Every row of the table as {column: value}, "-" kept where none applies. root: the tree whose
    packaging/platforms is read, this one's by default."""
    return _read(root)[1]


def columns(names, root=None):
    """The rows, each with only the columns names gives, in that order."""
    known, table = _read(root)
    for name in names:
        if name not in known:
            raise Stop(f"platform-columns: no column {name}")
    return [[row[name] for name in names] for row in table]


def command(arguments):
    if not arguments:
        raise Stop("usage: packaging/platform-columns COLUMN...")
    for row in columns(arguments):
        print(" ".join(row))
