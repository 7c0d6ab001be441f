#include "read_stream.hpp"

#ifdef _WIN32
#include <windows.h>

#include <array>
#include <filesystem>
#endif

std::FILE* open_read_stream(const std::string& text)
{
#ifdef _WIN32
    // No fmemopen here: a temporary file, removed when the stream is closed ("D").
    const std::filesystem::path dir = std::filesystem::temp_directory_path();
    std::array<wchar_t, MAX_PATH> name{};
    if (GetTempFileNameW(dir.c_str(), L"rs", 0, name.data()) == 0) {
        return nullptr;
    }
    std::FILE* stream = _wfopen(name.data(), L"w+bD");
#else
    // The stream owns its buffer, so text need not outlive it; one byte more than any text holds
    // keeps the size above zero.
    std::FILE* stream = fmemopen(nullptr, text.size() + 1, "w+");
#endif
    if (stream == nullptr) {
        return nullptr;
    }
    if (std::fwrite(text.data(), 1, text.size(), stream) != text.size() ||
        std::fflush(stream) != 0) {
        std::fclose(stream);
        return nullptr;
    }
    std::rewind(stream);
    return stream;
}
