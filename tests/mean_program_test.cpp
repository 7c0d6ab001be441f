#include <gtest/gtest.h>

#include <array>
#include <string>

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
        const char* reason;
    };
    const std::array<failure, 2> cases{{
        {output_kind::refusing, refused_write_reason},
        {output_kind::closed, "Bad file descriptor"},
    }};
    for (const failure& c : cases) {
        invocation how;
        how.out = c.out;
        const program_result r = run_program(ARRAY_MEAN_PATH, how);
        EXPECT_EQ(r.err, native_text(std::string("array_mean: write error: ") + c.reason + "\n"));
        EXPECT_EQ(r.status, 1);
    }
}

} // namespace
