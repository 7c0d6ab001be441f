#include "stream_status.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>

void report_error(const char* program, const char* what, int error_number)
{
    std::fprintf(stderr, "%s: %s error: %s\n", program, what, std::strerror(error_number));
}

int close_stdout(const char* program)
{
    errno = 0;
    // The error flag catches a write that failed earlier (a line-buffered console writes at each
    // line feed); the flush catches what is still buffered; close catches what the kernel reports
    // last.
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
    int error_number = errno;
    if (std::fclose(stdout) != 0 && !failed) {
        failed = true;
        error_number = errno;
    }
    if (!failed) {
        return 0;
    }
    // An earlier failure may have left no errno behind; EIO is what such a failure is.
    report_error(program, "write", error_number != 0 ? error_number : EIO);
    return 1;
}
