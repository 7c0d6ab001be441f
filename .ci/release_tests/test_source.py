"""The source archive alone, unpacked as a user unpacks it: its links lead to its own files, reuse
lint passes in it, and with no git it passes the README's test line and its package command gives
this machine's package of the release byte for byte. The build takes minutes: it begins with the
first check of this file and is waited on after every other check of the run."""
import concurrent.futures
import filecmp
import os
import subprocess

import pytest

import artifacts

# Each step configures, builds and (dev) tests the whole tree, beside the rest of the checks.
STEP_TIMEOUT = 3600


def source_name(dist):
    return f"array-tools-{dist.name}.tar.gz"


@pytest.fixture(scope="session")
def source(dist, tmp_path_factory):
    """The source archive unpacked, to read: its folder."""
    return artifacts.unpack(dist / source_name(dist), tmp_path_factory.mktemp("source"))


def build(tree, log):
    """The README's test line, then its package command, in tree; what is wrong, or None."""
    if (tree / ".git").exists():
        return f"it holds {tree.name}/.git, so the build would not be the source's alone"
    steps = [(tree, ["cmake", "--workflow", "--preset", "dev"]),
             (tree, ["cmake", "--workflow", "--preset", "release"]),
             (tree / "build/release", ["cpack", "-G", "DEB"])]
    with log.open("w") as out:
        for folder, command in steps:
            try:
                status = subprocess.run(command, cwd=folder, stdin=subprocess.DEVNULL, stdout=out,
                                        stderr=subprocess.STDOUT, timeout=STEP_TIMEOUT).returncode
            except subprocess.TimeoutExpired:
                status = f"still running after {STEP_TIMEOUT} s"
            if status != 0:
                out.flush()
                return f"{' '.join(command)} fails there ({status}):\n{log.read_text()}"
    return None


@pytest.fixture(scope="session", autouse=True)
def built(dist, tmp_path_factory):
    """The build of a copy of its own, begun with the first check of this file: (its tree, a future
    of what is wrong)."""
    tree = artifacts.unpack(dist / source_name(dist), tmp_path_factory.mktemp("source-build"))
    with concurrent.futures.ThreadPoolExecutor(max_workers=1) as pool:
        yield tree, pool.submit(build, tree, tree.parent / "build.log")


def test_links_lead_to_its_own_files(dist, source):
    top = source.parent.resolve()
    wrong = []
    for link in sorted(path for path in source.rglob("*") if path.is_symlink()):
        target = link.resolve()
        if not target.exists() or not target.is_relative_to(top):
            wrong.append(f"{link.relative_to(top)} -> {os.readlink(link)}")
    assert not wrong, f"{source_name(dist)}: these links lead to no file of its own: {', '.join(wrong)}"


def test_reuse_lint_passes_in_it(dist, source):
    # The licensing reads as in the repository.
    done = subprocess.run(["reuse", "lint"], cwd=source, stdin=subprocess.DEVNULL, capture_output=True,
                          text=True, timeout=artifacts.TOOL_TIMEOUT)
    assert done.returncode == 0, f"{source_name(dist)}: reuse lint fails in it, unpacked:\n{done.stdout}{done.stderr}"


def native_deb(dist):
    arch = next(row["debian"] for row in artifacts.rows("linux-") if row["run"] == "native")
    return f"array-tools_{dist.name}_{arch}.deb"


@pytest.mark.last
def test_alone_it_builds_tests_and_packages_this_machines_package(dist, built):
    tree, building = built
    wrong = building.result()
    artifacts.passes(wrong and f"{source_name(dist)}, alone: {wrong}")
    made = tree / "build/release" / native_deb(dist)
    assert made.is_file(), f"{source_name(dist)}, alone: cpack -G DEB made no {made.name}"
    assert filecmp.cmp(made, dist / native_deb(dist), shallow=False), \
        f"{native_deb(dist)}: the package built from {source_name(dist)} alone differs from the release's"
