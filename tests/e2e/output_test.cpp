// SPDX-License-Identifier: GPL-2.0-or-later
// The output side end to end: a listed record reaches the screen and a pipe
// while the scan goes on; a redirected standard output that fails ends the
// run (quietly when its reader has gone, with a report on standard error
// otherwise); and the signals that end the run end it at once on a terminal
// that stopped reading, handing its modes back.
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "harness.h"
#include "pty_tool.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long long recordLength = recordNameWidth + recordNumberWidth;
// The most records a scan reads: single precision counts to 2^24.
constexpr long long recordLimit = (1LL << 24) - 1;
constexpr auto generous = 60s;

std::string report(const std::string& text, const std::string& location) {
    return "\r\n" + text + " in module TOLVAR   at address " + location + "\r\n";
}

std::string listedLine(const Record& record) {
    const std::string bytes = recordBytes(record);
    return bytes.substr(0, recordNameWidth) + "  " + bytes.substr(recordNameWidth);
}

// A sparse directory of count records: record 1 as given, zero bytes after.
void writeSparseDirectory(const Directory& dir, long long count, const Record& first) {
    const int fd = open(pathIn(dir, directoryFileName).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, count * recordLength), 0);
    const std::string bytes = recordBytes(first);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The preloaded read shim's settings (tests/support/read_shim.cpp).
std::vector<std::string> shimEnvironment(const std::vector<std::string>& settings) {
    std::vector<std::string> env = {std::string("LD_PRELOAD=") + TOLVAR_READ_SHIM, "ASAN_OPTIONS=verify_asan_link_order=0"};
    env.insert(env.end(), settings.begin(), settings.end());
    return env;
}

// The reads of record 2 wait until the file release exists in dir.
std::vector<std::string> holdAtRecord2(const Directory& dir) {
    return {"TOLVAR_HOLD_OFFSET=" + std::to_string(recordLength + 1), "TOLVAR_HOLD_UNTIL=" + pathIn(dir, "release")};
}

