#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <ostream>
#include <string>

#include "program_runner.hpp"

namespace {

const std::string prompt = "\n upisi koji broj trazis u polju\n";

struct search_case {
    const char* name;
    invocation how;
    std::string out;
    std::string err;
    int status;
};

void PrintTo(const search_case& c, std::ostream* os)
{
    *os << c.name;
}

class array_search_cases : public testing::TestWithParam<search_case> {};

TEST_P(array_search_cases, prints_the_prompt_and_one_result_line)
{
    const search_case& c = GetParam();
    const program_result r = run_program(ARRAY_SEARCH_PATH, c.how);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(r.status, c.status);
}

invocation typed(std::string input)
{
    invocation how;
    how.input = std::move(input);
    return how;
}

invocation with_input(input_kind in)
{
    invocation how;
    how.in = in;
    return how;
}

invocation with_output(output_kind out)
{
    invocation how = typed("44\n");
    how.out = out;
    return how;
}

INSTANTIATE_TEST_SUITE_P(
    runs,
    array_search_cases,
    testing::Values(
        search_case{"first", typed("12\n"), prompt + " nasao x[0] = 12\n", "", 0},
        search_case{"middle", typed("44\n"), prompt + " nasao x[3] = 44\n", "", 0},
        search_case{"last", typed("94\n"), prompt + " nasao x[6] = 94\n", "", 0},
        search_case{"below", typed("-5\n"), prompt + " u polju x nema elementa -5\n", "", 0},
        search_case{"between", typed("43\n"), prompt + " u polju x nema elementa 43\n", "", 0},
        search_case{"above", typed("95\n"), prompt + " u polju x nema elementa 95\n", "", 0},
        search_case{
            "blank_lines_and_a_tab", typed("\n\n\t42\n"), prompt + " nasao x[2] = 42\n", "", 0},
        search_case{"plus_sign", typed("+18\n"), prompt + " nasao x[1] = 18\n", "", 0},
        search_case{"letters_after_digits", typed("67abc\n"), prompt + " nasao x[5] = 67\n", "", 0},
        search_case{"leading_zero", typed("044\n"), prompt + " nasao x[3] = 44\n", "", 0},
        search_case{"hex_prefix", typed("0x2c\n"), prompt + " u polju x nema elementa 0\n", "", 0},
        search_case{"int32_min",
                    typed("-2147483648\n"),
                    prompt + " u polju x nema elementa -2147483648\n",
                    "",
                    0},
        search_case{"int32_max",
                    typed("2147483647\n"),
                    prompt + " u polju x nema elementa 2147483647\n",
                    "",
                    0},
        search_case{
            "wraps_past_2_to_32", typed("4294967340\n"), prompt + " nasao x[3] = 44\n", "", 0},
        search_case{"no_number", typed("abc\n"), prompt + " u polju x nema elementa 0\n", "", 0},
        search_case{"end_of_input", typed(""), prompt + " u polju x nema elementa 0\n", "", 0},
        search_case{"arguments_ignored",
                    invocation{{"12", "-h"}, "55"},
                    prompt + " nasao x[4] = 55\n",
                    "",
                    0},
        search_case{"input_a_directory",
                    with_input(input_kind::directory),
                    prompt,
                    "array_search: read error: Is a directory\n",
                    1},
        search_case{"input_closed",
                    with_input(input_kind::closed),
                    prompt,
                    "array_search: read error: Bad file descriptor\n",
                    1},
        search_case{"output_full",
                    with_output(output_kind::full),
                    "",
                    "array_search: write error: No space left on device\n",
                    1},
        search_case{"output_closed",
                    with_output(output_kind::closed),
                    "",
                    "array_search: write error: Bad file descriptor\n",
                    1}),
    [](const testing::TestParamInfo<search_case>& p) { return std::string(p.param.name); });

// Read what is available on fd within the guard time; an empty string means nothing came.
std::string read_available(int fd)
{
    pollfd p{fd, POLLIN, 0};
    // Only a guard against a hang: the prompt is there long before this on any machine.
    constexpr int guard_ms = 30'000;
    if (poll(&p, 1, guard_ms) != 1) {
        return "";
    }
    char buffer[256];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    return n > 0 ? std::string(buffer, static_cast<std::size_t>(n)) : "";
}

TEST(array_search, shows_the_prompt_through_a_pipe_before_the_answer)
{
    int to_program[2];
    int from_program[2];
    ASSERT_EQ(pipe2(to_program, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(from_program, O_CLOEXEC), 0);
    const int pid =
        spawn_program(ARRAY_SEARCH_PATH, {}, to_program[0], from_program[1], STDERR_FILENO);
    close(to_program[0]);
    close(from_program[1]);

    std::string seen;
    while (seen.size() < prompt.size()) {
        const std::string more = read_available(from_program[0]);
        if (more.empty()) {
            break;
        }
        seen += more;
    }
    EXPECT_EQ(seen, prompt);

    ASSERT_EQ(write(to_program[1], "94\n", 3), 3);
    close(to_program[1]);
    std::string rest;
    for (std::string more; !(more = read_available(from_program[0])).empty();) {
        rest += more;
    }
    close(from_program[0]);
    EXPECT_EQ(rest, " nasao x[6] = 94\n");
    EXPECT_EQ(wait_program(pid), 0);
}

} // namespace
