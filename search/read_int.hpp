#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>

struct read_result {
    std::optional<std::int32_t> number; // empty when the input held no number
    int error;                          // errno of a failed read; 0 when the stream read cleanly
};

// Reads one decimal integer as "%d" does: skips white space (space, \t, \n, \v, \f, \r) across any
// number of lines, takes one optional sign and then the digits, and pushes the first character that
// is not a digit back unread. A number outside int32_t comes out modulo 2^32, read as signed. After
// a sign that no digit follows, the sign stays consumed: a stream can push back only one character.
read_result read_int(std::FILE* in);
