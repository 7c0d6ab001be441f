#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>

#include "read_int.hpp"
#include "read_stream.hpp"

namespace {

struct read_case {
    std::string input;
    std::optional<std::int32_t> number;
    int next; // the first character left unread, or EOF
};

std::string printable(const std::string& bytes)
{
    std::string shown;
    for (const char c : bytes) {
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u < 0x7f) {
            shown += c;
        } else {
            std::array<char, 8> escaped{};
            std::snprintf(escaped.data(), escaped.size(), "\\x%02x", u);
            shown += escaped.data();
        }
    }
    return shown;
}

void PrintTo(const read_case& c, std::ostream* os)
{
    *os << '"' << printable(c.input) << '"';
}

class read_int_cases : public testing::TestWithParam<read_case> {};

TEST_P(read_int_cases, takes_the_number_and_leaves_the_rest)
{
    const read_case& c = GetParam();
    std::FILE* in = open_read_stream(c.input);
    ASSERT_NE(in, nullptr);

    const read_result r = read_int(in);
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(std::getc(in), c.next);
    std::fclose(in);
}

constexpr std::int32_t int32_min = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    inputs,
    read_int_cases,
    testing::Values(read_case{"44\n", 44, '\n'},
                    read_case{" \t\n\v\f\r\n\n42 ", 42, ' '},
                    read_case{"+18", 18, EOF},
                    read_case{"-5x", -5, 'x'},
                    read_case{"0044", 44, EOF},
                    read_case{"0x2c", 0, 'x'},
                    read_case{"67abc", 67, 'a'},
                    read_case{"2147483647", 2147483647, EOF},
                    read_case{"-2147483648", int32_min, EOF},
                    read_case{"2147483648", int32_min, EOF}, // 2^31
                    read_case{"4294967340", 44, EOF},        // 2^32 + 44
                    read_case{"-4294967340", -44, EOF},
                    read_case{"18446744073709551660", 44, EOF}, // 2^64 + 44
                    read_case{"000000000000000000000000000000044", 44, EOF},
                    read_case{"", std::nullopt, EOF},
                    read_case{" \n\t ", std::nullopt, EOF},
                    read_case{"x1", std::nullopt, 'x'},
                    read_case{"- 3", std::nullopt, ' '}, // the sign is consumed, the blank is not
                    read_case{"+-3", std::nullopt, '-'},
                    read_case{"-", std::nullopt, EOF},
                    read_case{std::string("\0"
                                          "7",
                                          2),
                              std::nullopt,
                              '\0'},
                    read_case{"\xa0"
                              "7",
                              std::nullopt,
                              0xa0})); // a high byte is no white space

// A digit string longer than any buffer: it reduces modulo 2^32 like a short one (10^40 + 44 is
// 44 + 10^40 mod 2^32), and so does a number behind a megabyte of white space.
TEST(read_int, reduces_a_long_number_without_keeping_it)
{
    const std::uint32_t ten_to_40 = [] {
        std::uint32_t p = 1;
        for (int i = 0; i < 40; ++i) {
            p *= 10U;
        }
        return p;
    }();
    const std::string text = std::string(1 << 20, ' ') + "1" + std::string(38, '0') + "44;";
    std::FILE* in = open_read_stream(text);
    ASSERT_NE(in, nullptr);
    const read_result r = read_int(in);
    EXPECT_EQ(r.number, static_cast<std::int32_t>(ten_to_40 + 44U));
    EXPECT_EQ(std::getc(in), ';');
    std::fclose(in);
}

} // namespace
