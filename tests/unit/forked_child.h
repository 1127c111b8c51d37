// SPDX-License-Identifier: GPL-2.0-or-later
// Helpers for tests of code that ends the process: the body runs in a forked
// child whose standard output goes to a pipe, so that the report bytes and
// the exit status can be checked.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/screen.h"
#include "fixed_texts.h"
#include "frame/run.h"

namespace testing_child {

// The exit code of a child whose body came back instead of ending the run.
constexpr int bodyReturned = 99;
// The call location every child marks, so that the report shows it.
constexpr frame::Location childLocation{0x0012, 0xABCD};
constexpr uid_t nobodyId = 65534;

struct ChildResult {
    std::string out;  // everything the child wrote to standard output
    int status;       // as waitpid gives it
};

inline bool endedWithZero(const ChildResult& result) {
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == 0;
}

inline bool bodyCameBack(const ChildResult& result) {
    return WIFEXITED(result.status) && WEXITSTATUS(result.status) == bodyReturned;
}

inline ChildResult runInChild(const std::function<void()>& body) {
    std::fflush(stdout);
    int pipeFds[2];
    if (pipe(pipeFds) != 0) std::abort();
    const pid_t pid = fork();
    if (pid < 0) std::abort();
    if (pid == 0) {
        close(pipeFds[0]);
        dup2(pipeFds[1], 1);
        close(pipeFds[1]);
        // The console fails through the run frame, as startRun connects it.
        console::setFailureHandler(frame::consoleFailed);
        frame::at(childLocation);
        body();
        std::fflush(stdout);
        _exit(bodyReturned);
    }
    close(pipeFds[1]);
    ChildResult result{std::string(), 0};
    char buffer[4096];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            break;
        }
    }
    close(pipeFds[0]);
    while (waitpid(pid, &result.status, 0) < 0 && errno == EINTR) {
    }
    return result;
}

// Gives up root in a child, so that permission checks apply; an ordinary
// user meets them already and stays who it is.
inline void dropRoot() {
    if (geteuid() != 0) return;
    if (setgroups(0, nullptr) != 0 || setgid(nobodyId) != 0 || setuid(nobodyId) != 0) {
        constexpr char message[] = "cannot switch to the user nobody";
        [[maybe_unused]] const ssize_t written = ::write(1, message, sizeof message - 1);
        _exit(98);
    }
}

// The report a failed run writes before anything was set up.
inline std::string reportBytes(std::string_view text) {
    return "\r\n" + std::string(text) + fixed::reportLocation + "0012:ABCD\r\n";
}

// What the console writes to a redirected standard output while body runs.
inline std::string capturedOutput(const std::function<void()>& body) {
    std::fflush(stdout);
    const int saved = dup(1);
    std::FILE* file = std::tmpfile();
    if (saved < 0 || file == nullptr) std::abort();
    dup2(fileno(file), 1);
    body();
    console::flushOutput();
    dup2(saved, 1);
    close(saved);
    std::string bytes;
    std::rewind(file);
    int c;
    while ((c = std::fgetc(file)) != EOF) bytes.push_back(static_cast<char>(c));
    std::fclose(file);
    return bytes;
}

}  // namespace testing_child
