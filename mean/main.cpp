/*
 * Prints two means over one array; close_stdout's result becomes the exit status, so lost output
 * fails.
 */
#include <array>
#include <cstdio>

#include "io_errors.hpp"
#include "mean.hpp"

int main()
{
    const std::array<double, 3> values{1.0, 2.0, 3.0};
    std::printf(" sv sva 3 elementa = %f\n", mean(3, values.data()));
    std::printf(" sv zadnja 2 elementa = %f\n", mean(2, &values[1]));
    return close_stdout("array_mean");
}
