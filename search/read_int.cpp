#include "read_int.hpp"

#include <cerrno>

namespace {

bool is_space(int c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}

// errno is cleared first so that after a failed read it tells only of this read: a stream whose
// read fails without setting errno must not report a reason left over from an earlier call.
int next_char(std::FILE* in)
{
    errno = 0;
    return std::getc(in);
}

// c is the character that ended the read: push it back, or tell an error from the end of input.
read_result finish(std::FILE* in, int c, std::optional<std::int32_t> number)
{
    if (c != EOF) {
        std::ungetc(c, in);
        return {number, 0};
    }
    if (std::ferror(in) == 0) {
        return {number, 0};
    }
    return {number, errno != 0 ? errno : EIO};
}

} // namespace

read_result read_int(std::FILE* in)
{
    int c = next_char(in);
    while (is_space(c)) {
        c = next_char(in);
    }
    const bool negative = c == '-';
    if (c == '+' || c == '-') {
        c = next_char(in);
    }
    if (!is_digit(c)) {
        return finish(in, c, std::nullopt);
    }
    // Unsigned arithmetic wraps by definition, so a number of any length reduces modulo 2^32 one
    // digit at a time, with no digit kept; the conversion to int32_t is modular too (C++20).
    std::uint32_t magnitude = 0;
    do {
        magnitude = magnitude * 10U + static_cast<std::uint32_t>(c - '0');
        c = next_char(in);
    } while (is_digit(c));
    if (negative) {
        magnitude = 0U - magnitude;
    }
    return finish(in, c, static_cast<std::int32_t>(magnitude));
}
