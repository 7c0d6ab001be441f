"""Parallel work on the standard library: jobs in threads, each driving its commands as children in
sessions of their own, so that ending a child's group ends all it started (cmake, ninja, the
compilers). A SIGTERM to the tool alone, as timeout(1) or a CI runner sends it, would otherwise
reach none of them, and Ctrl-C in a terminal reaches only the tool's own group. However the tool
ends (a failure, a Stop, SIGINT, SIGTERM through releasing.entry), end() kills every child still
running and reaps it, and no child starts after.

A child is waited on without being reaped (waitid with WNOWAIT), and forgotten before it is reaped:
so its PID, and its group's, stay its own for as long as end() may signal them."""
import concurrent.futures
import os
import signal
import subprocess
import sys
import tempfile
import threading

from releasing import Stop

_lock = threading.Lock()
_running = {}
_ended = False
_job = threading.local()


class Failed(Exception):
    """A command that failed: its status, as the shell gives it (128 + N for a signal N)."""

    def __init__(self, argv, status):
        super().__init__(f"{argv[0]} failed with status {status}")
        self.status = status


def _wait(argv, stdin, stdout, stderr, cwd, env):
    """Starts argv in a session of its own and waits for it; returns its status as the shell gives
    it (128 + N for a signal N). Raises Stop once the tool is ending."""
    with _lock:
        if _ended:
            raise Stop(f"{os.path.basename(sys.argv[0])}: ending, {argv[0]} not started")
        child = subprocess.Popen(argv, stdin=subprocess.DEVNULL if stdin is None else stdin,
                                 stdout=stdout, stderr=stderr, cwd=cwd, env=env,
                                 start_new_session=True)
        _running[child.pid] = child
    output = child.stdout.read() if stdout is subprocess.PIPE else None
    try:
        os.waitid(os.P_PID, child.pid, os.WEXITED | os.WNOWAIT)
    except ChildProcessError:
        pass  # end() reaped it first
    with _lock:
        _running.pop(child.pid, None)
    status = child.wait()
    if child.stdout:
        child.stdout.close()
    return (status if status >= 0 else 128 - status), output


def run(argv, stdout=None, stdin=None, cwd=None):
    """Runs argv in a session of its own, with stdin (a file) or no input; its output goes to the
    running job's log (or stdout, a file or subprocess.PIPE), or outside any job to the tool's own.
    Returns what it printed to a PIPE, else None. Raises Failed where it fails, and Stop once the
    tool is ending."""
    log = getattr(_job, "log", None)
    status, output = _wait(argv, stdin, log if stdout is None else stdout, log, cwd, None)
    if status:
        raise Failed(argv, status)
    return output


def capture(argv, cwd=None, env=None, text=True, input=None, check=False):
    """argv run as run() runs it, given input (a str) or no input, its output and its errors kept: a
    subprocess.CompletedProcess, as subprocess.run(capture_output=True) gives one; with check, it
    raises Failed where argv fails. The texts go through files, not pipes, so that the child is
    waited on as run() waits."""
    with tempfile.TemporaryFile() as given, tempfile.TemporaryFile() as out, \
            tempfile.TemporaryFile() as err:
        if input is not None:
            given.write(input.encode("utf-8", "surrogateescape"))
            given.seek(0)
        status, _ = _wait(argv, None if input is None else given, out, err, cwd, env)
        if check and status:
            raise Failed(argv, status)
        texts = []
        for file in (out, err):
            file.seek(0)
            data = file.read()
            texts.append(data.decode("utf-8", "surrogateescape") if text else data)
    return subprocess.CompletedProcess(argv, status, *texts)


def end():
    """Ends every child still running, each whole group, and waits until each has ended; none
    starts after."""
    global _ended
    with _lock:
        _ended = True
        children = list(_running.values())
        for child in children:
            try:
                os.killpg(child.pid, signal.SIGTERM)
            except ProcessLookupError:
                pass
    for child in children:
        child.wait()


def _in_job(log, function, arguments):
    """function(*arguments) as a job: its children's output, and its Stop, in the file log. Returns
    its status."""
    with open(log, "w") as _job.log:
        try:
            function(*arguments)
            return 0
        except Failed as failed:
            return failed.status
        except Stop as stop:
            print(stop, file=_job.log, flush=True)
            return 1
        finally:
            _job.log = None


def at_once(jobs):
    """Runs each job, (LOG, FUNCTION, ARGUMENT...), at once, and waits for every one. A failed one
    shows its whole log, as its folder may not outlive the tool: a Stop names each, after all have
    ended."""
    tool = os.path.basename(sys.argv[0])
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(len(jobs), 1)) as pool:
        try:
            started = [(job[0], pool.submit(_in_job, job[0], job[1], job[2:])) for job in jobs]
            failures = []
            for log, future in started:
                status = future.result()
                if status:
                    with open(log) as text:
                        failures.append(f"{tool}: failed with status {status}, its log {log}:\n"
                                        + text.read().rstrip("\n"))
        except BaseException:
            # Before the pool waits for its threads, which wait for their children.
            end()
            raise
    if failures:
        raise Stop("\n".join(failures))


def share(count):
    """Each of count builds at once gets its share of the processors: of all of them, or of
    CMAKE_BUILD_PARALLEL_LEVEL where the caller set it. The share is rounded up: ten builds on 15
    processors given one each would leave five idle while each compiles its files one by one."""
    processors = int(os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or len(os.sched_getaffinity(0)))
    os.environ["CMAKE_BUILD_PARALLEL_LEVEL"] = str((processors + count - 1) // count)
