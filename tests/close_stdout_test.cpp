#include <gtest/gtest.h>

#include <string>

#include "program_runner.hpp"

namespace {

// A write that failed earlier fails the run even when the close succeeds, and since errno no longer
// tells why, the reason given is EIO, never what errno happens to hold.
TEST(close_stdout, reports_a_write_lost_before_a_clean_close)
{
    for (const char* errno_at_close : {"clear", "stale"}) {
        invocation how;
        how.args = {errno_at_close};
        const program_result r = run_program(LOST_WRITE_PATH, how);
        EXPECT_EQ(r.err, "lost_write: write error: Input/output error\n") << errno_at_close;
        EXPECT_EQ(r.status, 1) << errno_at_close;
    }
}

} // namespace