struct Child {
    pid_t pid = -1;
    int input = -1;   // the tool's standard input, written by the test (-1: not a pipe)
    int output = -1;  // its standard output (-1: not a pipe)
    int error = -1;   // its standard error

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& other) noexcept : pid(other.pid), input(other.input), output(other.output), error(other.error) {
        other.pid = other.input = other.output = other.error = -1;
    }
    // A test that stopped half way leaves no tool behind.
    ~Child() {
        for (const int fd : {input, output, error}) {
            if (fd >= 0) close(fd);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct Redirection {
    std::string inputFile;   // empty: a pipe the test writes
    std::string outputFile;  // empty: a pipe the test reads
};

// Starts the tool in dir in a session of its own (no terminal), standard
// error to a pipe, the environment a small base plus extra.
Child startChild(const Directory& dir, const Redirection& redirection, const std::vector<std::string>& extra) {
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2];
    if ((redirection.inputFile.empty() && pipe2(in, O_CLOEXEC) != 0) ||
        (redirection.outputFile.empty() && pipe2(out, O_CLOEXEC) != 0) || pipe2(err, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    for (const std::string& entry : extra) {
        const std::string name = entry.substr(0, entry.find('=') + 1);
        bool joined = false;
        for (std::string& e : env) {
            if (e.rfind(name, 0) == 0) {
                e.append(1, ':').append(entry, name.size(), std::string::npos);
                joined = true;
            }
        }
        if (!joined) env.push_back(entry);
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        const int inFd = redirection.inputFile.empty() ? in[0] : open(redirection.inputFile.c_str(), O_RDONLY);
        const int outFd = redirection.outputFile.empty() ? out[1] : open(redirection.outputFile.c_str(), O_WRONLY);
        if (inFd < 0 || outFd < 0) _exit(125);
        dup2(inFd, 0);
        dup2(outFd, 1);
        dup2(err[1], 2);
        char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    Child child;
    child.pid = pid;
    if (in[0] >= 0) {
        close(in[0]);
        child.input = in[1];
    }
    if (out[1] >= 0) {
        close(out[1]);
        child.output = out[0];
    }
    close(err[1]);
    child.error = err[0];
    return child;
}

// Reads fd into bytes until it holds text; false on timeout or end.
bool readUntil(int fd, std::string& bytes, const std::string& text, std::chrono::milliseconds timeout = generous) {
    const auto deadline = Clock::now() + timeout;
    while (bytes.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return false;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Everything on fd until its writers have closed it (or the timeout).
std::string readToEnd(int fd, std::chrono::milliseconds timeout = generous) {
    const auto deadline = Clock::now() + timeout;
    std::string bytes;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) {
            ADD_FAILURE() << "the output did not end";
            return bytes;
        }
        pollfd ready{fd, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got <= 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
    }
}

// The exit status (128 + n when killed by signal n), nullopt when the
// process has not ended within the timeout.
std::optional<int> waitForStatus(Child& child, std::chrono::milliseconds timeout = generous) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    for (;;) {
        const pid_t ended = waitpid(child.pid, &status, WNOHANG);
        if (ended == child.pid) break;
        if (Clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(5ms);
    }
    child.pid = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

bool running(const Child& child) { return child.pid > 0 && waitpid(child.pid, nullptr, WNOHANG) == 0; }

const Record firstMatch{"First Match", "555-0001"};

// ---- Results appear the moment they are found ----

TEST(LiveListing, TheFirstMatchReachesAPipeWhileTheScanGoesOn) {
    const Directory dir = makeTempDir();
    writeSparseDirectory(dir, recordLimit, firstMatch);
    // Record 2 is not read until the test allows it: whatever the pipe
    // holds by then was sent before the next record was read.
    Child child = startChild(dir, {}, shimEnvironment(holdAtRecord2(dir)));
    ASSERT_EQ(write(child.input, "match\r", 6), 6);
    std::string out;
    EXPECT_TRUE(readUntil(child.output, out, "Search String: match\r\n\r\n" + listedLine(firstMatch) + "\r\n"))
        << "the first match did not come while record 2 was held back:\n" << out;
    EXPECT_TRUE(running(child));
    kill(child.pid, SIGTERM);
    EXPECT_EQ(waitForStatus(child), std::optional<int>(128 + SIGTERM));
}

class LiveListingScreen : public ScreenTest {};

TEST_F(LiveListingScreen, TheSearchLineAndTheFirstMatchShowWhileTheScanGoesOn) {
    const Directory dir = makeTempDir();
    writeSparseDirectory(dir, recordLimit, firstMatch);
    std::string command;
    for (const std::string& setting : shimEnvironment(holdAtRecord2(dir))) command += "'" + setting + "' ";
    Session session = startTool(dir, "env " + command + "\"$TOLVAR\"");
    ASSERT_TRUE(waitForText(session, "Search for -"));
    typeText(session, "match");
    sendKeys(session, {"Enter"});
    EXPECT_TRUE(waitForRow(session, 5, "Search String: match"));
    EXPECT_TRUE(waitForRow(session, 7, "First Match" + std::string(19, ' ') + "  555-0001"));
    EXPECT_FALSE(hasExited(session));
    const std::optional<pid_t> pid = toolPid(session);
    ASSERT_TRUE(pid.has_value());
    kill(*pid, SIGTERM);
    EXPECT_EQ(waitForExit(session), std::optional<int>(128 + SIGTERM));
    EXPECT_EQ(sttyAfter(session), sttyBefore(session));
}

// ---- Failed writes to a redirected standard output ----

TEST(FailedOutput, AFullDeviceEndsTheRunWithItsReportOnStandardError) {
    const Directory dir = makeTempDir();
    writeSparseDirectory(dir, 1000, firstMatch);
    // A run that went on scanning would read record 1 and be killed.
    Child child = startChild(dir, {"", "/dev/full"}, shimEnvironment({"TOLVAR_KILL_OFFSET=0"}));
    ASSERT_EQ(write(child.input, "match\r", 6), 6);
    const std::string err = readToEnd(child.error);
    // The prompt is the first output: it fails before the line is read.
    EXPECT_EQ(err, report("Device I/O error", "0003:0002"));
    EXPECT_EQ(waitForStatus(child), std::optional<int>(0));
}

TEST(FailedOutput, AReaderThatGoesEndsTheRunQuietlyWithStatusZero) {
    const Directory dir = makeTempDir();
    // Every record matches the empty search; a key for each page stop.
    writeSparseDirectory(dir, recordLimit, firstMatch);
    writeFile(dir, "keys", std::string("\r").append(200000, ' '));
    // A run that went on writing into nothing would reach record 1,000,000.
    Child child = startChild(dir, {pathIn(dir, "keys"), ""},
                             shimEnvironment({"TOLVAR_KILL_OFFSET=" + std::to_string(1'000'000 * recordLength)}));
    // As head -c 10: ten bytes, then the reader goes.
    std::string out;
    while (out.size() < 10) {
        char buffer[10];
        const ssize_t got = read(child.output, buffer, 10 - out.size());
        ASSERT_GT(got, 0);
        out.append(buffer, static_cast<std::size_t>(got));
    }
    close(child.output);
    child.output = -1;
    EXPECT_EQ(readToEnd(child.error), "");
    EXPECT_EQ(waitForStatus(child), std::optional<int>(0));
}

class FailedOutputScreen : public ScreenTest {};

// Keys from the terminal, standard output to a full device: the report
// stands on the screen (standard error), and the terminal is handed back.
TEST_F(FailedOutputScreen, TheReportShowsOnTheTerminalAndItsModesComeBack) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {firstMatch});
    Session session = startTool(dir, "\"$TOLVAR\" > /dev/full");
    EXPECT_EQ(waitForExit(session), std::optional<int>(0));
    const std::vector<std::string> rows = screen(session);
    EXPECT_EQ(rows[5], "Device I/O error in module TOLVAR   at address 0003:0002") << formatScreen(rows);
    EXPECT_EQ(sttyAfter(session), sttyBefore(session));
}

// ---- A terminal that stops reading ----

// Whether the process is blocked in a write system call.
bool blockedInWrite(pid_t pid) {
    const std::string call = readFile("/proc/" + std::to_string(pid) + "/syscall");
    return !call.empty() && std::atol(call.c_str()) == SYS_write;
}

struct SignalCase {
    const char* name;
    int signalNumber;
};

void PrintTo(const SignalCase& c, std::ostream* out) { *out << c.name; }

class StuckTerminalSignal : public ::testing::TestWithParam<SignalCase> {};

// The tool is left blocked in a write to a terminal that nobody reads; the
// signal must still end it at once, with 128 + its number, and its raw mode
// must be undone even though no byte can reach the terminal.
TEST_P(StuckTerminalSignal, EndsTheRunAndHandsTheModesBack) {
    const SignalCase& c = GetParam();
    const Directory dir = makeTempDir();
    std::vector<Record> records;
    for (int i = 1; i <= 16 * 3000; ++i) records.push_back({"Entry " + std::to_string(i), std::to_string(i)});
    writeRecords(dir, records);

    PtyTool run;
    startOnPty(run, dir.path, terminals::vt220);
    // The test's own hold on the terminal, to read its modes after the end.
    run.slave = open(ptsname(run.master), O_RDWR | O_NOCTTY);
    ASSERT_GE(run.slave, 0);
    // Answer the start-up queries as a terminal does, up to the prompt.
    ASSERT_TRUE(readUntil(run, "Search for -")) << run.out;
    // Enter, and a key for each of thousands of page stops; then the test
    // stops reading, and the pages fill the terminal's output until the
    // tool blocks.
    const std::string keys = "\r" + std::string(3000, ' ');
    ASSERT_EQ(write(run.master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
    const auto deadline = Clock::now() + generous;
    while (!blockedInWrite(run.pid) && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(blockedInWrite(run.pid)) << "the tool did not block writing to the terminal";

    ASSERT_EQ(kill(run.pid, c.signalNumber), 0);
    int status = 0;
    pid_t ended = 0;
    // Generous, yet far short of forever: a restore that blocked would hang.
    const auto signalled = Clock::now();
    while ((ended = waitpid(run.pid, &status, WNOHANG)) == 0 && Clock::now() - signalled < 20s) {
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(ended, run.pid) << "the tool did not end after the signal";
    run.pid = -1;
    if (c.signalNumber == SIGSEGV) {
        // A crash ends as the crash would have.
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV) << "status " << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signalNumber);
    }
    termios modes{};
    ASSERT_EQ(tcgetattr(run.slave, &modes), 0);
    EXPECT_NE(modes.c_lflag & ICANON, 0u) << "canonical input not restored";
    EXPECT_NE(modes.c_lflag & ECHO, 0u) << "echo not restored";
    EXPECT_NE(modes.c_lflag & ISIG, 0u) << "signal keys not restored";
    EXPECT_NE(modes.c_iflag & ICRNL, 0u) << "CR to NL not restored";
}

INSTANTIATE_TEST_SUITE_P(Cases, StuckTerminalSignal,
                         ::testing::Values(SignalCase{"Term", SIGTERM}, SignalCase{"Hangup", SIGHUP},
                                           SignalCase{"Quit", SIGQUIT}, SignalCase{"Crash", SIGSEGV}),
                         [](const ::testing::TestParamInfo<SignalCase>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace e2e
