/* array_mean as a plain C program would be written, with the same output and exit status. */
#include <errno.h>
#include <stdio.h>
#include <string.h>

static double mean(int n, const double* x)
{
    double sum = 0.0;
    for (int i = 0; i < n; ++i) {
        sum += x[i];
    }
    return sum / n;
}

int main(void)
{
    const double values[3] = {1.0, 2.0, 3.0};
    printf(" sv sva 3 elementa = %f\n", mean(3, values));
    printf(" sv zadnja 2 elementa = %f\n", mean(2, &values[1]));
    const int failed_earlier = ferror(stdout);
    if (fclose(stdout) != 0 || failed_earlier) {
        fprintf(stderr, "array_mean: write error: %s\n", strerror(errno != 0 ? errno : EIO));
        return 1;
    }
    return 0;
}
