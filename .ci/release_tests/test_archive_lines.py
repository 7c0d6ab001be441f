"""Every line that the release tells a user to type about its archives and zips, run as written,
where a user would type it, through a real shell: the line is the user's own input there. A value
of the check's own (the version, a platform, a file's name, a folder, the emulator) is never spliced
into a line: the line refers to it in the environment.
- Each Linux archive, fetched into a fresh home of a user who is not root (nobody, its HOME made as
  a new account's, from /etc/skel), unpacked by the source README's own tar line; then in the
  folder it makes, the lines of its README, in order, in one shell: those that run the programs
  from the folder, and those that install them for that user. Each line must end well, one that
  runs a program print its exact bytes, one that shows a man page show it. Then the programs as
  that shell finds them on its PATH, the page that man finds for it, and a later login's PATH (by
  the ~/.profile the account got), which must find them too. Off this machine's processor, the
  programs run under the emulator of their build: "./PROGRAM" in a line runs through it, as
  binfmt_misc would run it, which a CI machine need not have.
- What each platform note (packaging/archive/note-*.in) says of processors, on qemu's model of
  them (QEMU_CPU): the programs it says stop there stop with an illegal instruction, and those it
  says run there, in its archive or the one it sends a user to, print their exact bytes. Only
  qemu's processors can be chosen: the zips' notes are left to wine, which runs on this one.
- The README's checksum line for a sha256sum without --ignore-missing, with BusyBox's grep and
  sha256sum alone on the PATH, for each file of SHA256SUMS, which must pass, and for a changed file,
  which must fail.
- Each zip's README lines, from a fresh folder, each through wine's cmd as a command prompt runs it;
  each must print its program's exact bytes, with CR LF. Wine's certutil only pretends (prints
  nothing, exits 0), so the README's certutil line is not run.
Needs root (to become nobody): pytest-3 .ci/release_tests/test_archive_lines.py --dist DIST
--release-work WORK, WORK the release's builds, whose facts name each static build's emulator."""
import grp
import os
import pathlib
import pwd
import re
import shutil
import signal
import subprocess
import tarfile
import tempfile

import pytest

from conftest import ROOT
import expected

from releasing import build_facts, platforms

# A line unpacks, copies or runs a program, under qemu at worst; wineboot makes a whole prefix.
LINE_TIMEOUT = 300
WINEBOOT_TIMEOUT = 900
# All of an archive's lines in one shell, and those after them.
SCRIPT_TIMEOUT = 4 * LINE_TIMEOUT

UNTAR = "tar -xzf array-tools-VERSION-linux-PLATFORM.tar.gz"
ONE_SUM = "grep ' FILE$' SHA256SUMS | sha256sum -c -"

# What each note says of processors, a row each: the note, the platform whose programs run (None:
# the note's own archive, or the one it sends a user to), qemu's model of the processor it names,
# the programs, and whether they stop (an illegal instruction) or run there.
NOTE_TRIALS = [
    ("armv7", None, "arm1176", ["array_mean", "array_search"], "stops"),
    # The archive the note sends a user to, as the shipped README names it.
    ("armv7", "named", "arm1176", ["array_mean", "array_search"], "runs"),
    # qemu's oldest i686, which has no SSE at all: qemu does not stop SSE2 on a Pentium III.
    ("sse2", None, "pentium2", ["array_mean"], "stops"),
    ("sse2", None, "pentium2", ["array_search"], "runs"),
    # qemu's oldest 32-bit processor with SSE2, after the Pentium 4, which it has no model of.
    ("sse2", None, "coreduo", ["array_mean", "array_search"], "runs"),
]


def table():
    return platforms.rows(ROOT)


def linux_platforms():
    return [row["platform"] for row in table() if row["platform"].startswith("linux-")]


def windows_platforms():
    return [row["platform"] for row in table() if row["platform"].startswith("windows-")]


