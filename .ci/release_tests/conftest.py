"""Checks over a built release: python3 -m pytest .ci/release_tests --dist DIST --release-work WORK.
Each reads what the release holds, unpacked as a user unpacks it, and each fact from a source of its
own, never from the lists the release made the artifact from."""
import pathlib

import pytest

ROOT = pathlib.Path(__file__).resolve().parents[2]


def pytest_addoption(parser):
    parser.addoption("--dist", required=True, help="the release's folder, dist/VERSION")
    parser.addoption("--release-work", help="the release's builds, build/release-work")


@pytest.fixture(scope="session")
def dist(request):
    return pathlib.Path(request.config.getoption("--dist")).resolve()


@pytest.fixture(scope="session")
def release_work(request):
    work = request.config.getoption("--release-work")
    if not work:
        pytest.fail("this check reads the release's builds: give --release-work")
    return pathlib.Path(work).resolve()


def pytest_configure(config):
    config.addinivalue_line("markers", "last: waits on slow work that the first checks began; runs after the rest")


def pytest_collection_modifyitems(items):
    # The slow work runs beside every other check, which would otherwise wait behind it.
    items.sort(key=lambda item: item.get_closest_marker("last") is not None)
