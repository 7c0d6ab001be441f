#include "program_runner.hpp"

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
            if (std::filesystem::create_directory(path_)) {
                return;
            }
        }
        throw std::runtime_error("no scratch directory in " + temp.string());
    }
    scratch_dir(const scratch_dir&) = delete;
    scratch_dir& operator=(const scratch_dir&) = delete;
    ~scratch_dir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

std::string slurp(const std::filesystem::path& path)
{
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

program_result run_program(const std::string& path, const invocation& how)
{
    const scratch_dir dir;
    std::ofstream(dir.path() / "in", std::ios::binary) << how.input;
    const std::optional<int> status = run_in(dir.path(), path, how);
    if (!status) {
        throw std::runtime_error(described(path, how) + " still ran after " +
                                 std::to_string(program_deadline.count()) + " s and was killed");
    }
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
