#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "binary_search_index.hpp"
#include "io_errors.hpp"
#include "read_int.hpp"

int main()
{
    constexpr const char* program = "array_search";
    constexpr sorted_array x{12, 18, 42, 44, 55, 67, 94};

    std::printf("\n upisi koji broj trazis u polju\n");
    // Flushed by hand: through a pipe, standard output is fully buffered, and whoever drives the
    // program must see the prompt before it has to answer.
    std::fflush(stdout);

    const read_result read = read_int(stdin);
    if (read.error != 0) {
        report_error(program, "read", read.error);
        close_stdout(program);
        return 1;
    }
    const std::int32_t target = read.number.value_or(0);

    if (const std::optional<std::int32_t> mid = binary_search_index(x, target)) {
        std::printf(" nasao x[%d] = %d\n", *mid, x[static_cast<std::size_t>(*mid)]);
    } else {
        std::printf(" u polju x nema elementa %d\n", target);
    }
    return close_stdout(program);
}
