"""Checks over a built release: python3 -m pytest .ci/release_tests --dist DIST --release-work WORK.
Each reads what the release holds, unpacked as a user unpacks it, and each fact from a source of its
own, never from the lists the release made the artifact from."""
import pathlib
import subprocess
import sys

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]
# The table of platforms and a build's facts are read through the release tool's one reader of each.
sys.path.insert(0, str(ROOT / "packaging"))


def pytest_addoption(parser):
    parser.addoption("--dist", required=True, help="the release's folder, dist/VERSION")
    parser.addoption("--release-work", help="the release's builds, build/release-work")
    # The signed pair's (test_signed_pair.py).
    parser.addoption("--second", help="the second release of the pair, as another builder made it")
    parser.addoption("--published-key", help="the key as the clone the pair was made from publishes it")
    parser.addoption("--signing-key", help="the fingerprint of the key the pair was signed with")
    parser.addoption("--release-log", help="what packaging/release said as it made the first")


@pytest.fixture(scope="session")
def dist(request):
    return pathlib.Path(request.config.getoption("--dist")).resolve()


@pytest.fixture(scope="session")
def release_work(request):
    work = request.config.getoption("--release-work")
    if not work:
        pytest.fail("this check reads the release's builds: give --release-work")
    return pathlib.Path(work).resolve()


@pytest.fixture(scope="session")
def source_tree(dist, tmp_path_factory):
    """The release's source archive as a user unpacks it: the tree every artifact was built from,
    which says what an install of it holds (a tree that publishes its key installs it too)."""
    archive = dist / f"array-tools-{dist.name}.tar.gz"
    into = tmp_path_factory.mktemp("source")
    subprocess.run(["tar", "-xzf", str(archive), "-C", str(into)], check=True, timeout=300)
    return into / f"array-tools-{dist.name}"


def pytest_configure(config):
    config.addinivalue_line("markers", "last: waits on slow work that the first checks began; runs after the rest")


def pytest_collection_modifyitems(items):
    # The slow work runs beside every other check, which would otherwise wait behind it.
    items.sort(key=lambda item: item.get_closest_marker("last") is not None)