def note_trials():
    """(platform, trial) for each Linux platform with a note, and each trial of its note."""
    return [(row["platform"], trial) for row in table()
            if row["platform"].startswith("linux-") and row["note"] != "-"
            for trial in NOTE_TRIALS if trial[0] == row["note"]]


def note_files():
    return sorted(path.name for path in (ROOT / "packaging" / "archive").glob("note-*.in"))


def summed_files(dist):
    """The files SHA256SUMS lists, as it names them (binary mode's "*" is no name's)."""
    sums = dist / "SHA256SUMS"
    if not sums.is_file():
        return []
    return [line.split(None, 1)[1].lstrip("*") for line in sums.read_text().splitlines() if line.strip()]


def pytest_generate_tests(metafunc):
    names = metafunc.fixturenames
    if "linux_platform" in names:
        metafunc.parametrize("linux_platform", linux_platforms())
    if "windows_platform" in names:
        metafunc.parametrize("windows_platform", windows_platforms())
    if "note_trial" in names:
        trials = note_trials()
        metafunc.parametrize("note_trial", trials, ids=[f"{platform}-{trial[0]}-{trial[2]}-{trial[4]}-"
                                                        + "-".join(trial[3]) for platform, trial in trials])
    if "note_file" in names:
        metafunc.parametrize("note_file", note_files())
    if "summed_file" in names:
        metafunc.parametrize("summed_file",
                             summed_files(pathlib.Path(metafunc.config.getoption("--dist")).resolve()))


def with_references(line, names):
    """line with each placeholder word of names (placeholder -> the environment's name) made a
    reference to that variable, quoted as it must be where the word stands: in single quotes, out of
    them and back; in double quotes, as it is; outside, in double quotes."""
    out = []
    quote = None
    i = 0
    while i < len(line):
        char = line[i]
        if char == "\\" and quote != "'":
            out.append(line[i:i + 2])
            i += 2
            continue
        if char in "'\"" and quote in (None, char):
            quote = None if quote else char
        for word, name in names.items():
            boundary = re.compile(rf"(?<![A-Za-z0-9_]){word}(?![A-Za-z0-9_])")
            if boundary.match(line, i):
                out.append({"'": f"'\"${{{name}}}\"'", '"': f"${{{name}}}"}.get(quote, f"\"${{{name}}}\""))
                i += len(word)
                break
        else:
            out.append(char)
            i += 1
    return "".join(out)


def instructions(text):
    """The lines indented by four spaces above the paragraph on the licences, each without its
    indent; CR LF read as LF."""
    lines = []
    for line in text.replace("\r", "").split("\n"):
        if line.startswith("Their own code "):
            break
        if re.match(r"    \S", line):
            lines.append(line[4:])
    return lines


def prints(line):
    """What a README's line prints, by what it runs: "mean", "search", "page" (a man page), or ""
    (nothing)."""
    if line.startswith("man "):
        return "page"
    if re.search(r"array_mean(\.exe|\)\")?$", line):
        return "mean"
    if "| " in line and re.search(r"array_search(\.exe|\)\")?$", line):
        return "search"
    return ""


def wrong_output(line, output, eol):
    """Why output is not what line prints (LF made eol), or None where it is."""
    what = prints(line)
    if what == "page":
        right = re.search(rb"(?m)^NAME", output) and b"array_" in output
    elif what:
        text = expected.mean_output() if what == "mean" else expected.search_output()
        right = output == text.replace("\n", eol).encode()
    else:
        right = not output
    if right:
        return None
    return f"the line \"{line}\" prints other bytes than it should: {output[:300]!r}"


def readme_lines(dist):
    """The inline commands (between backticks) of the source archive's README.md."""
    version = dist.name
    with tarfile.open(dist / f"array-tools-{version}.tar.gz") as source:
        readme = source.extractfile(f"array-tools-{version}/README.md").read().decode()
    return [code for line in readme.splitlines() for code in re.findall(r"`([^`]*)`", line)]


