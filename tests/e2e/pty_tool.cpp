// SPDX-License-Identifier: GPL-2.0-or-later
#include "pty_tool.h"

#include <cerrno>
#include <csignal>
#include <stdexcept>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace {

using Clock = std::chrono::steady_clock;

// Appends what the master has to read within waitMs, if anything.
void readSome(PtyTool& tool, int waitMs) {
    pollfd ready{tool.master, POLLIN, 0};
    if (poll(&ready, 1, waitMs) <= 0) return;
    char buffer[4096];
    const ssize_t got = read(tool.master, buffer, sizeof buffer);
    if (got > 0) tool.out.append(buffer, static_cast<std::size_t>(got));
}

// Sends the terminal's replies once the tool's last start-up query has come.
bool answerOnce(PtyTool& tool) {
    if (tool.answered || tool.out.find(attributesQuery) == std::string::npos) return true;
    tool.answered = true;
    return tool.answers.empty() ||
           write(tool.master, tool.answers.data(), tool.answers.size()) == static_cast<ssize_t>(tool.answers.size());
}

// Appends what there is to read from fd; false at its end.
bool readInto(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// What the tool wrote before it ended is still in the master's queue, or
// on its way there: the kernel hands a pty's output over in a work item of
// its own, which an instant poll can overtake. Once the tool's side is
// closed, poll reports the hang-up at once and a read waits for that work,
// giving the last bytes and then the end; the bounded wait only matters
// where another process still holds the tool's side.
void drain(PtyTool& tool) {
    constexpr int lastBytesWaitMs = 500;
    pollfd ready{tool.master, POLLIN, 0};
    while (poll(&ready, 1, lastBytesWaitMs) > 0) {
        char buffer[4096];
        const ssize_t got = read(tool.master, buffer, sizeof buffer);
        if (got <= 0) return;
        tool.out.append(buffer, static_cast<std::size_t>(got));
    }
}

bool ended(PtyTool& tool, int& status) {
    if (waitpid(tool.pid, &status, WNOHANG) != tool.pid) return false;
    tool.pid = -1;
    drain(tool);
    return true;
}

// In the child, once it stands on the pseudo-terminal: waits until the
// descriptor is closed on the other side.
void waitForClose(int fd) {
    char byte;
    while (read(fd, &byte, 1) > 0 || errno == EINTR) {
    }
    close(fd);
}

// The child of forkpty for PtyStart::asJob: starts the tool in a process
// group of its own, makes that the foreground, tells the test the tool's
// id on jobFd, and ends with the tool's status.
[[noreturn]] void runAsJob(int jobFd, const std::string& dir, const std::string& term) {
    int go[2];
    if (pipe(go) != 0) _exit(125);
    const pid_t job = fork();
    if (job < 0) _exit(125);
    if (job == 0) {
        close(jobFd);
        close(go[1]);
        setpgid(0, 0);
        // Runs only once the starter has made its group the foreground.
        waitForClose(go[0]);
        execToolIn(dir, term);
    }
    close(go[0]);
    setpgid(job, job);
    // The starter now stands in the background: it writes nothing more
    // to the terminal (and would stop on SIGTTOU if it did).
    if (tcsetpgrp(0, job) != 0) _exit(125);
    close(go[1]);
    if (write(jobFd, &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(125);
    close(jobFd);
    int status = 0;
    // Without WUNTRACED: a stop of the job is not its end.
    while (waitpid(job, &status, 0) < 0) {
        if (errno != EINTR) _exit(125);
    }
    _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

}  // namespace

PtyTool::~PtyTool() {
    for (const int fd : {releaseFd, master, slave, outputPipe, inputPipe}) {
        if (fd >= 0) close(fd);
    }
    if (job > 0) kill(job, SIGKILL);
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
}

void startOnPty(PtyTool& tool, const std::string& dir, const TerminalKind& terminal, PtyStart how) {
    tool.answers = terminal.answers;
    // held: the release; as a job: the tool's id; piped: standard output
    int channel[2] = {-1, -1};
    if (how != PtyStart::now && how != PtyStart::hangupBlocked && pipe(channel) != 0) {
        throw std::runtime_error("pipe failed");
    }
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    tool.pid = forkpty(&tool.master, nullptr, nullptr, &size);
    if (tool.pid < 0) throw std::runtime_error("forkpty failed");
    if (tool.pid == 0) {
        switch (how) {
        case PtyStart::now: break;
        case PtyStart::held:
            close(channel[1]);
            waitForClose(channel[0]);
            break;
        case PtyStart::hangupBlocked: {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGHUP);
            sigprocmask(SIG_BLOCK, &set, nullptr);
            break;
        }
        case PtyStart::asJob:
            close(channel[0]);
            runAsJob(channel[1], dir, terminal.term);
        case PtyStart::outputPiped:
            close(channel[0]);
            if (dup2(channel[1], 1) < 0) _exit(126);
            close(channel[1]);
            break;
        }
        execToolIn(dir, terminal.term);
    }
    if (how == PtyStart::outputPiped) {
        close(channel[1]);
        tool.outputPipe = channel[0];
    } else if (how == PtyStart::held) {
        close(channel[0]);
        tool.releaseFd = channel[1];
    } else if (how == PtyStart::asJob) {
        close(channel[1]);
        pollfd ready{channel[0], POLLIN, 0};
        pid_t job = -1;
        const bool told = poll(&ready, 1, static_cast<int>(ptyTimeout.count())) == 1 &&
                          read(channel[0], &job, sizeof job) == static_cast<ssize_t>(sizeof job);
        close(channel[0]);
        if (!told) throw std::runtime_error("the job's starter did not tell the tool's process id");
        tool.job = job;
    }
}

void startWithoutTerminal(PtyTool& tool, const std::string& dir) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    tool.terminalOpen = false;
    tool.answered = true;
    tool.pid = fork();
    if (tool.pid < 0) throw std::runtime_error("fork failed");
    if (tool.pid == 0) {
        setsid();
        if (dup2(input[0], 0) < 0 || dup2(output[1], 1) < 0) _exit(126);
        for (const int fd : {input[0], input[1], output[0], output[1]}) close(fd);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("LANG", "C.UTF-8", 1);
        char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    close(input[0]);
    close(output[1]);
    tool.inputPipe = input[1];
    tool.outputPipe = output[0];
}

void release(PtyTool& tool) {
    close(tool.releaseFd);
    tool.releaseFd = -1;
}

void typeOnPty(PtyTool& tool, const std::string& bytes) {
    ASSERT_EQ(write(tool.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

bool readUntil(PtyTool& tool, const std::string& text, std::size_t from) {
    const auto deadline = Clock::now() + ptyTimeout;
    while (tool.out.find(text, from) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{tool.master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(tool.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        tool.out.append(buffer, static_cast<std::size_t>(got));
        if (!answerOnce(tool)) return false;
    }
    return true;
}

int readToEnd(PtyTool& tool) {
    const auto deadline = Clock::now() + ptyTimeout;
    int status = -1;
    for (;;) {
        pollfd ready{tool.master, POLLIN, 0};
        if (poll(&ready, 1, 50) > 0) {
            char buffer[4096];
            const ssize_t got = read(tool.master, buffer, sizeof buffer);
            if (got > 0) {
                tool.out.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
        }
        if (ended(tool, status)) return status;
        if (Clock::now() > deadline) return -1;
    }
}

bool pumpUntil(PtyTool& tool, const std::function<bool()>& condition) {
    constexpr int recheckMs = 20;
    const auto deadline = Clock::now() + ptyTimeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        pollfd fds[2] = {{tool.terminalOpen ? tool.master : -1, POLLIN, 0}, {tool.outputPipe, POLLIN, 0}};
        if (poll(fds, 2, recheckMs) <= 0) continue;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) tool.terminalOpen = readInto(tool.master, tool.out);
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && !readInto(tool.outputPipe, tool.piped)) {
            close(tool.outputPipe);
            tool.outputPipe = -1;
        }
        if (!answerOnce(tool)) return false;
    }
    return true;
}

int pumpToEnd(PtyTool& tool) {
    int status = -1;
    return pumpUntil(tool, [&] { return ended(tool, status); }) ? status : -1;
}

int pressUntilEnd(PtyTool& tool, const std::string& key) {
    const auto deadline = Clock::now() + ptyTimeout;
    while (Clock::now() < deadline) {
        if (write(tool.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
        const auto retry = Clock::now() + 300ms;
        while (Clock::now() < retry) {
            readSome(tool, 20);
            int status = 0;
            if (ended(tool, status)) return status;
        }
    }
    return -1;
}

std::string visible(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        if (c == 27) {
            out += "\\e";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            const char* digits = "0123456789ABCDEF";
            out += "\\x";
            out += digits[c >> 4];
            out += digits[c & 15];
        }
    }
    return out;
}

}  // namespace e2e
