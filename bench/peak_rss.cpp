// peak_rss PROGRAM [ARG...]: runs PROGRAM on this process's standard input, its output thrown away,
// and prints its peak resident set size in KiB, as the kernel accounted it (wait4's ru_maxrss).
// Exits with PROGRAM's status.
#include <fcntl.h>
#include <sys/personality.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: peak_rss PROGRAM [ARG...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("peak_rss: fork");
        return 2;
    }
    if (pid == 0) {
        // Without address randomisation the same program touches the same pages on every run, so
        // the figure repeats to the page.
        personality(ADDR_NO_RANDOMIZE);
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0) {
            std::perror("peak_rss: /dev/null");
            _exit(127);
        }
        execv(argv[1], argv + 1);
        std::perror("peak_rss: exec");
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) < 0) {
        std::perror("peak_rss: wait4");
        return 2;
    }
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 2;
}
