#pragma once

#include <cstdint>

// The arithmetic mean of the count reals that start at first, summed in index order. No element is
// read when count <= 0: a count of 0 gives NaN, a negative count gives -0.0.
double mean(std::int32_t count, const double* first);
