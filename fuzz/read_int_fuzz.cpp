// Feeds each input to read_int through an in-memory stream and checks the number it takes, and the
// first byte it leaves unread, against the plainest reading of the rules.
#include <cinttypes>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "read_int.hpp"

namespace {

struct outcome {
    std::optional<std::int32_t> number;
    int next; // the first byte left unread, or EOF
};

outcome oracle(const std::uint8_t* data, std::size_t size)
{
    std::size_t i = 0;
    const auto at = [&](std::size_t k) { return k < size ? int{data[k]} : EOF; };
    const auto digit = [&](std::size_t k) { return at(k) >= '0' && at(k) <= '9'; };
    while (at(i) == ' ' || at(i) == '\t' || at(i) == '\n' || at(i) == '\v' || at(i) == '\f' ||
           at(i) == '\r') {
        ++i;
    }
    const bool negative = at(i) == '-';
    if (at(i) == '+' || at(i) == '-') {
        ++i;
    }
    if (!digit(i)) {
        return {std::nullopt, at(i)};
    }
    constexpr std::uint64_t modulus = std::uint64_t{1} << 32;
    std::uint64_t value = 0;
    for (; digit(i); ++i) {
        value = (value * 10 + static_cast<std::uint64_t>(at(i) - '0')) % modulus;
    }
    if (negative) {
        value = (modulus - value) % modulus;
    }
    const std::int64_t wrapped = static_cast<std::int64_t>(value) -
                                 (value >= modulus / 2 ? static_cast<std::int64_t>(modulus) : 0);
    return {static_cast<std::int32_t>(wrapped), at(i)};
}

// What a failure shows before it aborts: the input, printable ASCII as it is and any other byte as
// \xNN, then each side's outcome, so that the log says what differs without the crash file.
void print_input(const std::uint8_t* data, std::size_t size)
{
    std::fprintf(stderr, "input, %zu bytes: \"", size);
    for (std::size_t i = 0; i < size; ++i) {
        const int c = data[i];
        std::fprintf(stderr, c >= 0x20 && c < 0x7f && c != '"' && c != '\\' ? "%c" : "\\x%02x", c);
    }
    std::fputs("\"\n", stderr);
}

void print_outcome(const char* who, const outcome& seen, int error)
{
    std::fprintf(stderr, "%-9s ", who);
    if (seen.number) {
        std::fprintf(stderr, "number %" PRId32, *seen.number);
    } else {
        std::fputs("no number", stderr);
    }
    if (seen.next == EOF) {
        std::fputs(", nothing left unread", stderr);
    } else {
        std::fprintf(stderr, ", first byte left 0x%02x", seen.next);
    }
    std::fprintf(stderr, ", error %d\n", error);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // One spare byte keeps the buffer's address valid for an empty input.
    std::vector<std::uint8_t> buffer(data, data + size);
    buffer.push_back(0);
    std::FILE* in = fmemopen(buffer.data(), size, "r");
    if (in == nullptr) {
        std::abort();
    }
    const read_result got = read_int(in);
    const int next = std::getc(in);
    std::fclose(in);

    const outcome want = oracle(data, size);
    if (got.error != 0 || got.number != want.number || next != want.next) {
        print_input(data, size);
        print_outcome("read_int:", {got.number, next}, got.error);
        print_outcome("model:", want, 0);
        std::abort();
    }
    return 0;
}
