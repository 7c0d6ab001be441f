#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>

#include "binary_search_index.hpp"
#include "case_name.hpp"

namespace {

constexpr sorted_array x{12, 18, 42, 44, 55, 67, 94};

TEST(binary_search_index, finds_every_element_at_its_own_index)
{
    for (std::int32_t i = 0; i < 7; ++i) {
        EXPECT_EQ(binary_search_index(x, x[static_cast<std::size_t>(i)]), i);
    }
}

TEST(binary_search_index, misses_numbers_below_between_and_above)
{
    for (const std::int32_t target :
         {-2147483647 - 1, -5, 0, 11, 13, 17, 19, 41, 43, 45, 54, 56, 66, 68, 93, 95, 2147483647}) {
        EXPECT_EQ(binary_search_index(x, target), std::nullopt) << target;
    }
}

// Where a value repeats, the index found shows which indices were probed and in what order: first
// 3, then the lower middle of the half that is left.
struct probe_case {
    // cppcheck-suppress unusedStructMember ; read by case_name, a template cppcheck does not follow
    const char* name;
    sorted_array x;
    std::int32_t target;
    std::int32_t found;
};

// What was searched, so that a failing row shows its array.
void PrintTo(const probe_case& c, std::ostream* os)
{
    *os << c.target << " in {";
    const char* separator = "";
    for (const std::int32_t value : c.x) {
        *os << separator << value;
        separator = ", ";
    }
    *os << '}';
}

class binary_search_index_probe_order : public testing::TestWithParam<probe_case> {};

TEST_P(binary_search_index_probe_order, probes_the_middle_first_then_halves)
{
    const probe_case& c = GetParam();
    EXPECT_EQ(binary_search_index(c.x, c.target), c.found);
}

INSTANTIATE_TEST_SUITE_P(
    repeats,
    binary_search_index_probe_order,
    testing::Values(probe_case{"middle_first", {5, 5, 5, 5, 5, 5, 5}, 5, 3},
                    probe_case{"lower_half_middle", {1, 5, 5, 9, 9, 9, 9}, 5, 1},
                    probe_case{"upper_half_middle", {1, 1, 1, 1, 5, 5, 9}, 5, 5},
                    probe_case{"lower_half_then_up", {1, 1, 5, 9, 9, 9, 9}, 5, 2},
                    probe_case{"upper_half_then_down", {1, 1, 1, 1, 5, 9, 9}, 5, 4}),
    case_name{});

} // namespace
