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

CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input, std::chrono::milliseconds timeout, bool newSession,
                         const std::string& workDir, int inputFd) {
    int inPipe[2] = {-1, -1};
    int outPipe[2];
    int errPipe[2];
    if ((inputFd < 0 && pipe2(inPipe, O_CLOEXEC) != 0) || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (newSession) setsid();
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        dup2(inputFd >= 0 ? inputFd : inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        signal(SIGPIPE, SIG_DFL);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (inPipe[0] >= 0) close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    int inFd = inPipe[1];
    if (inFd >= 0) fcntl(inFd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (inFd >= 0 && input.empty()) {
        close(inFd);
        inFd = -1;
    }
    CommandResult result{"", "", -1};
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    // A child that ignores SIGPIPE must not take the test down with it.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    while (outFd >= 0 || errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outFd >= 0) { outIndex = count; fds[count++] = {outFd, POLLIN, 0}; }
        if (errFd >= 0) { errIndex = count; fds[count++] = {errFd, POLLIN, 0}; }
        if (inFd >= 0) { inIndex = count; fds[count++] = {inFd, POLLOUT, 0}; }
        const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        char buffer[65536];
        for (int* fd : {&outFd, &errFd}) {
            const int index = fd == &outFd ? outIndex : errIndex;
            if (index < 0 || fds[index].revents == 0) continue;
            const ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                (fd == &outFd ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            const ssize_t sent = write(inFd, input.data() + written, input.size() - written);
            if (sent > 0) written += static_cast<std::size_t>(sent);
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    sigaction(SIGPIPE, &previous, nullptr);
    for (int fd : {inFd, outFd, errFd}) {
        if (fd >= 0) close(fd);
    }
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        result.status = -1;
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

}  // namespace internal

// ---- Redirected runs ----

RunResult runRedirected(const Directory& dir, const std::string& stdinBytes, InputKind input,
                        std::chrono::milliseconds timeout) {
    int inputFd = -1;
    if (input == InputKind::file) {
        const std::string inputPath = internal::makeFolder("tolvar-e2e-input-") + "/input";
        {
            std::ofstream out(inputPath, std::ios::binary);
            out.write(stdinBytes.data(), static_cast<std::streamsize>(stdinBytes.size()));
        }
        inputFd = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (inputFd < 0) throw std::runtime_error("cannot open the input file");
    }
    const internal::CommandResult ran = internal::runCommand({TOLVAR_BINARY}, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, stdinBytes,
                                         timeout, true, dir.path, inputFd);
    if (inputFd >= 0) close(inputFd);
    if (ran.status == -1) ADD_FAILURE() << "the redirected run did not end within " << timeout.count() << " ms";
    return RunResult{ran.out, ran.err, ran.status};
}

// ---- The tool on a pseudo-terminal ----

void execToolIn(const std::string& dir, const std::string& term) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
    execv(argv[0], argv);
    _exit(127);
}

}  // namespace e2e
