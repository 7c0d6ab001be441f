#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Runs a built program as a user's shell would, with its standard streams set up per case, and
// keeps what it wrote. Standard input comes from a file, so no pipe can fill up and hang a test.
// A program that is still running long after any run ends is killed, and run_program throws with
// the program and its input named, so that a hang fails its test and leaves nothing running.
enum class input_kind { bytes, directory, closed };
// refusing refuses every write: /dev/full on POSIX; on Windows, which has no such device, a file
// opened for reading only.
enum class output_kind { captured, refusing, closed };

// The programs the black-box tests run are the build's own (ARRAY_MEAN_PATH, ARRAY_SEARCH_PATH),
// or, where the environment's ARRAY_TOOLS_TESTED_PROGRAMS names a folder, the programs of the same
// names there: so the suite, built against glibc, tests the static archives' programs on musl as
// they ship. ARRAY_TOOLS_TESTED_C_LIBRARY names those programs' C library ("musl"; the build's
// own when unset), whose texts their error messages give.
//
// The reasons the C runtime gives for a directory as standard input, for a refusing standard
// output, and its text for EIO, the generic reason. Windows cannot read a directory as a file
// (EINVAL), and its fclose fails on a refused write without setting errno, so the programs give
// the generic EIO.
struct c_library_texts {
    const char* directory_read;
    const char* refused_write;
    const char* io_error;
};
const c_library_texts& tested_c_library() noexcept;
inline const char* const directory_read_reason = tested_c_library().directory_read;
inline const char* const refused_write_reason = tested_c_library().refused_write;
inline const char* const io_error_reason = tested_c_library().io_error;

struct invocation {
    std::vector<std::string> args; // after argv[0]
    std::string input;             // standard input's bytes, for input_kind::bytes
    input_kind in = input_kind::bytes;
    output_kind out = output_kind::captured;
};

struct program_result {
    std::string out; // standard output, for output_kind::captured
    std::string err;
    int status; // exit status, or 128 + the signal that ended the program
};

program_result run_program(const std::string& path, const invocation& how);

// The bytes a text stream writes for text here: each \n becomes the platform's line end, which is
// \r\n on Windows. Expected output is written once, with \n, and compared through this.
std::string native_text(std::string_view text);

#ifndef _WIN32
// Starts path with its standard input, output and error on the given descriptors (-1: closed) and
// returns its process id; the descriptors stay open in the caller.
int spawn_program(
    const std::string& path, const std::vector<std::string>& args, int in, int out, int err);

// Waits for the process and returns its exit status as run_program does, or nothing when it was
// still running at run_program's deadline and was killed.
std::optional<int> wait_program(int pid);
#endif
