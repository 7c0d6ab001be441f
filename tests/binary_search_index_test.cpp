#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>

#include "binary_search_index.hpp"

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
TEST(binary_search_index, probes_the_middle_first_then_halves)
{
    struct probe_case {
        sorted_array x;
        std::int32_t target;
        std::int32_t found;
    };
    const std::array<probe_case, 5> cases{{
        {{5, 5, 5, 5, 5, 5, 5}, 5, 3},
        {{1, 5, 5, 9, 9, 9, 9}, 5, 1},
        {{1, 1, 1, 1, 5, 5, 9}, 5, 5},
        {{1, 1, 5, 9, 9, 9, 9}, 5, 2},
        {{1, 1, 1, 1, 5, 9, 9}, 5, 4},
    }};
    for (const probe_case& c : cases) {
        EXPECT_EQ(binary_search_index(c.x, c.target), c.found) << c.target;
    }
}

} // namespace
