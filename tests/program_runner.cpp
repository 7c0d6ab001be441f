/*
 * Runs a program with given arguments, input and output kind, and returns what it wrote with its
 * exit status. run_program makes a scratch directory, writes the input to a file there, hands both
 * to run_in, then reads the output files back before the directory is removed. tested_program can
 * swap in a program of the same file name from another directory, and tested_c_library picks the
 * error texts that tests expect. native_text gives expected text the platform's line ends.
 */
#include "program_runner.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <stdexcept>
#include <system_error>

#include "printable.hpp"
#include "program_runner_platform.hpp"

namespace {

// A fresh directory for one run's files, removed with everything in it when the run is done.
class scratch_dir {
public:
    scratch_dir()
    {
        std::random_device random;
        const std::filesystem::path temp = std::filesystem::temp_directory_path();
        // create_directory fails on a name that exists, so no two runs share a directory.
        for (int attempt = 0; attempt < 100; ++attempt) {
            path_ = temp / ("program_runner." + std::to_string(random()));
            // An existing directory gives false and another name is tried; other errors throw.
            if (std::filesystem::create_directory(path_)) {
                return;
            }
        }
        throw std::runtime_error("no scratch directory in " + temp.string());
    }
    // A copy's destructor would remove the directory while the original still uses it.
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    ~scratch_dir()
    {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string slurp(const std::filesystem::path& path)
{
    // Binary mode keeps each line end as the program wrote it, to compare with native_text. A file
    // that cannot be opened reads as empty.
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// The run as a failure names it: the program, its arguments and its standard input.
std::string described(const std::string& path, const invocation& how)
{
    std::string what = path;
    for (const std::string& arg : how.args) {
        what += " \"" + printable(arg) + '"';
    }
    switch (how.in) {
    case input_kind::bytes:
        return what + " with standard input \"" + printable(how.input) + '"';
    case input_kind::directory:
        return what + " with a directory as standard input";
    case input_kind::closed:
        break;
    }
    return what + " with standard input closed";
}

} // namespace

const c_library_texts& tested_c_library() noexcept
{
#ifdef _WIN32
    static const c_library_texts windows{
        "Invalid argument", "Input/output error", "Input/output error"};
    return windows;
#else
    static const c_library_texts glibc{
        "Is a directory", "No space left on device", "Input/output error"};
    static const c_library_texts musl{"Is a directory", "No space left on device", "I/O error"};
    const char* name = std::getenv("ARRAY_TOOLS_TESTED_C_LIBRARY");
    if (name == nullptr || *name == '\0') {
        return glibc;
    }
    if (std::string_view(name) == "musl") {
        return musl;
    }
    // Called as the tests start, where nothing could catch an exception: a name with no texts
    // stops the run rather than testing against another library's texts.
    std::fprintf(stderr, "ARRAY_TOOLS_TESTED_C_LIBRARY: no texts known for %s\n", name);
    std::abort();
#endif
}

std::string tested_program(const std::string& path)
{
    const char* dir = std::getenv("ARRAY_TOOLS_TESTED_PROGRAMS");
    // Only the two array programs are ever replaced; any other path runs as given, and an empty
    // variable counts as unset.
    if (dir == nullptr || *dir == '\0' || (path != ARRAY_MEAN_PATH && path != ARRAY_SEARCH_PATH)) {
        return path;
    }
    const std::filesystem::path tested =
        std::filesystem::path(dir) / std::filesystem::path(path).filename();
    // Falling back to path here would quietly test the wrong program.
    if (!std::filesystem::is_regular_file(tested)) {
        throw std::runtime_error("ARRAY_TOOLS_TESTED_PROGRAMS: no " + tested.string());
    }
    return tested.string();
}

program_result run_program(const std::string& path, const invocation& how)
{
    const scratch_dir dir;
    // The temporary stream is destroyed at the end of this statement, so the input is flushed and
    // closed before run_in starts.
    std::ofstream(dir.path() / "in", std::ios::binary) << how.input;
    const std::optional<int> status = run_in(dir.path(), tested_program(path), how);
    if (!status) {
        throw std::runtime_error(described(path, how) + " still ran after " +
                                 std::to_string(program_deadline.count()) + " s and was killed");
    }
    // These strings are built before dir's destructor removes the files they are read from.
    return {how.out == output_kind::captured ? slurp(dir.path() / "out") : "",
            slurp(dir.path() / "err"),
            *status};
}

std::string native_text(std::string_view text)
{
#ifdef _WIN32
    std::string crlf;
    for (const char c : text) {
        if (c == '\n') {
            crlf += '\r';
        }
        crlf += c;
    }
    return crlf;
#else
    return std::string(text);
#endif
}
