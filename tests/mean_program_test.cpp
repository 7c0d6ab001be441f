/*
 * Runs the program at ARRAY_MEAN_PATH through run_program and checks what it writes and its exit
 * status. One table varies the arguments and input and expects the same report each time; the
 * other makes standard output fail and expects a reason and status 1. Expected text goes through
 * native_text, so that its line ends match the platform's.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "case_name.hpp"
#include "program_runner.hpp"

namespace {

// 2.000000 is (1 + 2 + 3) / 3 and 2.500000 is (2 + 3) / 2, with the six decimals of %f.
constexpr const char* report = " sv sva 3 elementa = 2.000000\n sv zadnja 2 elementa = 2.500000\n";

// Runs that print both means: the program reads no argument and no input.
struct run_case {
    const char* name;
    invocation how;
};

void PrintTo(const run_case& c, std::ostream* os)
{
    *os << c.name;
}

class array_mean_runs : public testing::TestWithParam<run_case> {};

TEST_P(array_mean_runs, print_both_means_and_exit_zero)
{
    const run_case& c = GetParam();
    const program_result r = run_program(ARRAY_MEAN_PATH, c.how);
    EXPECT_EQ(r.out, native_text(report));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(inputs,
                         array_mean_runs,
                         testing::Values(run_case{"nothing_given", invocation{}},
                                         run_case{"arguments_and_input_ignored",
                                                  invocation{{"-x", "--help", "3"}, "1 2 3\n"}}),
                         case_name{});

// Runs whose output fails: the reason on standard error, status 1.
struct write_failure {
    const char* name;
    output_kind out;
    const char* reason;
};

void PrintTo(const write_failure& c, std::ostream* os)
{
    *os << c.name;
}

class array_mean_write_failures : public testing::TestWithParam<write_failure> {};

TEST_P(array_mean_write_failures, report_the_reason_and_exit_one)
{
    const write_failure& c = GetParam();
    invocation how;
    // r.out is not compared below: run_program leaves it empty for any output kind but captured.
    how.out = c.out;
    const program_result r = run_program(ARRAY_MEAN_PATH, how);
    EXPECT_EQ(r.err, native_text(std::string("array_mean: write error: ") + c.reason + "\n"));
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    outputs,
    array_mean_write_failures,
    testing::Values(write_failure{"refusing_output", output_kind::refusing, refused_write_reason},
                    write_failure{"closed_output", output_kind::closed, "Bad file descriptor"}),
    case_name{});

} // namespace
