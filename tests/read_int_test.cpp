#include <gtest/gtest.h>

#include <sys/types.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <ostream>
#include <string>
#include <utility>

#include "case_name.hpp"
#include "printable.hpp"
#include "read_int.hpp"
#include "read_stream.hpp"

namespace {

struct read_case {
    // cppcheck-suppress unusedStructMember ; read by case_name, a template cppcheck does not follow
    const char* name;
    std::string input;
    std::optional<std::int32_t> number;
    int next; // the first character left unread, or EOF
};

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
    EXPECT_EQ(printable_char(std::getc(in)), printable_char(c.next));
    std::fclose(in);
}

constexpr std::int32_t int32_min = -2147483647 - 1;

INSTANTIATE_TEST_SUITE_P(
    inputs,
    read_int_cases,
    testing::Values(read_case{"line_feed_after", "44\n", 44, '\n'},
                    read_case{"every_white_space_before", " \t\n\v\f\r\n\n42 ", 42, ' '},
                    read_case{"plus_sign", "+18", 18, EOF},
                    read_case{"minus_sign", "-5x", -5, 'x'},
                    read_case{"leading_zeros", "0044", 44, EOF},
                    read_case{"hex_prefix", "0x2c", 0, 'x'},
                    read_case{"letters_after_digits", "67abc", 67, 'a'},
                    read_case{"int32_max", "2147483647", 2147483647, EOF},
                    read_case{"int32_min", "-2147483648", int32_min, EOF},
                    read_case{"wraps_at_2_to_31", "2147483648", int32_min, EOF}, // 2^31
                    read_case{"wraps_past_2_to_32", "4294967340", 44, EOF},      // 2^32 + 44
                    read_case{"negative_wraps_past_2_to_32", "-4294967340", -44, EOF},
                    read_case{"wraps_past_2_to_64", "18446744073709551660", 44, EOF}, // 2^64 + 44
                    read_case{"many_leading_zeros", "000000000000000000000000000000044", 44, EOF},
                    read_case{"empty", "", std::nullopt, EOF},
                    read_case{"white_space_only", " \n\t ", std::nullopt, EOF},
                    read_case{"letter_first", "x1", std::nullopt, 'x'},
                    // The sign is consumed, the blank is not.
                    read_case{"blank_after_the_sign", "- 3", std::nullopt, ' '},
                    read_case{"two_signs", "+-3", std::nullopt, '-'},
                    read_case{"sign_alone", "-", std::nullopt, EOF},
                    // The characters either side of '0'..'9' end a number and begin none.
                    read_case{"slash_after_a_digit", "4/", 4, '/'},
                    read_case{"colon_after_a_digit", "4:", 4, ':'},
                    read_case{"slash_first", "/4", std::nullopt, '/'},
                    read_case{"colon_first", ":4", std::nullopt, ':'},
                    read_case{"nul_byte_first",
                              std::string("\0"
                                          "7",
                                          2),
                              std::nullopt,
                              '\0'},
                    read_case{"high_byte_first",
                              "\xa0"
                              "7",
                              std::nullopt,
                              0xa0}), // a high byte is no white space
    case_name{});

// A digit string longer than any buffer reduces modulo 2^32 like a short one, and so does a number
// behind a megabyte of white space. Each of its last 32 digits counts: only from 10^32 up is a
// power of ten a multiple of 2^32. Worked out with bc, whose integers have no bound:
// echo '123456789012345678901234567890123456789044 % 2^32' | bc prints 2426419764, which is 2^31 or
// more, so the int32_t is 2426419764 - 2^32.
TEST(read_int, reduces_a_long_number_without_keeping_it)
{
    const std::string text =
        std::string(1 << 20, ' ') + "123456789012345678901234567890123456789044;";
    std::FILE* in = open_read_stream(text);
    ASSERT_NE(in, nullptr);
    const read_result r = read_int(in);
    EXPECT_EQ(r.number, -1868547532);
    EXPECT_EQ(printable_char(std::getc(in)), "';'");
    std::fclose(in);
}

#if defined(__GLIBC__)
// A stream that yields its bytes and then fails, setting errno to read_errno (0: not at all), as a
// device or a library stream may.
class failing_stream {
public:
    failing_stream(std::string bytes, int read_errno) : bytes_(std::move(bytes)), errno_(read_errno)
    {
        stream_ = fopencookie(this, "r", {&failing_stream::read, nullptr, nullptr, nullptr});
    }
    failing_stream(const failing_stream&) = delete;
    failing_stream& operator=(const failing_stream&) = delete;
    ~failing_stream()
    {
        if (stream_ != nullptr) {
            std::fclose(stream_);
        }
    }
    [[nodiscard]] std::FILE* get() const { return stream_; }

private:
    static ssize_t read(void* cookie, char* buffer, std::size_t size)
    {
        auto& self = *static_cast<failing_stream*>(cookie);
        if (self.bytes_.empty()) {
            if (self.errno_ != 0) {
                errno = self.errno_;
            }
            return -1;
        }
        const std::size_t n = self.bytes_.copy(buffer, size);
        self.bytes_.erase(0, n);
        return static_cast<ssize_t>(n);
    }

    std::string bytes_;
    int errno_;
    std::FILE* stream_ = nullptr;
};

// A failed read is an error whatever was read before it, and its reason is the read's own: EIO when
// the read set none, never what an earlier call left in errno.
struct failure_case {
    const char* name;
    const char* bytes;
    int read_errno;
    std::optional<std::int32_t> number;
    int error;
};

void PrintTo(const failure_case& c, std::ostream* os)
{
    *os << '"' << c.bytes << "\" then errno " << c.read_errno;
}

class read_int_failures : public testing::TestWithParam<failure_case> {};

TEST_P(read_int_failures, report_the_reason_the_read_failed)
{
    const failure_case& c = GetParam();
    const failing_stream in(c.bytes, c.read_errno);
    ASSERT_NE(in.get(), nullptr);
    errno = EISDIR;
    const read_result r = read_int(in.get());
    EXPECT_EQ(r.number, c.number);
    EXPECT_EQ(r.error, c.error);
}

INSTANTIATE_TEST_SUITE_P(
    streams,
    read_int_failures,
    testing::Values(failure_case{"nothing_then_no_errno", "", 0, std::nullopt, EIO},
                    failure_case{"a_number_then_no_errno", " 12", 0, 12, EIO},
                    failure_case{"nothing_then_enxio", "", ENXIO, std::nullopt, ENXIO},
                    failure_case{"a_sign_then_enxio", "-", ENXIO, std::nullopt, ENXIO}),
    case_name{});
#endif

} // namespace
