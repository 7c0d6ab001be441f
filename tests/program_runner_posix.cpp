#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <thread>

#include "program_runner.hpp"
#include "program_runner_platform.hpp"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

void check(int rc, const char* what)
{
    if (rc != 0) {
        errno = rc;
        fail(what);
    }
}

int open_or_fail(const std::filesystem::path& path, int flags)
{
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC, 0600);
    if (fd < 0) {
        fail("open " + path.string());
    }
    return fd;
}

// waitpid, again after an interruption: the id once the process has ended, 0 while it runs (with
// WNOHANG).
pid_t reap(int pid, int& status, int options)
{
    pid_t ended = 0;
    while ((ended = waitpid(pid, &status, options)) < 0) {
        if (errno != EINTR) {
            fail("waitpid");
        }
    }
    return ended;
}

} // namespace

int spawn_program(
    const std::string& path, const std::vector<std::string>& args, int in, int out, int err)
{
    // A cross build's programs are foreign here: they run through the emulator, as the tests do.
    std::vector<std::string> words{
#ifdef PROGRAM_EMULATOR
        PROGRAM_EMULATOR,
#endif
        tested_program(path)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char*> argv;
    argv.reserve(words.size() + 1);
    std::transform(words.begin(), words.end(), std::back_inserter(argv), [](std::string& word) {
        return word.data();
    });
    argv.push_back(nullptr);

    // A descriptor below 3 (the test itself may run with a standard stream closed) would be
    // overwritten by an earlier dup2 in the child; move such ones out of the way first.
    std::array<int, 3> fds{in, out, err};
    std::vector<int> moved;
    for (int& fd : fds) {
        if (fd >= 0 && fd < 3) {
            fd = fcntl(fd, F_DUPFD_CLOEXEC, 3);
            if (fd < 0) {
                fail("fcntl");
            }
            moved.push_back(fd);
        }
    }

    posix_spawn_file_actions_t actions;
    check(posix_spawn_file_actions_init(&actions), "posix_spawn_file_actions_init");
    for (int target = 0; target < 3; ++target) {
        const int fd = fds[static_cast<std::size_t>(target)];
        check(fd < 0 ? posix_spawn_file_actions_addclose(&actions, target)
                     : posix_spawn_file_actions_adddup2(&actions, fd, target),
              "posix_spawn_file_actions");
    }
    pid_t pid = 0;
    // The path of the emulator may be a bare name to look up; a program's path has a slash.
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    for (const int fd : moved) {
        ::close(fd);
    }
    check(rc, "posix_spawn");
    return pid;
}

std::optional<int> wait_program(int pid)
{
    // Polled, with pauses that double up to a few milliseconds, so that the deadline needs neither
    // a signal handler nor a thread: most runs have ended by the first few pauses.
    const auto deadline = std::chrono::steady_clock::now() + program_deadline;
    constexpr std::chrono::microseconds longest_pause{10'000};
    std::chrono::microseconds pause{500};
    int status = 0;
    while (reap(pid, status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // Not reaped yet, so the id is still this process's. Through an emulator the process
            // is qemu, which runs the program within itself: the one signal ends both.
            ::kill(pid, SIGKILL);
            reap(pid, status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(pause);
        pause = std::min(2 * pause, longest_pause);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::optional<int>
run_in(const std::filesystem::path& dir, const std::string& path, const invocation& how)
{
    const int in = how.in == input_kind::bytes       ? open_or_fail(dir / "in", O_RDONLY)
                   : how.in == input_kind::directory ? open_or_fail(dir, O_RDONLY)
                                                     : -1;
    const int out = how.out == output_kind::captured ? open_or_fail(dir / "out", O_WRONLY | O_CREAT)
                    : how.out == output_kind::refusing ? open_or_fail("/dev/full", O_WRONLY)
                                                       : -1;
    const int err = open_or_fail(dir / "err", O_WRONLY | O_CREAT);

    const int pid = spawn_program(path, how.args, in, out, err);
    for (const int fd : {in, out, err}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return wait_program(pid);
}
