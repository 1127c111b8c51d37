// SPDX-License-Identifier: GPL-2.0-or-later
// The find benchmark: tolvar-dir find against GNU grep on the same
// 4,000,000 records, 1% of them matching, grep reading a text copy with one
// line per record. Each program writes to a pipe that cat reads, since grep
// stops at its first match when its output is /dev/null; each time runs from
// the first fork to the end of both processes, start-up included. The runs
// alternate, and the medians are printed.
//
//   tolvar-bench-find TOOL GENERATOR DATA_DIR [--quick]
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "bench_support.h"
#include "platform/record_layout.h"

namespace {

using bench::Clock;
using bench::die;
using bench::fileSize;
using bench::median;

constexpr long long records = 4'000'000;
constexpr char matchPercent[] = "1";
constexpr long long expectedMatches = records / 100;
constexpr char text[] = "xqj";
// A caller's number as a phone shows it, and as the generator writes numbers.
constexpr char numberText[] = "5550123";
constexpr char grepNumberText[] = "555-0123";
constexpr int fullRuns = 21;
constexpr int quickRuns = 5;
constexpr std::size_t copyBlock = 1 << 20;
// Used as the complete environment of both programs, so the driver's own locale settings do not
// reach them. The C locale lets grep compare plain bytes.
constexpr char* const grepEnvironment[] = {const_cast<char*>("LC_ALL=C"), const_cast<char*>("PATH=/usr/bin:/bin"),
                                           nullptr};

void generate(const std::string& generator, const std::string& file) {
    // The size is the only test for reuse. After a change to the percentage or the generator, the
    // old file has to be deleted by hand, or the count check in main works on stale data.
    if (fileSize(file) == records * platform::recordLength) return;
    std::fprintf(stderr, "generating %s (%lld records, %s%% matching)\n", file.c_str(), records, matchPercent);
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        // Only standard output is discarded; the generator's error messages still reach the
        // driver's standard error.
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        execl(generator.c_str(), generator.c_str(), file.c_str(), std::to_string(records).c_str(), matchPercent,
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the generator failed");
}

// The same records as text: the 45 bytes of each, then a line end.
void makeTextCopy(const std::string& file, const std::string& copy) {
    // The added line end makes each record one byte longer. A copy that broke off is shorter than
    // this and is made again.
    if (fileSize(copy) == records * (platform::recordLength + 1)) return;
    std::FILE* in = std::fopen(file.c_str(), "rb");
    std::FILE* out = std::fopen(copy.c_str(), "wb");
    if (in == nullptr || out == nullptr) die("cannot make " + copy);
    std::vector<char> record(platform::recordLength);
    std::string lines;
    while (std::fread(record.data(), record.size(), 1, in) == 1) {
        lines.append(record.data(), record.size());
        lines += '\n';
        // Lines gather until at least 1 MiB is ready. With 46 bytes a line that is 22,796 lines,
        // or 1,048,616 bytes. What is left over after the last record is written below the loop.
        if (lines.size() < copyBlock) continue;
        if (std::fwrite(lines.data(), 1, lines.size(), out) != lines.size()) die("cannot write " + copy);
        lines.clear();
    }
    // fclose is checked as well, because buffered bytes may be written only then and a full disk
    // would show up there.
    if (std::fwrite(lines.data(), 1, lines.size(), out) != lines.size() || std::fclose(out) != 0) {
        die("cannot write " + copy);
    }
    std::fclose(in);
}

struct Piped {
    double seconds;
    int status;
    long long lines;  // counted by the reader when asked, else -1
};

// program | cat > /dev/null, or program | a reader in this process that counts lines.
Piped runPiped(const std::vector<std::string>& argv, char* const* environment, bool countLines) {
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    int pipeEnds[2];
    const auto start = Clock::now();
    if (pipe(pipeEnds) != 0) die("pipe");
    const pid_t writer = fork();
    if (writer < 0) die("fork");
    if (writer == 0) {
        dup2(pipeEnds[1], 1);
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        execve(args[0], args.data(), environment);
        _exit(127);
    }
    // Has to come before the reading starts and before cat is forked. As long as any other process
    // held a writing end, the reader would never see the end of the data.
    close(pipeEnds[1]);
    long long lines = -1;
    pid_t reader = -1;
    if (countLines) {
        lines = 0;
        char buffer[65536];
        // A read of 0 bytes means that the writer has closed its end; an interrupted read is
        // simply tried again.
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) != 0;) {
            if (got < 0 && errno == EINTR) continue;
            if (got < 0) die("read");
            lines += std::count(buffer, buffer + got, '\n');
        }
    } else {
        reader = fork();
        if (reader < 0) die("fork");
        if (reader == 0) {
            dup2(pipeEnds[0], 0);
            close(pipeEnds[0]);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            execl("/bin/cat", "cat", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // In the timed case cat now holds the only reading end, so the writer notices if cat goes
    // away.
    close(pipeEnds[0]);
    int status = 0;
    if (waitpid(writer, &status, 0) != writer) die("waitpid");
    if (reader > 0 && waitpid(reader, nullptr, 0) != reader) die("waitpid");
    // The clock is read after both waits, so the time includes cat's reading of the last bytes.
    return Piped{bench::secondsSince(start), WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), lines};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s TOOL GENERATOR DATA_DIR [--quick]\n", argv[0]);
        return 2;
    }
    const std::string tool = argv[1];
    const std::string dir = std::string(argv[3]) + "/find";
    const bool quick = argc > 4 && std::strcmp(argv[4], "--quick") == 0;
    mkdir(argv[3], 0755);
    mkdir(dir.c_str(), 0755);
    const std::string file = dir + "/veskaro.dat";
    const std::string copy = dir + "/veskaro.txt";
    generate(argv[2], file);
    makeTextCopy(file, copy);

    // Each form of find beside grep on the same records. The name forms list
    // the marked names; the empty text lists every record; the number form
    // looks for a number with its formatting left out, grep for it as
    // written.
    const struct {
        const char* label;
        std::vector<std::string> findArguments;
        std::string grepText;
        long long expected;  // the lines both list, or -1 when the two forms differ
    } forms[] = {
        {"find xqj", {"find", text}, text, expectedMatches},
        {"find --any-case xqj", {"find", "--any-case", text}, text, expectedMatches},
        {"find --base-letters xqj", {"find", "--base-letters", text}, text, expectedMatches},
        {"find --number 5550123", {"find", "--number", numberText}, grepNumberText, -1},
        {"find '' (every record)", {"find", ""}, "", records},
    };
    const int runs = quick ? quickRuns : fullRuns;
    std::printf("find against grep: %lld records, %lld names holding \"%s\", each | cat > /dev/null, median of %d\n",
                records, expectedMatches, text, runs);
    std::printf("  tolvar-dir reads veskaro.dat (%lld MB), LC_ALL=C grep -i -F veskaro.txt (%lld MB)\n",
                fileSize(file) / 1'000'000, fileSize(copy) / 1'000'000);
    std::printf("  %-26s %10s %10s %10s %12s\n", "form", "find ms", "grep ms", "find/grep", "lines");
    bool allWithin = true;
    for (const auto& form : forms) {
        std::vector<std::string> find = {tool};
        find.insert(find.end(), form.findArguments.begin(), form.findArguments.end());
        find.push_back(file);
        const std::vector<std::string> grep = {"/usr/bin/grep", "-i", "-F", "--", form.grepText, copy};
        // Both must list what they should before they are timed.
        const Piped findCount = runPiped(find, grepEnvironment, true);
        const Piped grepCount = runPiped(grep, grepEnvironment, true);
        const bool counted = form.expected < 0 ? findCount.lines >= grepCount.lines && grepCount.lines > 0
                                               : findCount.lines == form.expected && grepCount.lines == form.expected;
        if (findCount.status != 0 || grepCount.status != 0 || !counted) {
            std::fprintf(stderr, "tolvar-bench-find: %s listed %lld (status %d), grep %lld (status %d), not %lld\n",
                         form.label, findCount.lines, findCount.status, grepCount.lines, grepCount.status,
                         form.expected);
            return 1;
        }
        std::vector<double> findTimes, grepTimes;
        for (int i = 0; i < runs; ++i) {
            findTimes.push_back(runPiped(find, grepEnvironment, false).seconds);
            grepTimes.push_back(runPiped(grep, grepEnvironment, false).seconds);
        }
        const double findMs = median(findTimes) * 1000;
        const double grepMs = median(grepTimes) * 1000;
        allWithin = allWithin && findMs <= grepMs;
        std::printf("  %-26s %10.1f %10.1f %10.3f %12lld\n", form.label, findMs, grepMs, findMs / grepMs,
                    findCount.lines);
    }
    std::printf("  goal: every find/grep at most 1: %s\n", allWithin ? "met" : "NOT met");
    return 0;
}
