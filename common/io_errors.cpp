#include "io_errors.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

void report_error(const char* program, const char* what, int error_number)
{
    std::fprintf(stderr, "%s: %s error: %s\n", program, what, std::strerror(error_number));
}

int close_stdout(const char* program)
{
    // The error flag tells of a write that failed earlier (a console is written at each line feed),
    // which may have left no errno behind; fclose writes what is still buffered and reports the
    // kernel's last word on the descriptor. When only an earlier write failed, errno no longer
    // tells why, so the reason given is the generic EIO.
    const bool failed_earlier = std::ferror(stdout) != 0;
    // Not every C runtime sets errno when fclose fails: Microsoft's fails without a word on a
    // stream whose earlier write failed, and a reason left by an earlier call must not pass for its
    // own.
    errno = 0;
    const bool failed_at_close = std::fclose(stdout) != 0;
    if (!failed_earlier && !failed_at_close) {
        return 0;
    }
    report_error(program, "write", failed_at_close && errno != 0 ? errno : EIO);
    return 1;
}