@pytest.mark.parametrize("line", [UNTAR, ONE_SUM], ids=["unpack", "busybox-checksum"])
def test_the_readme_gives_the_line(dist, line):
    assert line in readme_lines(dist), f"README.md: no line \"{line}\""


@pytest.fixture(scope="session")
def work():
    """A folder of the check's own that nobody can reach its home in, whatever the caller's
    temporary folder allows."""
    folder = pathlib.Path(tempfile.mkdtemp(prefix="archive-lines-"))
    folder.chmod(0o711)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


def nobody():
    """The user and group of the account the lines run as."""
    return pwd.getpwnam("nobody").pw_uid, grp.getgrnam("nogroup").gr_gid


def as_user(home, argv, cwd, **variables):
    """argv as nobody, with the environment a new login of that account has, HOME its home, and
    the check's own variables; the finished process."""
    words = [f"{name}={value}" for name, value in variables.items()]
    return subprocess.run(["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                           "env", "-i", f"HOME={home}", "USER=nobody", "LOGNAME=nobody", "SHELL=/bin/sh",
                           "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin", *words, *argv],
                          cwd=cwd, stdin=subprocess.DEVNULL, capture_output=True, timeout=SCRIPT_TIMEOUT)


def emulator(release_work, platform):
    """The words that run the programs of the platform's static build here: "" on this processor."""
    return build_facts.fact(release_work / f"{platform}-static", "emulator")


def script_of(lines):
    """A sh script that runs each line in one shell, in turn, its output to $ARCHIVE_LINES_OUT/N
    and N.err, and stops at the first that fails, with status 100 + N."""
    return "".join(f'{{ {line}\n}} >"$ARCHIVE_LINES_OUT/{i}" 2>"$ARCHIVE_LINES_OUT/{i}.err" || exit {100 + i}\n'
                   for i, line in enumerate(lines))


def lines_hold(status, out, eol, lines):
    """What is wrong in the run of lines that ended with status, whose output is in the folder out."""
    problems = []
    for i, line in enumerate(lines):
        if status == 100 + i:
            error = (out / f"{i}.err").read_bytes()[:300].decode(errors="replace")
            return problems + [f"the line \"{line}\" fails: {error}"]
        wrong = wrong_output(line, (out / str(i)).read_bytes(), eol)
        if wrong:
            problems.append(wrong)
    if status:
        problems.append(f"its lines end with status {status}")
    return problems


