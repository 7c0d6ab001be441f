// Runs mean, compiled under options the test suite does not use, over the unit test's cases. Only
// mean.cpp gets those options; this file is built plainly, so its own comparisons stay exact.
#include <cstdio>

#include "mean_cases.hpp"

int main()
{
    int failed = 0;
    for (const mean_case& c : mean_cases()) {
        const double actual = mean_of(c);
        if (!same_result(actual, c.expected)) {
            std::printf("%s: got %.17g, expected %.17g\n", c.name, actual, c.expected);
            failed = 1;
        }
    }
    return failed;
}
