/* array_search as a plain C program would be written: scanf reads the number. Same output and exit
   status on the inputs the benchmark gives. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

static int close_stdout(void)
{
    const int failed_earlier = ferror(stdout);
    if (fclose(stdout) != 0 || failed_earlier) {
        fprintf(stderr, "array_search: write error: %s\n", strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}

int main(void)
{
    static const int x[] = {12, 18, 42, 44, 55, 67, 94};
    int target = 0;
    printf("\n upisi koji broj trazis u polju\n");
    fflush(stdout);
    /* NOLINTNEXTLINE(cert-err34-c): scanf is what the plain program would read with. */
    if (scanf("%d", &target) != 1 && ferror(stdin)) {
        fprintf(stderr, "array_search: read error: %s\n", strerror(errno != 0 ? errno : EIO));
        close_stdout();
        return 1;
    }
    int low = 0;
    int high = (int)(sizeof x / sizeof x[0]) - 1;
    while (low <= high) {
        const int mid = low + (high - low) / 2;
        if (x[mid] == target) {
            printf(" nasao x[%d] = %d\n", mid, x[mid]);
            return close_stdout();
        }
        if (x[mid] < target) {
            low = mid + 1;
        } else {
            high = mid - 1;
        }
    }
    printf(" u polju x nema elementa %d\n", target);
    return close_stdout();
}