def test_linux_archive_lines(dist, release_work, work, linux_platform):
    version = dist.name
    archive = f"array-tools-{version}-{linux_platform}"
    platform = linux_platform.removeprefix("linux-")
    home = work / f"home-{platform}"
    out = work / f"out-{platform}"
    out.mkdir()
    shutil.copytree("/etc/skel", home, symlinks=True)
    shutil.copy(dist / f"{archive}.tar.gz", home)
    for path in [out, home, *home.rglob("*")]:
        os.chown(path, *nobody(), follow_symlinks=False)
    untar = with_references(UNTAR, {"VERSION": "ARCHIVE_LINES_VERSION", "PLATFORM": "ARCHIVE_LINES_PLATFORM"})
    done = as_user(home, ["sh", "-c", untar], home, ARCHIVE_LINES_VERSION=version,
                   ARCHIVE_LINES_PLATFORM=platform)
    assert done.returncode == 0, f"{archive}.tar.gz: README.md's line \"{UNTAR}\" fails: {done.stderr.decode()}"
    folder = home / archive
    assert (folder / "README").is_file(), f"{archive}.tar.gz: unpacked, it makes no folder {archive} with a README"
    lines = instructions((folder / "README").read_text())
    assert lines, f"{archive}: its README gives no lines to run"
    runner = emulator(release_work, linux_platform)
    # A program of the folder, run as the kernel would run it through binfmt_misc.
    run = [re.sub(r"(^|[|;&] *)\./", r"\1$ARCHIVE_LINES_EMULATOR ./", line) for line in lines] if runner else lines
    # Then the programs as the shell that ran them finds them, in the user's own folder, not an
    # install of the machine's, and their page as man finds it there.
    after = ['[ "$(command -v array_mean)" = "$HOME/.local/bin/array_mean" ]']
    if runner:
        after += ['$ARCHIVE_LINES_EMULATOR "$(command -v array_mean)"',
                  'echo 44 | $ARCHIVE_LINES_EMULATOR "$(command -v array_search)"']
    else:
        after += ["array_mean", "echo 44 | array_search"]
    after += ["man array_search", '[ "$(man -w array_search)" = "$HOME/.local/share/man/man1/array_search.1.gz" ]']
    script = work / f"{platform}.sh"
    script.write_text(script_of(run + after))
    script.chmod(0o644)
    status = as_user(home, ["sh", str(script)], folder, ARCHIVE_LINES_OUT=out,
                     ARCHIVE_LINES_EMULATOR=runner).returncode
    problems = lines_hold(status, out, "\n", lines + after)
    # A later login finds them by the ~/.profile of a new account.
    login = as_user(home, ["sh", "-l", "-c", "command -v array_mean"], home)
    if (login.stdout + login.stderr).decode().strip() != f"{home}/.local/bin/array_mean":
        problems.append("installed as its README says, a later login's PATH does not find array_mean")
    assert not problems, "\n".join(f"{archive}: {problem}" for problem in problems)


@pytest.fixture(scope="session")
def unpacked(dist, tmp_path_factory):
    """platform -> the folder of its static archive, unpacked once."""
    folders = {}

    def folder(platform):
        if platform not in folders:
            into = tmp_path_factory.mktemp(platform)
            name = f"array-tools-{dist.name}-{platform}"
            subprocess.run(["tar", "-xzf", str(dist / f"{name}.tar.gz"), "-C", str(into)], check=True,
                           timeout=LINE_TIMEOUT)
            folders[platform] = into / name
        return folders[platform]
    return folder


def test_every_note_has_trials(note_file):
    note = note_file.removeprefix("note-").removesuffix(".in")
    assert any(trial[0] == note for trial in NOTE_TRIALS), \
        f"packaging/archive/{note_file}: no trial of the processors it names"


def test_note_says_what_runs(dist, release_work, unpacked, note_trial):
    platform, (note, runs_from, cpu, programs, what) = note_trial
    archive = f"array-tools-{dist.name}-{platform}"
    if runs_from == "named":
        named = re.findall(r"The\s+(\S+)\s+archive\s+runs\s+there", (unpacked(platform) / "README").read_text())
        assert len(named) == 1, f"{archive}: its note ({note}) names {len(named)} archives that run on {cpu}, not one"
        runs_from = f"linux-{named[0]}"
        assert (dist / f"array-tools-{dist.name}-{runs_from}.tar.gz").is_file(), \
            f"{archive}: its note ({note}) sends users to array-tools-{dist.name}-{runs_from}, which the release lacks"
    runs_from = runs_from or platform
    words = emulator(release_work, runs_from).split()
    environment = dict(os.environ, QEMU_CPU=cpu)
    for program in programs:
        text = expected.mean_output() if program == "array_mean" else expected.search_output()
        try:
            done = subprocess.run([*words, str(unpacked(runs_from) / program)], input=b"44\n", env=environment,
                                  stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=LINE_TIMEOUT)
            status = 128 - done.returncode if done.returncode < 0 else done.returncode
        except subprocess.TimeoutExpired:
            status, done = f"still running after {LINE_TIMEOUT} s", None
        if what == "stops":
            assert status == 128 + signal.SIGILL, (
                f"{archive}: its note ({note}) says {program} stops on {cpu} with an illegal instruction, "
                f"but it ends with status {status}")
        else:
            assert status == 0 and done.stdout == text.encode(), (
                f"{archive}: its note ({note}) says {program} of array-tools-{dist.name}-{runs_from} runs on "
                f"{cpu}, but it ends with status {status} or prints other bytes")


