// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal goes away in the middle of a page: the run ends promptly,
// without spinning on the dead terminal.
#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <thread>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "faults.h"
#include "pty_tool.h"

namespace e2e {
namespace {

class TerminalGone : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalGone, AtAPageStopTheRunEndsPromptlyWithoutSpinning) {
    const bool blockHangup = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(40));
    // Its start-up queries are answered as a terminal does; with SIGHUP
    // blocked in the tool, only the failing reads tell it the terminal is gone.
    PtyTool run;
    startOnPty(run, dir.path, terminals::vt220, blockHangup ? PtyStart::hangupBlocked : PtyStart::now);
    ASSERT_TRUE(readUntil(run, "Search for -")) << run.out;
    ASSERT_EQ(write(run.master, "name\r", 5), 5);
    ASSERT_TRUE(readUntil(run, pagePromptText)) << run.out;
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
