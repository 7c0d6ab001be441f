#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "mean.hpp"

namespace {

struct mean_case {
    const char* name;
    std::vector<double> run;
    std::int32_t count;
    double expected;
};

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

void PrintTo(const mean_case& c, std::ostream* os)
{
    *os << c.name;
}

class mean_cases : public testing::TestWithParam<mean_case> {};

TEST_P(mean_cases, sums_in_index_order_and_divides_once)
{
    const mean_case& c = GetParam();
    // The run's own storage is exactly its size, so under AddressSanitizer a read past it is an
    // error; an empty run passes a null pointer, which no read survives.
    const double* first = c.run.empty() ? nullptr : c.run.data();

    const double actual = mean(c.count, first);

    EXPECT_EQ(std::isnan(actual), std::isnan(c.expected)) << actual;
    if (!std::isnan(c.expected)) {
        EXPECT_EQ(actual, c.expected);
        EXPECT_EQ(std::signbit(actual), std::signbit(c.expected)) << actual;
    }
}

INSTANTIATE_TEST_SUITE_P(
    edges,
    mean_cases,
    testing::Values(mean_case{"the_three_values", {1.0, 2.0, 3.0}, 3, 2.0},
                    mean_case{"the_last_two", {2.0, 3.0}, 2, 2.5},
                    mean_case{"count_zero_is_nan", {}, 0, nan},
                    mean_case{"negative_count_is_negative_zero", {}, -1, -0.0},
                    mean_case{
                        "most_negative_count", {}, std::numeric_limits<std::int32_t>::min(), -0.0},
                    mean_case{"one_negative_zero_gives_positive_zero", {-0.0}, 1, +0.0},
                    mean_case{"one_element_is_itself", {-7.25}, 1, -7.25},
                    // 1 + 1e16 rounds to 1e16 (ties to even) before -1e16 cancels it: exactly 0.
                    // Wider intermediates or another order of addition give 1/3.
                    mean_case{"rounding_after_every_addition", {1.0, 1e16, -1e16}, 3, 0.0},
                    // In index order each 1 is lost against 1e16; summed any other way they add up
                    // to 3 first and survive, giving 2.5e15 + 1.
                    mean_case{"index_order", {1e16, 1.0, 1.0, 1.0}, 4, 2.5e15},
                    mean_case{"elements_past_count_are_not_added", {1.0, 2.0, nan}, 2, 1.5}),
    [](const testing::TestParamInfo<mean_case>& p) { return std::string(p.param.name); });

} // namespace
