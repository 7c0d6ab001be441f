/*
 * Checks mean against every row of mean_cases, one test per row.
 */
#include <gtest/gtest.h>

#include <ostream>

#include "case_name.hpp"
#include "mean_cases.hpp"

namespace {

class mean_table : public testing::TestWithParam<mean_case> {};

TEST_P(mean_table, sums_in_index_order_and_divides_once)
{
    const double actual = mean_of(GetParam());
    EXPECT_TRUE(same_result(actual, GetParam().expected)) << actual;
}

INSTANTIATE_TEST_SUITE_P(edges, mean_table, testing::ValuesIn(mean_cases()), case_name{});

} // namespace

// Stays in mean_case's own namespace, where argument-dependent lookup from GoogleTest finds it.
void PrintTo(const mean_case& c, std::ostream* os)
{
    *os << c.name;
}
