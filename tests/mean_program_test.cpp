#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "program_runner.hpp"

namespace {

constexpr const char* report = " sv sva 3 elementa = 2.000000\n sv zadnja 2 elementa = 2.500000\n";

TEST(array_mean, prints_both_means_and_exits_zero)
{
    for (const invocation& how : {invocation{}, invocation{{"-x", "--help", "3"}, "1 2 3\n"}}) {
        const program_result r = run_program(ARRAY_MEAN_PATH, how);
        EXPECT_EQ(r.out, native_text(report));
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.status, 0);
    }
}

TEST(array_mean, reports_a_failed_write_and_exits_one)
{
    struct failure {
        output_kind out;
        const char* message;
    };
    const std::vector<failure> cases{
#ifdef _WIN32
        // Windows has no device that is always full; a handle opened for reading only refuses
        // every write. The C runtime's fclose then fails without saying why: the generic EIO.
        {output_kind::read_only, "array_mean: write error: Input/output error\n"},
#else
        {output_kind::full, "array_mean: write error: No space left on device\n"},
#endif
        {output_kind::closed, "array_mean: write error: Bad file descriptor\n"},
    };
    for (const failure& c : cases) {
        invocation how;
        how.out = c.out;
        const program_result r = run_program(ARRAY_MEAN_PATH, how);
        EXPECT_EQ(r.err, native_text(c.message));
        EXPECT_EQ(r.status, 1);
    }
}

} // namespace
