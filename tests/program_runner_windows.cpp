#include <windows.h>

#include <chrono>
#include <filesystem>
#include <optional>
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

std::optional<int>
run_in(const std::filesystem::path& dir, const std::string& path, const invocation& how)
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
    // The program runs in a job that ends it when the job's last handle closes: at the deadline,
    // and as well when this test ends in any other way, killed on CTest's timeout included.
    const handle job(CreateJobObjectW(nullptr, nullptr));
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.get() == nullptr ||
        SetInformationJobObject(
            job.get(), JobObjectExtendedLimitInformation, &limits, sizeof(limits)) == 0) {
        fail("job for " + path);
    }
    // Started suspended, so that it runs nothing before it is in the job.
    PROCESS_INFORMATION started{};
    const auto start = [&] {
        return CreateProcessA(path.c_str(),
                              command_line.data(),
                              nullptr,
                              nullptr,
                              TRUE,
                              CREATE_SUSPENDED,
                              nullptr,
                              nullptr,
                              &startup,
                              &started) != 0;
    };
    // Under wine a start fails, now and then on a loaded machine, inside wine itself, with
    // ERROR_INTERNAL_ERROR, before the program has run: it is made once more. Any other failure,
    // and a second one, stand.
    if (!start() && (GetLastError() != ERROR_INTERNAL_ERROR || !start())) {
        fail("CreateProcess " + path);
    }
    const handle process(started.hProcess);
    const handle thread(started.hThread);
    if (AssignProcessToJobObject(job.get(), process.get()) == 0 ||
        ResumeThread(thread.get()) == static_cast<DWORD>(-1)) {
        TerminateProcess(process.get(), 1);
        fail("starting " + path);
    }
    const auto deadline_ms = static_cast<DWORD>(
        std::chrono::duration_cast<std::chrono::milliseconds>(program_deadline).count());
    const DWORD waited = WaitForSingleObject(process.get(), deadline_ms);
    if (waited == WAIT_TIMEOUT) {
        TerminateJobObject(job.get(), 1);
        WaitForSingleObject(process.get(), INFINITE);
        return std::nullopt;
    }
    DWORD status = 0;
    if (waited != WAIT_OBJECT_0 || GetExitCodeProcess(process.get(), &status) == 0) {
        fail("waiting for " + path);
    }
    return static_cast<int>(status);
}
