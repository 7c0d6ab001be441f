#pragma once

#include <array>
#include <cstdint>
#include <optional>

using sorted_array = std::array<std::int32_t, 7>;

// Binary search of an ascending x: the first probe is index 3, then the lower middle of what is
// left, the less-than test before the greater-than test. Returns the index where target was found.
std::optional<std::int32_t> binary_search_index(const sorted_array& x, std::int32_t target);
