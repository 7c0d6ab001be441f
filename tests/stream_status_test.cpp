#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "stream_status.hpp"

namespace {

// Makes standard output a full non-blocking pipe, so that a write fails (EAGAIN) and its bytes are
// lost; then drains the pipe, so that fclose, with nothing left to write, succeeds. Ends the
// process with close_stdout's status, errno holding a stale reason when close_stdout starts.
[[noreturn]] void lose_a_write_then_close(int stale_errno)
{
    std::fflush(stdout);
    std::array<int, 2> pipe_fds{};
    if (pipe(pipe_fds.data()) != 0 || fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK) != 0 ||
        fcntl(pipe_fds[1], F_SETFL, O_NONBLOCK) != 0 || dup2(pipe_fds[1], STDOUT_FILENO) < 0) {
        std::_Exit(99);
    }
    std::array<char, 4096> block{};
    while (write(STDOUT_FILENO, block.data(), block.size()) > 0) {
    }
    std::printf("lost\n");
    std::fflush(stdout);
    while (read(pipe_fds[0], block.data(), block.size()) > 0) {
    }
    errno = stale_errno;
    std::exit(close_stdout("prog"));
}

TEST(close_stdout_DeathTest, reports_a_write_that_failed_before_a_clean_close)
{
    const std::string message = std::string("^prog: write error: ") + std::strerror(EIO) + "\n$";
    EXPECT_EXIT(lose_a_write_then_close(0), testing::ExitedWithCode(1), message);
    EXPECT_EXIT(lose_a_write_then_close(EISDIR), testing::ExitedWithCode(1), message);
}

} // namespace
