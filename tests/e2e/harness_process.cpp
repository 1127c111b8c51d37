// SPDX-License-Identifier: GPL-2.0-or-later
// Runs of a command with its outputs collected, and the tool's redirected
// runs and pseudo-terminal start made from them.
#include "harness.h"
#include "harness_internal.h"

#include <cerrno>
#include <fstream>
#include <stdexcept>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace e2e {

namespace internal {

namespace {

// The three standard handles of a command as the test holds them: the write
// end of its input and the read ends of its outputs, -1 once closed.
struct CommandPipes {
    int input = -1;
    int output = -1;
    int error = -1;
};

// The pointers borrow the strings' own storage, so texts must outlive the result and stay
// unchanged. The closing null is how execve finds the end of the list.
std::vector<char*> pointersTo(const std::vector<std::string>& texts) {
    std::vector<char*> pointers;
    for (const std::string& text : texts) pointers.push_back(const_cast<char*>(text.c_str()));
    pointers.push_back(nullptr);
    return pointers;
}

// Starts argv with its outputs on pipes and its input on a pipe, or on
// inputFd when that is not -1.
pid_t spawnCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool newSession,
                   const std::string& workDir, int inputFd, CommandPipes& pipes) {
    int inPipe[2] = {-1, -1};
    int outPipe[2];
    int errPipe[2];
    // With O_CLOEXEC the original pipe ends close in the child at execve. Otherwise the command
    // would hold the write end of its own input and never see it end. When inputFd is given,
    // inPipe stays at -1.
    if ((inputFd < 0 && pipe2(inPipe, O_CLOEXEC) != 0) || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    // Both lists are built before the fork, so the child allocates nothing between fork and
    // execve.
    std::vector<char*> args = pointersTo(argv);
    std::vector<char*> envp = pointersTo(env);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (newSession) setsid();
        // _exit leaves without running the test process's exit handlers in the child. 126 stands
        // for a folder that cannot be entered, 127 below for a program that cannot be started.
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        // The copies dup2 makes do not carry the close-on-exec flag, so handles 0, 1 and 2 survive
        // execve.
        dup2(inputFd >= 0 ? inputFd : inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        // An ignored signal stays ignored across execve, so the default is set explicitly for the
        // command.
        signal(SIGPIPE, SIG_DFL);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    // The parent must drop the child's ends: while it held a write end of an output pipe, read
    // would never report the end.
    if (inPipe[0] >= 0) close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    pipes = CommandPipes{inPipe[1], outPipe[0], errPipe[0]};
    return pid;
}

// Feeds the input and collects both outputs until the outputs end; false
// when the deadline came first.
bool pumpCommand(CommandPipes& pipes, const std::string& input, std::chrono::steady_clock::time_point deadline,
                 CommandResult& result) {
    std::size_t written = 0;
    // A blocking write of a large input could stall while the command itself waits for its full
    // output pipe to be read.
    if (pipes.input >= 0) fcntl(pipes.input, F_SETFL, O_NONBLOCK);
    // With nothing to send, closing at once lets the command read the end of its input.
    if (pipes.input >= 0 && input.empty()) {
        close(pipes.input);
        pipes.input = -1;
    }
    while (pipes.output >= 0 || pipes.error >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A remainder under one millisecond is cut to 0 and counts as expired. A poll that times
        // out also ends up here on the next round.
        if (left.count() <= 0) return false;
        pollfd fds[3];
        int count = 0;
        // Closed handles are left out of fds, so positions shift: with the output closed, error
        // moves to index 0. An index of -1 means not polled this round.
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (pipes.output >= 0) { outIndex = count; fds[count++] = {pipes.output, POLLIN, 0}; }
        if (pipes.error >= 0) { errIndex = count; fds[count++] = {pipes.error, POLLIN, 0}; }
        if (pipes.input >= 0) { inIndex = count; fds[count++] = {pipes.input, POLLOUT, 0}; }
        const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        char buffer[65536];
        for (int* fd : {&pipes.output, &pipes.error}) {
            const int index = fd == &pipes.output ? outIndex : errIndex;
            // Tests for any event, not just POLLIN, because a pipe whose writers are gone may
            // report only POLLHUP; the read then returns 0 and the handle is closed.
            if (index < 0 || fds[index].revents == 0) continue;
            const ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                (fd == &pipes.output ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            const ssize_t sent = write(pipes.input, input.data() + written, input.size() - written);
            if (sent > 0) written += static_cast<std::size_t>(sent);
            // Closing after the last byte gives the command its end of input. A write error such
            // as EPIPE, when the command no longer reads, drops the rest; EAGAIN and EINTR try
            // again from written.
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(pipes.input);
                pipes.input = -1;
            }
        }
    }
    return true;
}

// The exit status, 128 + the signal when one ended it; -1 when it was
// killed for running out of time.
int commandStatus(pid_t pid, bool timedOut) {
    // SIGKILL cannot be caught, so the wait below ends and the child is reaped after a timeout
    // too.
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Comes before the signal case, or a timed-out command would report 128 + 9 = 137.
    if (timedOut) return -1;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

}  // namespace

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input, std::chrono::milliseconds timeout, bool newSession,
                         const std::string& workDir, int inputFd) {
    CommandPipes pipes;
    const pid_t pid = spawnCommand(argv, env, newSession, workDir, inputFd, pipes);
    CommandResult result{"", "", -1};
    // A child that ignores SIGPIPE must not take the test down with it.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const bool ended = pumpCommand(pipes, input, std::chrono::steady_clock::now() + timeout, result);
    sigaction(SIGPIPE, &previous, nullptr);
    // A timeout can leave all the handles open, and a command that closed its outputs early can
    // leave the input open. They are closed before the wait, so a command still reading sees its
    // input end.
    for (const int fd : {pipes.input, pipes.output, pipes.error}) {
        if (fd >= 0) close(fd);
    }
    result.status = commandStatus(pid, !ended);
    return result;
}

}  // namespace internal

// ---- Redirected runs ----

RunResult runRedirected(const Directory& dir, const std::string& stdinBytes, InputKind input,
                        std::chrono::milliseconds timeout) {
    int inputFd = -1;
    if (input == InputKind::file) {
        // The input gets a folder of its own, so no extra file shows up in the tool's working
        // folder.
        const std::string inputPath = internal::makeFolder("tolvar-e2e-input-") + "/input";
        {
            std::ofstream out(inputPath, std::ios::binary);
            out.write(stdinBytes.data(), static_cast<std::streamsize>(stdinBytes.size()));
        }
        // The block above has closed the stream by now, so all bytes are in the file before it is
        // opened for reading.
        inputFd = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (inputFd < 0) throw std::runtime_error("cannot open the input file");
    }
    // The tool gets just these two variables, so the tester's environment cannot change the run.
    // With inputFd set, stdinBytes is passed but not sent, since there is no input pipe.
    const internal::CommandResult ran = internal::runCommand({TOLVAR_BINARY}, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, stdinBytes,
                                         timeout, true, dir.path, inputFd);
    if (inputFd >= 0) close(inputFd);
    // The failure is recorded without stopping, and the output collected so far is still returned.
    if (ran.status == -1) ADD_FAILURE() << "the redirected run did not end within " << timeout.count() << " ms";
    return RunResult{ran.out, ran.err, ran.status};
}

// ---- The tool on a pseudo-terminal ----

void execToolIn(const std::string& dir, const std::string& term) {
    // Does not return: the process either becomes the tool or exits with 126 or 127, so it must be
    // called in a child process. execv passes on the environment, including the two variables set
    // here.
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace e2e
