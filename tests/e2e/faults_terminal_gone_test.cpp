// The terminal goes away in the middle of a page: the run ends promptly,
// without spinning on the dead terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <thread>

#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faults.h"

namespace e2e {
namespace {

struct PtyRun {
    pid_t pid = -1;  // until it has been waited for
    int master = -1;
    std::string out;

    PtyRun() = default;
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;
    PtyRun(PtyRun&& other) noexcept : pid(other.pid), master(other.master), out(std::move(other.out)) {
        other.pid = other.master = -1;
    }
    ~PtyRun() {
        if (master >= 0) close(master);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Runs the tool on a pseudo-terminal of its own, answering its start-up
// queries as a terminal does; blockHangup keeps SIGHUP blocked in the tool,
// so that only the failing reads tell it that the terminal is gone.
PtyRun startOnPty(const std::string& dir, bool blockHangup) {
    PtyRun run;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    run.pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid < 0) throw std::runtime_error("forkpty failed");
    if (run.pid == 0) {
        if (blockHangup) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGHUP);
            sigprocmask(SIG_BLOCK, &set, nullptr);
        }
        execToolIn(dir, "xterm-256color");
    }
    return run;
}

bool readPtyUntil(PtyRun& run, const std::string& text, std::chrono::milliseconds timeout = runTimeout) {
    const auto deadline = Clock::now() + timeout;
    bool answered = false;
    while (run.out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{run.master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(run.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        run.out.append(buffer, static_cast<std::size_t>(got));
        if (!answered && run.out.find("\x1b[c") != std::string::npos) {
            const std::string answers = "\x1b[1;1R\x1b[?62c";
            EXPECT_EQ(write(run.master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
            answered = true;
        }
    }
    return true;
}

class TerminalGone : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalGone, AtAPageStopTheRunEndsPromptlyWithoutSpinning) {
    const bool blockHangup = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(40));
    PtyRun run = startOnPty(dir.path, blockHangup);
    ASSERT_TRUE(readPtyUntil(run, "Search for -")) << run.out;
    ASSERT_EQ(write(run.master, "name\r", 5), 5);
    ASSERT_TRUE(readPtyUntil(run, pagePromptText)) << run.out;
    // The terminal closes: its last holder lets go of the master side.
    close(run.master);
    run.master = -1;
    const auto closed = Clock::now();
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while ((ended = wait4(run.pid, &status, WNOHANG, &usage)) == 0 && Clock::now() - closed < 10s) {
        std::this_thread::sleep_for(5ms);
    }
    if (ended != run.pid) FAIL() << "the tool did not end after its terminal was closed";
    run.pid = -1;
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A busy loop on the dead terminal would burn the whole wait.
    EXPECT_LT(cpuSeconds, 2.0);
    if (blockHangup) {
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP)) << "status " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalGone, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                             return std::string(paramInfo.param ? "ReadsFailWithHangupBlocked" : "Hangup");
                         });

}  // namespace
}  // namespace e2e
