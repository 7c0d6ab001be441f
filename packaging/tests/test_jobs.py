"""Jobs at once: each one's status, a failed one's log, and every child's group ended with the tool."""
import os
import select
import signal
import subprocess
import sys

import pytest

from conftest import ROOT
from releasing import Stop, jobs


def shell(*lines):
    """A job of one command a line, which ends at the first that fails."""
    for line in lines:
        jobs.run(["sh", "-c", line])


def stop(message):
    raise Stop(message)


def test_a_failed_job_shows_its_whole_log_and_fails(tmp_path):
    ok, failed = tmp_path / "ok.log", tmp_path / "failed.log"
    with pytest.raises(Stop) as stopped:
        jobs.at_once([(ok, shell, "echo fine"),
                  (failed, shell, "echo its first line; echo its error >&2; exit 3")])
    tool = os.path.basename(sys.argv[0])
    assert str(stopped.value) == (f"{tool}: failed with status 3, its log {failed}:\n"
                                  "its first line\nits error")


@pytest.mark.parametrize("job, status, log", [
    ((shell, "echo one; exit 4; echo two"), 4, "one"),
    ((shell, "echo one", "exit 5", "echo never"), 5, "one"),
    ((shell, "kill -KILL $$"), 128 + signal.SIGKILL, ""),
    ((stop, "thing: no value for @X@"), 1, "thing: no value for @X@"),
], ids=["its command's status", "its first command that fails", "a signal", "a Stop, in its log"])
def test_a_jobs_status(tmp_path, job, status, log):
    with pytest.raises(Stop) as stopped:
        jobs.at_once([(tmp_path / "job.log", *job)])
    assert str(stopped.value).split("\n", 1) == [
        f"{os.path.basename(sys.argv[0])}: failed with status {status}, its log {tmp_path}/job.log:",
        log]


# Each job's status is its own, however many run at once and end in whatever order.
@pytest.mark.parametrize("count", [1, 7, 60])
def test_each_jobs_status_however_many_run(tmp_path, count):
    logs = [tmp_path / f"{i}.log" for i in range(count)]
    # Job i exits with i % 4 + 1 but for every third, which succeeds; the last started end first.
    statuses = [0 if i % 3 == 1 else i % 4 + 1 for i in range(count)]
    with pytest.raises(Stop) as stopped:
        jobs.at_once([(log, shell, f"sleep 0.0{(count - i) % 10}; echo {i}; exit {status}")
                  for i, (log, status) in enumerate(zip(logs, statuses))])
    tool = os.path.basename(sys.argv[0])
    assert str(stopped.value) == "\n".join(
        f"{tool}: failed with status {status}, its log {log}:\n{i}"
        for i, (log, status) in enumerate(zip(logs, statuses)) if status)


# What a child said and its status, as subprocess.run gives them, given its input.
def test_capture_keeps_the_output_errors_input_and_status():
    done = jobs.capture(["sh", "-c", "cat; echo its error >&2; exit 3"], input="in\u00e9\n")
    assert (done.returncode, done.stdout, done.stderr) == (3, "in\u00e9\n", "its error\n")
    with pytest.raises(jobs.Failed):
        jobs.capture(["false"], check=True)


def test_jobs_that_succeed_stop_nothing(tmp_path):
    jobs.at_once([(tmp_path / f"{i}.log", shell, "exit 0") for i in range(20)])


@pytest.mark.parametrize("given, count, share", [
    ("15", 10, "2"), ("15", 20, "1"), ("16", 4, "4"), ("4", 1, "4"),
], ids=["rounded up", "one each at least", "even", "one build, all of them"])
def test_share(monkeypatch, given, count, share):
    monkeypatch.setenv("CMAKE_BUILD_PARALLEL_LEVEL", given)
    jobs.share(count)
    assert os.environ["CMAKE_BUILD_PARALLEL_LEVEL"] == share


# A tool whose job starts a child, by jobs.run or jobs.capture, that starts a grandchild, a sleep,
# and says its PID in the FIFO.
TOOL = """import sys
from releasing import entry, jobs
def command(arguments):
    start = getattr(jobs, arguments[2])
    jobs.at_once([(arguments[0], start, ["sh", "-c", "sleep 600 & echo $! >" + arguments[1] + "; wait"])])
entry(command)
"""


# Each wait is generous: a loaded machine stretches a Python start and a fork many times over, and
# only a fault waits one out. The sleep outlasts them all.
WAIT = 300


# A SIGTERM to the tool alone, as timeout(1) sends it, ends its job's whole group: the grandchild too.
@pytest.mark.parametrize("start", ["run", "capture"])
def test_a_sigterm_to_the_tool_ends_each_childs_whole_group(tmp_path, start):
    fifo = tmp_path / "pid"
    os.mkfifo(fifo)
    # Read and write: the FIFO never reads as ended before the child writes.
    reader = os.open(fifo, os.O_RDWR | os.O_NONBLOCK)
    tool = subprocess.Popen([sys.executable, "-c", TOOL, tmp_path / "job.log", fifo, start],
                            cwd=ROOT / "packaging")
    grandchild = None
    try:
        assert select.select([reader], [], [], WAIT)[0], "the job's child never started its sleep"
        grandchild = int(os.read(reader, 100))
        gone = os.pidfd_open(grandchild)
        tool.send_signal(signal.SIGTERM)
        assert tool.wait(timeout=WAIT) == 128 + signal.SIGTERM
        assert select.select([gone], [], [], WAIT)[0], f"the job's sleep, {grandchild}, outlived the tool"
        grandchild = None
    finally:
        tool.kill()
        tool.wait()
        if grandchild:
            os.kill(grandchild, signal.SIGKILL)
        os.close(reader)


# Once the tool is ending, a job's next command does not start.
def test_nothing_starts_once_the_jobs_end(tmp_path, monkeypatch):
    monkeypatch.setattr(jobs, "_ended", False)
    jobs.end()
    with pytest.raises(Stop) as stopped:
        jobs.run(["touch", tmp_path / "started"])
    assert str(stopped.value).endswith(": ending, touch not started")
    assert not (tmp_path / "started").exists()
