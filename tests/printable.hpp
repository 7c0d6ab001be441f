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
