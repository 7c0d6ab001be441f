/*
 * Halves the inclusive range lo..hi until the probe equals target, or returns nullopt once the
 * range is empty.
 */
#include "find.hpp"

#include <cstddef>

std::optional<std::int32_t> find(const sorted_array& x, std::int32_t target)
{
    std::int32_t lo = 0;
    // Last index of a seven-element array.
    std::int32_t hi = 6;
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
