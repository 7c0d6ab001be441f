#pragma once

// The cases that pin down mean's arithmetic, shared by the unit test and by the check that builds
// mean under other compiler options, so that both hold the code to the same results.

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "mean.hpp"

struct mean_case {
    const char* name;
    std::vector<double> run;
    std::int32_t count;
    double expected;
};

inline const std::vector<mean_case>& mean_cases()
{
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    static const std::vector<mean_case> cases{
        {"the_three_values", {1.0, 2.0, 3.0}, 3, 2.0},
        {"the_last_two", {2.0, 3.0}, 2, 2.5},
        {"count_zero_is_nan", {}, 0, nan},
        {"negative_count_is_negative_zero", {}, -1, -0.0},
        {"most_negative_count", {}, std::numeric_limits<std::int32_t>::min(), -0.0},
        {"one_negative_zero_gives_positive_zero", {-0.0}, 1, +0.0},
        {"one_element_is_itself", {-7.25}, 1, -7.25},
        // 1 + 1e16 rounds to 1e16 (ties to even) before -1e16 cancels it: exactly 0. Wider
        // intermediates or another order of addition give 1/3.
        {"rounding_after_every_addition", {1.0, 1e16, -1e16}, 3, 0.0},
        // In index order each 1 is lost against 1e16; summed any other way they add up to 3 first
        // and survive, giving 2.5e15 + 1.
        {"index_order", {1e16, 1.0, 1.0, 1.0}, 4, 2.5e15},
        {"elements_past_count_are_not_added", {1.0, 2.0, nan}, 2, 1.5},
    };
    return cases;
}

// Runs mean on the case. The run's own storage is exactly its size, so under AddressSanitizer a
// read past it is an error; an empty run passes a null pointer, which no read survives.
inline double mean_of(const mean_case& c)
{
    return mean(c.count, c.run.empty() ? nullptr : c.run.data());
}

// Equal as the bytes a caller could print: NaN matches NaN, and a zero must carry the right sign.
inline bool same_result(double actual, double expected)
{
    if (std::isnan(expected) || std::isnan(actual)) {
        return std::isnan(expected) && std::isnan(actual);
    }
    return actual == expected && std::signbit(actual) == std::signbit(expected);
}
