// SPDX-License-Identifier: GPL-2.0-or-later
// The fault tests' shared pieces: records every search for "name" lists,
// their result lines as a redirected run writes them, and redirected runs
// whose standard input the test feeds byte by byte.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {

using Clock = std::chrono::steady_clock;

inline constexpr auto& pagePromptText = fixed::pagePrompt;
inline constexpr int pageSize = fixed::pageSize;
inline constexpr int recordLength = recordNameWidth + recordNumberWidth;
inline constexpr uid_t nobodyId = 65534;
inline constexpr auto runTimeout = 20s;

// A report line as a redirected run writes it.
std::string report(const std::string& text, const std::string& location);
// "Name 01" ... with numbers "555-0001" ...: every one matches "name".
std::vector<Record> namedRecords(int count, int first = 1);
std::string bytesOf(const std::vector<Record>& records);
// The result lines of a redirected run, in order: the lines of the
// "Name" records, and two blanks for a record of zero bytes (byte 0 is not
// sent). No other line of the run starts so.
std::vector<std::string> resultLines(const std::string& out);
// A record's result line: the name field, two blanks, the number field.
std::string listedLine(const Record& record);
std::vector<std::string> listedLines(const std::vector<Record>& records);

// ---- A redirected run whose standard input the test feeds byte by byte ----

struct PipedRun {
    pid_t pid = -1;   // until it has been waited for
    int input = -1;   // the tool's standard input, written by the test
    int output = -1;  // its standard output and error
    std::string out;
    int status = -1;

    PipedRun() = default;
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;
    PipedRun(PipedRun&& other) noexcept
        : pid(other.pid), input(other.input), output(other.output), out(std::move(other.out)), status(other.status) {
        other.pid = other.input = other.output = -1;
    }
    // A test that stopped half way leaves no tool behind.
    ~PipedRun() {
        for (const int fd : {input, output}) {
            if (fd >= 0) close(fd);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct RunOptions {
    std::vector<std::string> environment;  // NAME=value, added to a small base
    bool asNobody = false;                 // as user nobody when the test runs as root, from a copy of
                                           // the tool that every user can reach
};

// Starts the tool in dir with standard input, output and error on pipes and
// no controlling terminal.
PipedRun startPiped(const std::string& dir, const RunOptions& options = {});
// Reads the tool's output until it holds count page prompts (or the output
// ends); false on timeout.
bool readUntilPrompts(PipedRun& run, int count, std::chrono::milliseconds timeout = runTimeout);
// Writes to the tool's input; a tool that has ended already must not take
// the test down with SIGPIPE.
ssize_t writeInput(int fd, const std::string& bytes);
void sendInput(PipedRun& run, const std::string& bytes);
// Closes the input, reads the rest and waits for the end; the status, or
// -1 (and the process killed) when it did not end in time.
int finishPiped(PipedRun& run, std::chrono::milliseconds timeout = runTimeout);
// A whole redirected run with the given input and options.
PipedRun runPiped(const std::string& dir, const std::string& input, const RunOptions& options = {});

}  // namespace e2e
