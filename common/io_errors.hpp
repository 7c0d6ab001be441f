#pragma once

// Prints "PROGRAM: WHAT error: REASON" on standard error, REASON being strerror(error_number).
void report_error(const char* program, const char* what, int error_number);

// Flushes and closes standard output, so that a write that failed at any point of the run shows up.
// Returns the exit status: 0 when every byte reached standard output, else 1 after reporting
// "PROGRAM: write error: REASON".
int close_stdout(const char* program);
