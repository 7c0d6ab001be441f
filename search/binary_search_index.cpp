#include "binary_search_index.hpp"

#include <cstddef>
#include <tuple>

std::optional<std::int32_t> binary_search_index(const sorted_array& x, std::int32_t target)
{
    std::int32_t lo = 0;
    // The length is part of the array's type: the last index is a constant that follows it.
    std::int32_t hi = static_cast<std::int32_t>(std::tuple_size_v<sorted_array>) - 1;
    while (lo <= hi) {
        const std::int32_t mid = (lo + hi) / 2;
        const std::int32_t probe = x[static_cast<std::size_t>(mid)];
        if (target < probe) {
            hi = mid - 1;
        } else if (target > probe) {
            lo = mid + 1;
        } else {
            return mid;
        }
    }
    return std::nullopt;
}
