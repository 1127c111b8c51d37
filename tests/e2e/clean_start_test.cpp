// A clean start, whatever the tool is started with: closed standard
// descriptors never let a file of the run land on them, and text
// attributes left on by an earlier program never reach a drawn cell.
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto generous = std::chrono::seconds(20);

// ---- Closed standard descriptors ----

struct ClosedCase {
    const char* name;
    bool inputClosed;
    bool outputClosed;
    bool errorClosed;
};

void PrintTo(const ClosedCase& c, std::ostream* out) { *out << c.name; }

struct ClosedRun {
    int status = -1;   // exit status, or -1 when the tool did not end in time
    std::string out;   // what reached standard output, when it was open
};

// Runs the tool in dir with no controlling terminal (a session of its own)
// and the given standard descriptors closed; an open standard input is an
// empty pipe, an open output or error a pipe the test reads.
ClosedRun runWithClosed(const Directory& dir, const ClosedCase& c) {
    int input[2];
    int output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();
        dup2(input[0], 0);
        dup2(output[1], 1);
        dup2(output[1], 2);
        for (int fd : {input[0], input[1], output[0], output[1]}) close(fd);
        if (c.inputClosed) close(0);
        if (c.outputClosed) close(1);
        if (c.errorClosed) close(2);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    close(input[0]);
    close(input[1]);  // the input ends at once
    close(output[1]);
    ClosedRun run;
    const auto deadline = Clock::now() + generous;
    int status = 0;
    bool ended = false;
    while (!ended && Clock::now() < deadline) {
        pollfd ready{output[0], POLLIN, 0};
        if (poll(&ready, 1, 20) == 1) {
            char buffer[4096];
            const ssize_t got = read(output[0], buffer, sizeof buffer);
            if (got > 0) run.out.append(buffer, static_cast<std::size_t>(got));
        }
        ended = waitpid(pid, &status, WNOHANG) == pid;
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    } else {
        char buffer[4096];
        ssize_t got = 0;
        while ((got = read(output[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, static_cast<std::size_t>(got));
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    close(output[0]);
    return run;
}

class ClosedDescriptors : public ::testing::TestWithParam<ClosedCase> {};

// The directory is never written: the run goes on as with an input that
// ends at once, and its report (where standard output is open) is the one
// for an input past its end, at the prompt.
TEST_P(ClosedDescriptors, LeaveTheDirectoryUnchangedAndEndInOrder) {
    const ClosedCase& c = GetParam();
    const Directory dir = makeTempDir();
    // Names that hold the title: a run that took its own banner back as
    // the search text would list them all and fill the pipe it reads.
    std::vector<Record> records;
    for (int i = 1; i <= 3000; ++i) records.push_back({std::string(fixed::title) + " " + std::to_string(i), "555"});
    writeRecords(dir, records);
    const std::string before = readFile(pathIn(dir, directoryFileName));

    const ClosedRun run = runWithClosed(dir, c);
    ASSERT_EQ(run.status, 0) << "the run did not end in order; it wrote:\n" << run.out;
    EXPECT_EQ(readFile(pathIn(dir, directoryFileName)), before) << "the directory file was written";
    if (!c.outputClosed) {
        const std::string report = std::string(fixed::inputPastEndOfFile) + fixed::reportLocation + "0003:0002";
        EXPECT_NE(run.out.find(report), std::string::npos) << run.out;
        EXPECT_NE(run.out.find(fixed::searchPrompt), std::string::npos) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ClosedDescriptors,
                         ::testing::Values(ClosedCase{"AllThree", true, true, true},
                                           ClosedCase{"InputOnly", true, false, false},
                                           ClosedCase{"OutputOnly", false, true, false},
                                           ClosedCase{"InputAndError", true, false, true}),
                         [](const ::testing::TestParamInfo<ClosedCase>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace e2e
