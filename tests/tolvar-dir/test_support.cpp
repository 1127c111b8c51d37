// SPDX-License-Identifier: GPL-2.0-or-later
#include "test_support.h"

#include "test_files.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace dirtool::testsupport {

namespace {
// Starts a built program as a child process in a chosen folder and reports what came of it. Each
// launcher builds the argument list, forks, sets up the standard handles in the child, starts an
// alarm and calls execv, while the parent waits and turns the wait status into a plain number.
// FolderTest puts a temporary folder around each test, made in SetUp and removed in TearDown, and
// its run methods start the tool there. The file helpers hand over to testfiles.
constexpr unsigned runTimeLimitSeconds = 120;

// execv's argument list: binary, then arguments, then the closing null. The
// pointers stay valid while binary and arguments live.
std::vector<char*> argumentVector(const std::string& binary, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(binary.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}
}  // namespace

RunResult runProgram(const std::string& binary, const std::vector<std::string>& arguments,
                     const std::filesystem::path& folder, const std::string& input, long fileSizeLimit,
                     const std::string& standardOutput) {
    // Standard handles go through files outside folder, so that they neither
    // block nor show up among the program's own files.
    const std::filesystem::path handles = folder.parent_path() / (folder.filename().string() + "-handles");
    std::filesystem::create_directories(handles);
    const std::string inPath = (handles / "in").string();
    const std::string outPath = (handles / "out").string();
    const std::string errPath = (handles / "err").string();
    writeFile(inPath, input);

    // Built before the fork, so the child allocates nothing between fork and execv.
    std::vector<char*> argv = argumentVector(binary, arguments);

    const pid_t pid = ::fork();
    if (pid == 0) {
        const int in = ::open(inPath.c_str(), O_RDONLY);
        // Opened before the chdir below, so a relative standardOutput is looked up from the test's
        // own working folder, not from folder.
        const int out = ::open(standardOutput.empty() ? outPath.c_str() : standardOutput.c_str(),
                               O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Status 127 stands for a child that could not be set up or started; the caller sees it as
        // an ordinary exit status.
        if (in < 0 || out < 0 || err < 0 || ::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
            ::chdir(folder.c_str()) != 0) {
            ::_exit(127);
        }
        if (fileSizeLimit != noSizeLimit) {
            // The write past the limit then fails with EFBIG instead of a signal.
            if (::signal(SIGXFSZ, SIG_IGN) == SIG_ERR) ::_exit(127);
            // Soft and hard limit are equal, so an unprivileged program cannot raise it again.
            // Limit and ignored signal both outlast execv. The cap also covers the out and err
            // files, as they are ordinary files.
            const rlimit limit{static_cast<rlim_t>(fileSizeLimit), static_cast<rlim_t>(fileSizeLimit)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        // A program that hangs is killed rather than holding up the test run.
        ::alarm(runTimeLimitSeconds);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    RunResult result;
    int status = 0;
    rusage usage {};
    // A failed fork or a death by signal, the alarm's included, leaves status at -1. wait4 is used
    // because it gives the resource use of this one child.
    if (pid > 0 && ::wait4(pid, &status, 0, &usage) == pid && WIFEXITED(status)) result.status = WEXITSTATUS(status);
    result.maxResidentKiB = usage.ru_maxrss;
    result.out = readFile(outPath);
    result.err = readFile(errPath);
    std::filesystem::remove_all(handles);
    return result;
}

int runWithClosedHandles(const std::string& binary, const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const std::vector<int>& closedHandles) {
    std::vector<char*> argv = argumentVector(binary, arguments);
    const pid_t pid = ::fork();
    if (pid == 0) {
        const int none = ::open("/dev/null", O_RDWR);
        if (none < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
        // With closedHandles {1}, handles 0 and 2 become /dev/null and 1 is closed. EBADF means
        // the handle was closed already, which is what was wanted.
        for (int fd = 0; fd <= 2; ++fd) {
            const bool closed = std::find(closedHandles.begin(), closedHandles.end(), fd) != closedHandles.end();
            if (closed ? (::close(fd) != 0 && errno != EBADF) : ::dup2(none, fd) < 0) ::_exit(127);
        }
        // A spare handle above 2 must not reach the program. The closed numbers are then the
        // lowest free ones, so the next file it opens can land on one of them.
        if (none > 2) ::close(none);
        ::alarm(runTimeLimitSeconds);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

// This changes the test process's own environment, which children started later inherit through
// execv.
ScopedVariable::ScopedVariable(const char* variable, const std::string& value) : name(variable) {
    ::setenv(variable, value.c_str(), 1);
}

ScopedVariable::~ScopedVariable() {
    ::unsetenv(name.c_str());
}

std::string readFile(const std::filesystem::path& path) {
    return testfiles::readFile(path.string());
}

void writeFile(const std::filesystem::path& path, const std::string& data) {
    testfiles::writeFile(path.string(), data);
}

// Lists one level only, without descending. Directory iteration has no fixed order, so the names
// are sorted to make comparisons repeatable.
std::vector<std::string> folderEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

void FolderTest::SetUp() {
    folder = testfiles::makeTempFolder("tolvar-dir-test-");
}

void FolderTest::TearDown() {
    std::filesystem::remove_all(folder);
}

RunResult FolderTest::runDirTool(const std::vector<std::string>& arguments, const std::string& input,
                                 long fileSizeLimit) {
    return runProgram(TOLVAR_DIR_BINARY, arguments, folder, input, fileSizeLimit);
}

RunResult FolderTest::runDirToolInto(const std::string& standardOutput, const std::vector<std::string>& arguments) {
    return runProgram(TOLVAR_DIR_BINARY, arguments, folder, {}, noSizeLimit, standardOutput);
}

std::string record(std::string name, std::string number) {
    return testfiles::recordBytes(std::move(name), std::move(number));
}

}  // namespace dirtool::testsupport
