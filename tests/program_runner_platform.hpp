#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "program_runner.hpp"

// How long a program may run before the runner kills it (PROGRAM_DEADLINE_SECONDS, from
// tests/CMakeLists.txt). It stays far inside CTest's timeouts, so that a program that hangs fails
// its own test with a message, rather than the test being killed without one.
inline constexpr std::chrono::seconds program_deadline{PROGRAM_DEADLINE_SECONDS};

// The platform's part of run_program: runs path with standard input from dir/in (as how.in asks),
// standard output to dir/out (as how.out asks) and standard error to dir/err, and returns its exit
// status, or nothing when it was still running at the deadline and was killed.
std::optional<int>
run_in(const std::filesystem::path& dir, const std::string& path, const invocation& how);

// The program a test that names path runs: path, or the one ARRAY_TOOLS_TESTED_PROGRAMS names in
// its place (program_runner.hpp).
std::string tested_program(const std::string& path);
