#include <windows.h>

#include <filesystem>
#include <stdexcept>
#include <string>

#include "program_runner.hpp"
#include "program_runner_platform.hpp"

namespace {

[[noreturn]] void fail(const std::string& what)
{
    throw std::runtime_error(what + ": Windows error " + std::to_string(GetLastError()));
}

// A handle closed when it goes out of scope; an empty one stands for a closed stream.
class handle {
public:
    handle() = default;
    explicit handle(HANDLE h) : h_(h) {}
    handle(const handle&) = delete;
    handle& operator=(const handle&) = delete;
    ~handle()
    {
        if (h_ != nullptr) {
            CloseHandle(h_);
        }
    }
    [[nodiscard]] HANDLE get() const { return h_; }

private:
    HANDLE h_ = nullptr;
};

// Opened inheritable, as a child's standard streams must be.
HANDLE open_or_fail(const std::filesystem::path& path,
                    DWORD access,
                    DWORD disposition,
                    DWORD flags = FILE_ATTRIBUTE_NORMAL)
{
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h = CreateFileW(path.c_str(),
                           access,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                           &inherit,
                           disposition,
                           flags,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        fail("CreateFile " + path.string());
    }
    return h;
}

// One word of a command line as the C runtime splits it into argv again: quoted when it holds
// white space or a quote, with the backslashes before a quote doubled.
std::string quoted(const std::string& word)
{
    if (!word.empty() && word.find_first_of(" \t\n\v\"") == std::string::npos) {
        return word;
    }
    std::string q = "\"";
    std::size_t backslashes = 0;
    for (const char c : word) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        q.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        q += c;
    }
    q.append(2 * backslashes, '\\');
    return q + '"';
}

} // namespace

int run_in(const std::filesystem::path& dir, const std::string& path, const invocation& how)
{
    const handle in(how.in == input_kind::bytes
                        ? open_or_fail(dir / "in", GENERIC_READ, OPEN_EXISTING)
                    : how.in == input_kind::directory
                        ? open_or_fail(dir, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS)
                        : nullptr);
    const handle out(
        how.out == output_kind::captured   ? open_or_fail(dir / "out", GENERIC_WRITE, CREATE_ALWAYS)
        : how.out == output_kind::refusing ? open_or_fail(dir / "in", GENERIC_READ, OPEN_EXISTING)
                                           : nullptr);
    const handle err(open_or_fail(dir / "err", GENERIC_WRITE, CREATE_ALWAYS));

    std::string command_line = quoted(path);
    for (const std::string& arg : how.args) {
        command_line += ' ' + quoted(arg);
    }
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in.get();
    startup.hStdOutput = out.get();
    startup.hStdError = err.get();
    PROCESS_INFORMATION started{};
    if (CreateProcessA(path.c_str(),
                       command_line.data(),
                       nullptr,
                       nullptr,
                       TRUE,
                       0,
                       nullptr,
                       nullptr,
                       &startup,
                       &started) == 0) {
        fail("CreateProcess " + path);
    }
    const handle process(started.hProcess);
    const handle thread(started.hThread);
    DWORD status = 0;
    if (WaitForSingleObject(process.get(), INFINITE) != WAIT_OBJECT_0 ||
        GetExitCodeProcess(process.get(), &status) == 0) {
        fail("waiting for " + path);
    }
    return static_cast<int>(status);
}
