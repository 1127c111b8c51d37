// SPDX-License-Identifier: GPL-2.0-or-later
// Running a program timed, and the files the benchmark reads and writes.
#include "bench_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {


// Runs a program in a forked child and reaps it with wait4, which yields its wall time, peak
// memory and exit status in one Ran. Around that stand the clock, file and median helpers the
// measurements share. A failed fork, wait or file write ends the driver through die, which prints
// errno's text, so call it before anything else can change errno.
[[noreturn]] void die(const std::string& what) {
    // The name of the driver that failed: each benchmark has its own.
    std::fprintf(stderr, "%s: %s: %s\n", program_invocation_short_name, what.c_str(), std::strerror(errno));
    std::exit(1);
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool exists(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0;
}

long long fileSize(const std::string& path) {
    struct stat status {};
    return stat(path.c_str(), &status) == 0 ? static_cast<long long>(status.st_size) : -1;
}

// A file that cannot be opened reads as empty, so makeData finds no matching recipe and generates
// the data anew.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) die("cannot write " + path);
}

Ran runTimed(const std::vector<std::string>& argv, const std::string& dir, const std::string& inputPath,
             const std::string& outputPath) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        setsid();
        // Comes before the opens and execv, so their relative paths are resolved from dir.
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(126);
        const int in = open(inputPath.empty() ? "/dev/null" : inputPath.c_str(), O_RDONLY);
        const int out = open(outputPath.empty() ? "/dev/null" : outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0) _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        if (outputPath.empty()) dup2(out, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    rusage usage {};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) die("wait4");
    }
    // Death by a signal becomes 128 plus its number: SIGKILL, 9, gives 137.
    return Ran{secondsSince(start), usage.ru_maxrss, WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status)};
}

// Sorts its own copy; values must not be empty. 1, 2, 3, 10 give (2 + 3) / 2 = 2.5.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace bench
