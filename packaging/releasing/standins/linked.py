"""Stand-in for releasing.linked: the list of linked files, read."""
from typing import NamedTuple


class Linked(NamedTuple):
    library: str
    library_version: str
    package: str
    version: str
    arch: str
    origin: str
    file: str
    source_file: str
    licence: str
    copyright: str


def read(path):
    with open(path) as lines:
        return [Linked(*line.rstrip("\n").split("\t")) for line in lines]
