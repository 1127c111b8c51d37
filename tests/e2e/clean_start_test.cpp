// SPDX-License-Identifier: GPL-2.0-or-later
// A clean start, whatever the tool is started with: closed standard
// descriptors never let a file of the run land on them, and text
// attributes left on by an earlier program never reach a drawn cell.
#include <chrono>
#include <string>
#include <vector>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"
#include "pty_tool.h"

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

// ---- Text attributes ----

// Where the first text byte stands in a terminal output stream from
// position from on: a byte that is no part of a control sequence
// (CSI, an escape with one byte, or a string ended by ST or BEL).
std::size_t firstTextAt(const std::string& out, std::size_t from) {
    std::size_t i = from;
    while (i < out.size()) {
        const auto byte = static_cast<unsigned char>(out[i]);
        if (byte != 0x1b) {
            if (byte >= 0x20) return i;
            ++i;
            continue;
        }
        if (i + 1 >= out.size()) return std::string::npos;
        const char kind = out[i + 1];
        i += 2;
        if (kind == '[') {
            while (i < out.size() && (static_cast<unsigned char>(out[i]) < 0x40 || out[i] > 0x7e)) ++i;
            ++i;
        } else if (kind == 'P' || kind == ']') {
            while (i < out.size() && out[i] != '\x07' && !(out[i] == '\x1b' && i + 1 < out.size() && out[i + 1] == '\\')) ++i;
            i += out[i] == '\x07' ? 1 : 2;
        }
    }
    return std::string::npos;
}

// The attribute reset SGR 0, in either of its forms, from position from on.
std::size_t resetAt(const std::string& out, std::size_t from) {
    const std::size_t zero = out.find("\x1b[0m", from);
    const std::size_t empty = out.find("\x1b[m", from);
    return zero < empty ? zero : empty;
}

// The attributes are reset before the first text of the run, before the
// first text of the redraw that follows a resume (SIGCONT), and after the
// last text, when the terminal is handed back.
class TextAttributes : public PtyTest {};

TEST_F(TextAttributes, ResetBeforeTheFirstTextAfterAResumeAndAtTheEnd) {
    writeRecords(dir, {{"Ann Example", "555 0101"}});
    start(terminals::vt220);
    ASSERT_TRUE(readUntil(tool, "\x1b[?25h")) << "the prompt did not wait for a key";
    const std::size_t first = firstTextAt(tool.out, 0);
    ASSERT_NE(first, std::string::npos);
    EXPECT_LT(resetAt(tool.out, 0), first) << "no reset before the first text";

    const std::size_t beforeResume = tool.out.size();
    ASSERT_EQ(kill(tool.pid, SIGCONT), 0);
    ASSERT_TRUE(readUntil(tool, "Search for -", beforeResume)) << "no redraw after the resume";
    const std::size_t redrawn = firstTextAt(tool.out, beforeResume);
    ASSERT_NE(redrawn, std::string::npos);
    EXPECT_LT(resetAt(tool.out, beforeResume), redrawn) << "no reset before the redraw's first text";

    typeOnPty(tool, "ann\r");
    ASSERT_EQ(readToEnd(tool), 0);
    ASSERT_NE(tool.out.find("Ann Example"), std::string::npos);
    std::size_t lastText = std::string::npos;
    for (std::size_t at = firstTextAt(tool.out, 0); at != std::string::npos; at = firstTextAt(tool.out, at + 1)) {
        lastText = at;
    }
    EXPECT_NE(resetAt(tool.out, lastText), std::string::npos) << "the attributes are not reset at the end";
}

// The parameters of every SGR sequence in a capture-pane -e screen.
std::vector<std::string> sgrParameters(const std::string& capture) {
    std::vector<std::string> found;
    for (std::size_t at = capture.find("\x1b["); at != std::string::npos; at = capture.find("\x1b[", at + 2)) {
        std::size_t end = at + 2;
        while (end < capture.size() && ((capture[end] >= '0' && capture[end] <= '9') || capture[end] == ';' ||
                                        capture[end] == ':')) {
            ++end;
        }
        if (end < capture.size() && capture[end] == 'm') found.push_back(capture.substr(at + 2, end - at - 2));
    }
    return found;
}

bool setsUnderline(const std::string& parameters) {
    std::size_t start = 0;
    while (start <= parameters.size()) {
        const std::size_t end = parameters.find(';', start);
        const std::string one = parameters.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (one == "4" || one.rfind("4:", 0) == 0) return one != "4:0";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return false;
}

void expectNothingUnderlined(const std::string& capture) {
    for (const std::string& parameters : sgrParameters(capture)) {
        EXPECT_FALSE(setsUnderline(parameters)) << "an underlined cell (SGR " << parameters << ")";
    }
}

// A program before it left underline on: no cell the tool draws carries it,
// nor a report written before anything is drawn.
class StrayAttributes : public ScreenTest {};

TEST_F(StrayAttributes, LeaveNoDrawnCellUnderlined) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Ann Example", "555 0101"}});
    Session session = startTool(dir, "printf '\\033[4m'; \"$TOLVAR\"");
    ASSERT_TRUE(waitForText(session, "Search for -"));
    ASSERT_TRUE(waitForPane(session, [](const PaneInfo& pane) { return pane.cursor.visible; }));
    const std::string capture = screenWithAttributes(session);
    ASSERT_NE(capture.find(fixed::title), std::string::npos) << capture;
    expectNothingUnderlined(capture);
}

TEST_F(StrayAttributes, LeaveAReportBeforeTheFirstDrawingPlain) {
    const Directory dir = makeTempDir();
    // A folder in the directory file's place: refused before anything is drawn.
    ASSERT_EQ(mkdir(pathIn(dir, directoryFileName).c_str(), 0755), 0);
    Session session = startTool(dir, "printf '\\033[4m'; \"$TOLVAR\"");
    ASSERT_TRUE(waitForText(session, fixed::pauseText));
    const std::string capture = screenWithAttributes(session);
    ASSERT_NE(capture.find(fixed::pathFileAccessError), std::string::npos) << capture;
    expectNothingUnderlined(capture);
}

}  // namespace
}  // namespace e2e
