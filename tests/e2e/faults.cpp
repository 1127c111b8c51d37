// SPDX-License-Identifier: GPL-2.0-or-later
// The fault tests' shared pieces: records every search for "name" lists,
// their result lines, and redirected runs that a test feeds byte by byte.
#include "faults.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

// The blank line break before the text and the one after it belong to the expected bytes, so a
// test can look for the whole report, ends included.
std::string report(const std::string& text, const std::string& location) {
    return "\r\n" + text + fixed::reportLocation + location + "\r\n";
}

// Numbers run from first to first + count - 1: namedRecords(2, 9) gives "Name 09" with "555-0009"
// and "Name 10" with "555-0010". The widths are minimums, so 100 becomes "Name 100".
std::vector<Record> namedRecords(int count, int first) {
    std::vector<Record> records;
    for (int i = first; i < first + count; ++i) {
        char name[16];
        char number[16];
        std::snprintf(name, sizeof name, "Name %02d", i);
        std::snprintf(number, sizeof number, "555-%04d", i);
        records.push_back({name, number});
    }
    return records;
}

std::string bytesOf(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& record : records) bytes += recordBytes(record);
    return bytes;
}

std::vector<std::string> resultLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find("\r\n", start);
        // A last line without a line end still counts; start then passes the end of out and the
        // loop stops.
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.rfind("Name ", 0) == 0 || line == "  ") {
            lines.push_back(line);
        }
        start = end + 2;
    }
    return lines;
}

// Cuts the record's own bytes at the name width, so whatever fills the fields stays in the line
// and comparisons are exact.
std::string listedLine(const Record& record) {
    const std::string bytes = recordBytes(record);
    return bytes.substr(0, recordNameWidth) + "  " + bytes.substr(recordNameWidth);
}

std::vector<std::string> listedLines(const std::vector<Record>& records) {
    std::vector<std::string> lines;
    for (const Record& record : records) lines.push_back(listedLine(record));
    return lines;
}

// ---- A redirected run whose standard input the test feeds byte by byte ----

PipedRun startPiped(const std::string& dir, const RunOptions& options) {
    int in[2];
    int out[2];
    // Without close-on-exec the tool would inherit the write end of its own input and never see it
    // end. The dup2 copies below don't carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    for (const std::string& entry : options.environment) {
        // A setting of the test's own joins the inherited one of that name.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        // The name keeps its '=', so a longer name with the same beginning doesn't match. With
        // "ASAN_OPTIONS=a=1" inherited, an entry "ASAN_OPTIONS=b=2" makes "ASAN_OPTIONS=a=1:b=2".
        auto same = std::find_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (same != env.end()) {
            same->append(1, ':').append(entry, name.size(), std::string::npos);
        } else {
            env.push_back(entry);
        }
    }
    // These pointers lead into env's strings, so env must stay unchanged from here until execve.
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const bool switchUser = options.asNobody && geteuid() == 0;
    std::string binary = switchUser ? toolCopyForAnyUser() : std::string(TOLVAR_BINARY);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal: keys come from standard input only
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        // Both streams share one pipe, so run.out holds them in the order they were written.
        dup2(out[1], 2);
        if (switchUser) {
            // The user goes last: once root is given up, changing the groups would be refused.
            if (setgroups(0, nullptr) != 0 || setgid(nobodyId) != 0 || setuid(nobodyId) != 0) _exit(125);
        }
        char* argv[] = {binary.data(), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    // The parent drops the child's ends. While it held out[1], reading the output would never come
    // to an end, even after the tool had gone.
    close(in[0]);
    close(out[1]);
    PipedRun run;
    run.pid = pid;
    run.input = in[1];
    run.output = out[0];
    return run;
}

// count is the total since the run began, not the prompts still to come, because run.out keeps
// everything read so far.
bool readUntilPrompts(PipedRun& run, int count, std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    auto prompts = [&] {
        int seen = 0;
        // Searching all of the text again finds a prompt that two reads had split.
        for (std::size_t at = run.out.find(pagePromptText); at != std::string::npos;
             at = run.out.find(pagePromptText, at + 1)) {
            ++seen;
        }
        return seen;
    };
    while (prompts() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || run.output < 0) return false;
        pollfd ready{run.output, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(run.output, buffer, sizeof buffer);
        if (got <= 0) {
            close(run.output);
            // The -1 tells finishPiped that there is nothing left to read, and the destructor that
            // there is nothing to close.
            run.output = -1;
            return prompts() >= count;
        }
        run.out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// The signal is ignored for the whole process only during the write, then the previous handling
// returns. A write to an ended tool gives -1 instead.
ssize_t writeInput(int fd, const std::string& bytes) {
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    sigaction(SIGPIPE, &previous, nullptr);
    return written;
}

void sendInput(PipedRun& run, const std::string& bytes) {
    // A failed ASSERT leaves only this helper; the calling test goes on unless it checks for the
    // failure.
    ASSERT_EQ(writeInput(run.input, bytes), static_cast<ssize_t>(bytes.size()));
}

// Closing the input comes first, as the tool may be waiting for its end. The output is drained
// before the wait, since a tool blocked on a full pipe could not end. One deadline covers both
// steps.
int finishPiped(PipedRun& run, std::chrono::milliseconds timeout) {
    if (run.input >= 0) close(run.input);
    run.input = -1;
    const auto deadline = Clock::now() + timeout;
    while (run.output >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd ready{run.output, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(run.output, buffer, sizeof buffer);
        if (got <= 0) {
            close(run.output);
            run.output = -1;
        } else {
            run.out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    pid_t ended = 0;
    // waitpid has no timeout of its own, hence the short polls. If draining used up the time, the
    // loop is skipped, ended stays 0 and the process is killed below.
    while (Clock::now() < deadline && (ended = waitpid(run.pid, &status, WNOHANG)) == 0) {
        std::this_thread::sleep_for(10ms);
    }
    if (ended != run.pid) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
        ADD_FAILURE() << "the tool did not end within " << timeout.count() << " ms; its output:\n" << run.out;
        run.pid = -1;
        run.status = -1;
    } else {
        // A death by signal is told apart from an exit as in a shell: signal 11 gives 139.
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    // The process has been waited for, so its number may be used again; -1 keeps the destructor
    // from killing a stranger.
    run.pid = -1;
    if (run.output >= 0) close(run.output);
    run.output = -1;
    return run.status;
}

PipedRun runPiped(const std::string& dir, const std::string& input, const RunOptions& options) {
    PipedRun run = startPiped(dir, options);
    // A run that fails before it reads takes none of it.
    if (!input.empty()) writeInput(run.input, input);
    finishPiped(run);
    return run;
}

}  // namespace e2e
