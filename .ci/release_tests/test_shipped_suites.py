"""Each platform's whole test suite against the programs of the release as they ship, unpacked: a
Linux platform's against those of its .deb and of its static archive, under its qemu and again on
each older processor its row of packaging/platforms names; a Windows platform's against those of
its zip, under wine. The black-box tests run those programs in place of the suite's own
(ARRAY_TOOLS_TESTED_PROGRAMS, a Windows path under wine, from winepath), with the texts of their C
library (ARRAY_TOOLS_TESTED_C_LIBRARY): the suite cannot be built on musl. Meanwhile mean.cpp under
the value-changing options with the compiler, the options and musl's headers of each static build
in the release's builds, as each suite checks its own compiler
(tests/mean_under_compiler_options.cmake).

The suites are this tree's: each preset's test build in build/PRESET, the developer build's for this
machine. .ci/run has built them by the time it calls .ci/release-check, and here they are only
brought up to date; run alone, this configures and builds any that is missing first. The runs in
one build folder follow one another, as its tests write there; the folders run at once. A failure
names the platform, the programs and the processor, with the whole log:
pytest-3 .ci/release_tests/test_shipped_suites.py --dist DIST --release-work WORK"""
import concurrent.futures
import os
import pathlib
import shlex
import subprocess

import pytest

from conftest import ROOT

from releasing import build_facts, platforms

# Every platform's suites run at once, so on two processors a test that compiles (mean under other
# options, the fortify level) outlasts its preset's 60 s: each test gets 600 s, which still ends a
# hang. A whole run, a build or mean's option sets end well before the backstop of the rest.
TEST_TIMEOUT = 600
RUN_TIMEOUT = 4 * 3600


class Failed(Exception):
    """What failed for one platform, its name first, with its log."""


def table():
    """Each platform's row, its preset the developer build's where it has none."""
    rows = platforms.rows(ROOT)
    for row in rows:
        if row["preset"] == "-":
            row["preset"] = "dev"
    return rows


def pytest_generate_tests(metafunc):
    if "platform" in metafunc.fixturenames:
        metafunc.parametrize("platform", [row["platform"] for row in table()])
    if "static_platform" in metafunc.fixturenames:
        metafunc.parametrize("static_platform", [row["platform"] for row in table()
                                                 if row["platform"].startswith("linux-")])


def run(argv, log, env=None, cwd=ROOT, title=None):
    """argv with its output appended to log below its title (argv itself by default); whether it
    ended well."""
    with open(log, "a") as out:
        out.write(f"=== {title or shlex.join(argv)}\n")
        out.flush()
        try:
            return subprocess.run(argv, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=out,
                                  stderr=subprocess.STDOUT, timeout=RUN_TIMEOUT).returncode == 0
        except subprocess.TimeoutExpired:
            out.write(f"still running after {RUN_TIMEOUT} s\n")
            return False


def fail(what, log):
    raise Failed(f"{what}; its log {log}:\n{pathlib.Path(log).read_text()}")


def suite_build(preset, log, env):
    """The preset's test build brought up to date, configured first where it is missing."""
    if not (ROOT / "build" / preset / "CTestTestfile.cmake").is_file() \
            and not run(["cmake", "--preset", preset], log, env):
        fail(f"the {preset} suite does not configure", log)
    if not run(["cmake", "--build", "--preset", preset], log, env):
        fail(f"the {preset} suite does not build", log)


@pytest.fixture(scope="session")
def work(tmp_path_factory):
    return tmp_path_factory.mktemp("shipped-suites")


