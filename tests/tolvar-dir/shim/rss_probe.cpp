// SPDX-License-Identifier: GPL-2.0-or-later
// Runs a program and writes its peak resident memory in KiB to a file:
//   rss_probe OUTPUT PROGRAM [ARGUMENTS...]
// A child's peak counts the memory of whoever forked it, so the measured
// program is forked from this small process, not from the test.
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc < 3) return 2;
    const pid_t pid = fork();
    if (pid == 0) {
        execv(argv[2], argv + 2);
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid) return 126;
    FILE* out = std::fopen(argv[1], "w");
    if (out == nullptr) return 125;
    const bool written = std::fprintf(out, "%ld\n", usage.ru_maxrss) > 0;
    if (std::fclose(out) != 0 || !written) return 125;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 124;
}
