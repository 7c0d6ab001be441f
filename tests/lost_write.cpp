// lost_write [stale]: a program that loses a write to standard output and then closes it cleanly,
// to show what close_stdout makes of that. Standard output becomes a full non-blocking pipe, so a
// write fails (EAGAIN) and its bytes are lost; the pipe is then drained, so that fclose, with
// nothing left to write, succeeds. With "stale", errno holds an unrelated reason when close_stdout
// starts. Exits with close_stdout's status.
//
// A program of its own rather than a death test: fork() hangs under some qemu user emulators,
// and the tests start programs the way they start the real ones.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io_errors.hpp"

int main(int argc, char** argv)
{
    std::array<int, 2> pipe_fds{};
    if (pipe(pipe_fds.data()) != 0 || fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK) != 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) {
        std::perror("lost_write: pipe");
        return 99;
    }
    std::array<char, 4096> block{};
    while (write(STDOUT_FILENO, block.data(), block.size()) > 0) {
    }
    std::printf("lost\n");
    std::fflush(stdout);
    while (read(pipe_fds[0], block.data(), block.size()) > 0) {
    }
    errno = argc > 1 && std::strcmp(argv[1], "stale") == 0 ? EISDIR : 0;
    return close_stdout("lost_write");
}
