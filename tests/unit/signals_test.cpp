// SPDX-License-Identifier: GPL-2.0-or-later
// The run's signal table: every signal it handles gets the run's handler,
// and the end of the run gives each back the disposition it found.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include <unistd.h>

#include "forked_child.h"
#include "frame/run.h"
#include "platform/terminal.h"

namespace {

using testing_child::ChildResult;
using testing_child::runInChild;

void userHandler(int) {}

// The handler a signal has now: SIG_DFL, SIG_IGN, or the function.
void* currentHandler(int signalNumber) {
    struct sigaction now {};
    sigaction(signalNumber, nullptr, &now);
    if ((now.sa_flags & SA_SIGINFO) != 0) return reinterpret_cast<void*>(now.sa_sigaction);
    return reinterpret_cast<void*>(now.sa_handler);
}

void say(const std::string& text) { [[maybe_unused]] const ssize_t written = write(1, text.data(), text.size()); }

struct Found {
    int number;
    const char* name;
    void (*before)(int);  // the disposition set before the run starts
};

TEST(SignalTable, InstallsTheRunsHandlersAndGivesBackWhatItFound) {
    const Found found[] = {
        {SIGHUP, "SIGHUP", SIG_IGN},   {SIGTERM, "SIGTERM", userHandler}, {SIGWINCH, "SIGWINCH", userHandler},
        {SIGTSTP, "SIGTSTP", SIG_DFL}, {SIGPIPE, "SIGPIPE", SIG_DFL},     {SIGFPE, "SIGFPE", userHandler},
        {SIGSEGV, "SIGSEGV", SIG_DFL},
    };
    const ChildResult result = runInChild([&] {
        for (const Found& f : found) signal(f.number, f.before);
        platform::openTerminal();
        frame::installArithmeticHandling();
        for (const Found& f : found) {
            if (currentHandler(f.number) == reinterpret_cast<void*>(f.before)) say(std::string(f.name) + " kept as found; ");
        }
        platform::restoreSignalDispositions();
        for (const Found& f : found) {
            if (currentHandler(f.number) != reinterpret_cast<void*>(f.before)) say(std::string(f.name) + " not given back; ");
        }
        _exit(0);
    });
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(testing_child::endedWithZero(result)) << result.status;
}

}  // namespace