@pytest.fixture(scope="session")
def busybox(tmp_path_factory):
    """A folder of BusyBox's applets alone, and BusyBox."""
    folder = tmp_path_factory.mktemp("busybox")
    program = shutil.which("busybox")
    assert program, "no busybox on this machine's PATH"
    subprocess.run([program, "--install", "-s", str(folder)], check=True, timeout=60)
    return folder, program


def one_sum(folder, busybox, file):
    """README.md's checksum line for file, in folder, with BusyBox's applets alone."""
    applets, program = busybox
    line = with_references(ONE_SUM, {"FILE": "ARCHIVE_LINES_FILE"})
    return subprocess.run([program, "sh", "-c", line], cwd=folder,
                          env={"PATH": str(applets), "ARCHIVE_LINES_FILE": file}, stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, timeout=LINE_TIMEOUT)


def test_busybox_checksum_line_passes(dist, busybox, summed_file):
    done = one_sum(dist, busybox, summed_file)
    assert done.returncode == 0 and done.stdout == f"{summed_file}: OK\n", \
        f"{summed_file}: README.md's line \"{ONE_SUM}\" with BusyBox fails: {done.stdout}"


def test_busybox_checksum_line_fails_a_changed_file(dist, busybox, tmp_path):
    file = f"array-tools-{dist.name}-linux-x86_64.tar.gz"
    shutil.copy(dist / "SHA256SUMS", tmp_path)
    shutil.copy(dist / file, tmp_path)
    with open(tmp_path / file, "ab") as changed:
        changed.write(b"\0")
    assert one_sum(tmp_path, busybox, file).returncode != 0, \
        f"{file}: README.md's line \"{ONE_SUM}\" with BusyBox passes it changed"


@pytest.fixture(scope="session")
def wine(work):
    """The environment wine runs in: the caller's prefix where it made a fresh one (the release
    check, for the zips), else one of the check's own."""
    environment = dict(os.environ, WINEDEBUG="-all")
    prefix = os.environ.get("WINEPREFIX")
    if not prefix or not os.path.isdir(prefix):
        environment["WINEPREFIX"] = str(work / "wine")
        done = subprocess.run(["wineboot", "-i"], env=environment, stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=WINEBOOT_TIMEOUT)
        assert done.returncode == 0, f"wine: cannot make a fresh prefix: {done.stdout}{done.stderr}"
    yield environment
    subprocess.run(["wineserver", "-k"], env=environment, capture_output=True, timeout=60)


def test_zip_lines(dist, wine, tmp_path, windows_platform):
    archive = f"array-tools-{dist.name}-{windows_platform}"
    subprocess.run(["unzip", "-q", str(dist / f"{archive}.zip"), "-d", str(tmp_path)], check=True,
                   timeout=LINE_TIMEOUT)
    folder = tmp_path / archive
    lines = instructions((folder / "README.txt").read_bytes().decode())
    assert lines, f"{archive}: its README.txt gives no lines to run"
    out = tmp_path / "out"
    out.mkdir()
    status = 0
    for i, line in enumerate(lines):
        with open(out / str(i), "wb") as printed, open(out / f"{i}.err", "wb") as errors:
            if subprocess.run(["wine", "cmd", "/c", line], cwd=folder, env=wine, stdin=subprocess.DEVNULL,
                              stdout=printed, stderr=errors, timeout=LINE_TIMEOUT).returncode:
                status = 100 + i
                break
    problems = lines_hold(status, out, "\r\n", lines)
    assert not problems, "\n".join(f"{archive}: {problem}" for problem in problems)
