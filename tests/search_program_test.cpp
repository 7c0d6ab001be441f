#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

#include <array>
#include <cstddef>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "case_name.hpp"
#include "program_runner.hpp"

namespace {

constexpr const char* prompt = "\n upisi koji broj trazis u polju\n";

invocation typed(std::string input, std::vector<std::string> args = {})
{
    invocation how;
    how.input = std::move(input);
    how.args = std::move(args);
    return how;
}

// Runs that end normally: the prompt, one result line, nothing on standard error, status 0.
struct search_case {
    const char* name;
    invocation how;
    const char* line;
};

void PrintTo(const search_case& c, std::ostream* os)
{
    *os << c.name;
}

class array_search_runs : public testing::TestWithParam<search_case> {};

TEST_P(array_search_runs, print_the_prompt_and_one_result_line)
{
    const search_case& c = GetParam();
    const program_result r = run_program(ARRAY_SEARCH_PATH, c.how);
    EXPECT_EQ(r.out, native_text(std::string(prompt) + c.line));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    inputs,
    array_search_runs,
    testing::Values(
        search_case{"first", typed("12\n"), " nasao x[0] = 12\n"},
        search_case{"middle", typed("44\n"), " nasao x[3] = 44\n"},
        search_case{"last", typed("94\n"), " nasao x[6] = 94\n"},
        search_case{"below", typed("-5\n"), " u polju x nema elementa -5\n"},
        search_case{"between", typed("43\n"), " u polju x nema elementa 43\n"},
        search_case{"above", typed("95\n"), " u polju x nema elementa 95\n"},
        search_case{"crlf_line_end", typed("44\r\n"), " nasao x[3] = 44\n"},
        search_case{"blank_lines_and_a_tab", typed("\n\n\t42\n"), " nasao x[2] = 42\n"},
        search_case{"plus_sign", typed("+18\n"), " nasao x[1] = 18\n"},
        search_case{"letters_after_digits", typed("67abc\n"), " nasao x[5] = 67\n"},
        search_case{"leading_zero", typed("044\n"), " nasao x[3] = 44\n"},
        search_case{"hex_prefix", typed("0x2c\n"), " u polju x nema elementa 0\n"},
        search_case{"int32_min", typed("-2147483648\n"), " u polju x nema elementa -2147483648\n"},
        search_case{"int32_max", typed("2147483647\n"), " u polju x nema elementa 2147483647\n"},
        search_case{"wraps_past_2_to_32", typed("4294967340\n"), " nasao x[3] = 44\n"},
        search_case{"no_number", typed("abc\n"), " u polju x nema elementa 0\n"},
        search_case{"end_of_input", typed(""), " u polju x nema elementa 0\n"},
        search_case{"arguments_ignored", typed("55", {"12", "-h"}), " nasao x[4] = 55\n"}),
    case_name{});

// Runs whose input or output fails: what reached standard output, the read's message and then the
// write's on standard error, status 1.
struct search_failure {
    const char* name;
    input_kind in;
    output_kind out;
    const char* stdout_bytes;
    const char* read_reason;  // nullptr: no read error
    const char* write_reason; // nullptr: no write error
};

void PrintTo(const search_failure& c, std::ostream* os)
{
    *os << c.name;
}

class array_search_failures : public testing::TestWithParam<search_failure> {};

TEST_P(array_search_failures, report_each_failure_and_exit_one)
{
    const search_failure& c = GetParam();
    invocation how = typed("44\n");
    how.in = c.in;
    how.out = c.out;
    std::string messages;
    if (c.read_reason != nullptr) {
        messages += std::string("array_search: read error: ") + c.read_reason + "\n";
    }
    if (c.write_reason != nullptr) {
        messages += std::string("array_search: write error: ") + c.write_reason + "\n";
    }
    const program_result r = run_program(ARRAY_SEARCH_PATH, how);
    EXPECT_EQ(r.out, native_text(c.stdout_bytes));
    EXPECT_EQ(r.err, native_text(messages));
    EXPECT_EQ(r.status, 1);
}

INSTANTIATE_TEST_SUITE_P(
    streams,
    array_search_failures,
    testing::Values(search_failure{"directory_input",
                                   input_kind::directory,
                                   output_kind::captured,
                                   prompt,
                                   directory_read_reason,
                                   nullptr},
                    search_failure{"closed_input",
                                   input_kind::closed,
                                   output_kind::captured,
                                   prompt,
                                   "Bad file descriptor",
                                   nullptr},
                    search_failure{"refusing_output",
                                   input_kind::bytes,
                                   output_kind::refusing,
                                   "",
                                   nullptr,
                                   refused_write_reason},
                    search_failure{"closed_output",
                                   input_kind::bytes,
                                   output_kind::closed,
                                   "",
                                   nullptr,
                                   "Bad file descriptor"},
                    // Both fail: the lost prompt is still reported, once the read error has been.
                    // Nothing is left to write at the close, so its reason is the generic one.
                    search_failure{"directory_input_and_refusing_output",
                                   input_kind::directory,
                                   output_kind::refusing,
                                   "",
                                   directory_read_reason,
                                   io_error_reason}),
    case_name{});

// POSIX only: a Windows pipe has no poll(), and a read with a guard there would need overlapped
// I/O or a reader thread.
#ifndef _WIN32
// Reads from fd until size bytes have come, the writer closes, or nothing comes for the guard time,
// which only keeps a broken program from hanging the test: it measures nothing.
std::string read_until(int fd, std::size_t size)
{
    constexpr int guard_ms = 30'000;
    std::string seen;
    std::array<char, 256> buffer{};
    pollfd ready{fd, POLLIN, 0};
    while (seen.size() < size && poll(&ready, 1, guard_ms) == 1) {
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) {
            break;
        }
        seen.append(buffer.data(), static_cast<std::size_t>(n));
    }
    return seen;
}

TEST(array_search, shows_the_prompt_through_a_pipe_before_the_answer)
{
    std::array<int, 2> to_program{};
    std::array<int, 2> from_program{};
    ASSERT_EQ(pipe2(to_program.data(), O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_program.data(), O_CLOEXEC), 0);
    const int pid =
        spawn_program(ARRAY_SEARCH_PATH, {}, to_program[0], from_program[1], STDERR_FILENO);
    close(to_program[0]);
    close(from_program[1]);

    // Standard input is still open and empty: the program is waiting for its number.
    EXPECT_EQ(read_until(from_program[0], std::string(prompt).size()), prompt);

    ASSERT_EQ(write(to_program[1], "94\n", 3), 3);
    close(to_program[1]);
    EXPECT_EQ(read_until(from_program[0], std::numeric_limits<std::size_t>::max()),
              " nasao x[6] = 94\n");
    close(from_program[0]);
    EXPECT_EQ(wait_program(pid), 0);
}

#endif

} // namespace
