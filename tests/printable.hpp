#pragma once

#include <array>
#include <cstdio>
#include <string>

// The bytes as a test's message shows them: printable ASCII as it is, any other byte as \xNN, so
// that a line end, a NUL or a high byte in an input can be seen.
inline std::string printable(const std::string& bytes)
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

// A character as getc returns it, shown as a character literal ('+', '\x0a'), or EOF: what a
// test compares, so that its message reads as the input does.
inline std::string printable_char(int c)
{
    if (c == EOF) {
        return "EOF";
    }
    std::string shown(1, '\'');
    shown += printable(std::string(1, static_cast<char>(c)));
    shown += '\'';
    return shown;
}
