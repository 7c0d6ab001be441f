#pragma once

#include <filesystem>
#include <string>

#include "program_runner.hpp"

// The platform's part of run_program: runs path with standard input from dir/in (as how.in asks),
// standard output to dir/out (as how.out asks) and standard error to dir/err, and returns its exit
// status.
int run_in(const std::filesystem::path& dir, const std::string& path, const invocation& how);