@pytest.fixture(scope="session")
def built(work):
    """Every preset's suite built, all at once, each with its share of the processors, rounded up."""
    presets = sorted({row["preset"] for row in table()})
    processors = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or len(os.sched_getaffinity(0)))
    env = dict(os.environ, CMAKE_BUILD_PARALLEL_LEVEL=str(-(-processors // len(presets))))
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(presets)) as pool:
        futures = [pool.submit(suite_build, preset, work / f"build-{preset}.log", env) for preset in presets]
    failures = []
    for future in futures:
        try:
            future.result()
        except Failed as failed:
            failures.append(str(failed))
    if failures:
        pytest.fail("\n".join(failures), pytrace=False)


def suite(platform, preset, programs, c_library, log, cpu=""):
    """The preset's whole suite against the programs in the folder programs, whose C library is
    c_library ("" for the build's own), on qemu's cpu where one is named."""
    env = dict(os.environ, ARRAY_TOOLS_TESTED_PROGRAMS=str(programs), ARRAY_TOOLS_TESTED_C_LIBRARY=c_library)
    env.pop("QEMU_CPU", None)
    if cpu:
        env["QEMU_CPU"] = cpu
    what = f"the {preset} suite on {programs}" + (f", on {cpu}" if cpu else "")
    if not run(["ctest", "--preset", preset, "--timeout", str(TEST_TIMEOUT)], log, env, title=what):
        fail(f"{platform}: {what} fails", log)


def unpack(argv, artifact, log):
    if not run(argv, log):
        fail(f"{artifact.name} does not unpack", log)


def linux_suites(dist, row, folder, log):
    """Both kinds of programs, the package's and the static archive's, on qemu's default processor
    and on each of the row's older ones."""
    version = dist.name
    platform, preset = row["platform"], row["preset"]
    package = dist / f"array-tools_{version}_{row['debian']}.deb"
    archive = dist / f"array-tools-{version}-{platform}.tar.gz"
    unpack(["dpkg-deb", "-x", str(package), str(folder / "deb")], package, log)
    unpack(["tar", "-xzf", str(archive), "-C", str(folder)], archive, log)
    cpus = [] if row["qemu-cpus"] == "-" else row["qemu-cpus"].split(",")
    for cpu in ["", *cpus]:
        suite(platform, preset, folder / "deb" / "usr" / "bin", "", log, cpu)
        suite(platform, preset, folder / f"array-tools-{version}-{platform}", "musl", log, cpu)


def windows_suite(dist, row, folder, log):
    """The zip's programs, by the Windows path that the suite's own wine prefix gives their folder."""
    platform, preset = row["platform"], row["preset"]
    archive = dist / f"array-tools-{dist.name}-{platform}.zip"
    unpack(["unzip", "-q", str(archive), "-d", str(folder)], archive, log)
    env = dict(os.environ, WINEPREFIX=str(ROOT / "build" / preset / "wine"), WINEDEBUG="-all")
    done = subprocess.run(["winepath", "-w", str(folder / f"array-tools-{dist.name}-{platform}")], env=env,
                          stdin=subprocess.DEVNULL, capture_output=True, text=True, timeout=RUN_TIMEOUT)
    if done.returncode:
        raise Failed(f"{platform}: winepath fails: {done.stderr}")
    suite(platform, preset, done.stdout.rstrip("\n"), "", log)


def mean_on_musl(dist, release_work, row, folder, log):
    """mean.cpp with the static build's compiler, the options it compiled mean with and musl's
    headers; the checker, which needs the C++ runtime, is built and run as the suite's."""
    platform = row["platform"]
    build = release_work / f"{platform}-static"
    emulator = build_facts.fact(ROOT / "build" / row["preset"], "emulator")
    options = build_facts.fact(build, "mean-options").split()
    flags = shlex.split(build_facts.fact(build, "cxx-flags"))
    if not run(["cmake", f"-DCOMPILER={build_facts.fact(build, 'cxx-compiler')}",
                f"-DSOURCE_DIR={release_work / f'array-tools-{dist.name}'}", f"-DWORK_DIR={folder}",
                f"-DBASE_OPTIONS={';'.join(options)}", f"-DMEAN_OPTIONS={';'.join(flags)}",
                f"-DEMULATOR={';'.join(emulator.split())}",
                "-P", str(ROOT / "tests" / "mean_under_compiler_options.cmake")], log):
        fail(f"{platform}: mean.cpp with {build.name}'s compiler, options and musl's headers fails", log)


@pytest.fixture(scope="session")
def runs(dist, release_work, built, work):
    """Every platform's suites, and mean with each static build's compiler, begun at once: the
    platform's name -> a future of each."""
    jobs = {}
    for row in table():
        platform = row["platform"]
        folder = work / platform
        folder.mkdir()
        log = work / f"{platform}.log"
        if platform.startswith("windows-"):
            jobs[platform, "suite"] = (windows_suite, dist, row, folder, log)
        else:
            jobs[platform, "suite"] = (linux_suites, dist, row, folder, log)
            jobs[platform, "mean"] = (mean_on_musl, dist, release_work, row, work / f"{platform}-mean",
                                      work / f"{platform}-mean.log")
    with concurrent.futures.ThreadPoolExecutor(max_workers=len(jobs)) as pool:
        futures = {key: pool.submit(*job) for key, job in jobs.items()}
        yield futures
        for future in futures.values():
            future.cancel()


def outcome(future):
    """Fails with what failed, alone: not as the exception that a failure of pytest's own follows."""
    try:
        future.result()
    except Failed as failed:
        wrong = str(failed)
    else:
        return
    pytest.fail(wrong, pytrace=False)


def test_suite_on_shipped_programs(runs, platform):
    outcome(runs[platform, "suite"])


def test_mean_under_static_compiler(runs, static_platform):
    outcome(runs[static_platform, "mean"])
