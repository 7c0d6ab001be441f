#include "mean.hpp"

#include <cfloat>
#include <limits>

// The means are those of plain IEEE double arithmetic, rounded once per addition. Builds that would
// silently give other sums are refused here rather than trusted. g++ announces each value-changing
// option with a macro; clang announces only -ffast-math and -ffinite-math-only, so for the rest the
// pragma below restores strict semantics in this file whatever the command line asked for.
static_assert(std::numeric_limits<double>::is_iec559, "double must be IEEE 754 binary64");
#if defined(__FAST_MATH__) || (defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__) ||           \
    defined(__ASSOCIATIVE_MATH__) || defined(__NO_SIGNED_ZEROS__) || defined(__RECIPROCAL_MATH__)
#error                                                                                             \
    "mean needs strict IEEE arithmetic: build without -ffast-math, -Ofast or the unsafe-math options"
#endif
#if FLT_EVAL_METHOD != 0
#error "mean needs double intermediates without excess precision (on x86, use SSE2 arithmetic)"
#endif
#if defined(__clang__) || defined(_MSC_VER)
#pragma float_control(precise, on)
#endif

double mean(std::int32_t count, const double* first)
{
    // +0.0, not -0.0: a run of one negative zero averages to +0.0, and the sum of no elements is
    // +0.0, so that 0/0 is NaN and 0/negative is -0.0.
    double sum = +0.0;
    for (std::int32_t i = 0; i < count; ++i) {
        sum += first[i];
    }
    return sum / static_cast<double>(count);
}
