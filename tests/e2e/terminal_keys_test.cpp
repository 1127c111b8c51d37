// The keys of particular terminals, end to end: the tool on a
// pseudo-terminal whose answers and key bytes are those of a named terminal,
// with standard output on a pipe so that the accepted line and the listing
// are read byte for byte. And the pipe's reader going away while the tool
// waits for a key: the run ends then, not at its next write.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto runTimeout = 20s;
const std::string attributesQuery = "\x1b[c";
// What a terminal says to the start-up queries: the cursor, then the
// attributes that end every batch.
const std::string plainAnswers = "\x1b[5;1R\x1b[?62;22c";
// kitty's answers: its keyboard flags too.
const std::string kittyAnswers = "\x1b[5;1R\x1b[?0u\x1b[?62;22c";

// The tool on a pseudo-terminal with standard output on a pipe.
struct PipedTool {
    pid_t pid = -1;   // until it has been waited for
    int master = -1;
    int out = -1;     // the read end of standard output's pipe; -1 once closed
    int in = -1;      // the write end of standard input's pipe, when it is one
    std::string answers;  // sent once the tool asks
    bool answered = false;
    bool masterOpen = true;  // the terminal side still gives bytes
    std::string terminalBytes;  // what the tool wrote to the terminal
    std::string output;         // what it wrote to standard output

    PipedTool() = default;
    PipedTool(const PipedTool&) = delete;
    PipedTool& operator=(const PipedTool&) = delete;
    ~PipedTool() {
        if (in >= 0) close(in);
        if (out >= 0) close(out);
        if (master >= 0) close(master);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

void startPiped(PipedTool& tool, const Directory& dir, const std::string& term, const std::string& answers) {
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    tool.answers = answers;
    tool.pid = forkpty(&tool.master, nullptr, nullptr, &size);
    ASSERT_GE(tool.pid, 0);
    if (tool.pid == 0) {
        close(pipeFds[0]);
        if (dup2(pipeFds[1], 1) < 0) _exit(126);
        close(pipeFds[1]);
        execToolIn(dir.path, term);
    }
    close(pipeFds[1]);
    tool.out = pipeFds[0];
}

// The tool with standard input and output on pipes and no terminal at all
// (a new session), as in a pipeline run from a service.
void startPipedWithoutTerminal(PipedTool& tool, const Directory& dir) {
    int inputFds[2];
    int outputFds[2];
    ASSERT_EQ(pipe(inputFds), 0);
    ASSERT_EQ(pipe(outputFds), 0);
    tool.masterOpen = false;
    tool.answered = true;
    tool.pid = fork();
    ASSERT_GE(tool.pid, 0);
    if (tool.pid == 0) {
        setsid();
        if (dup2(inputFds[0], 0) < 0 || dup2(outputFds[1], 1) < 0) _exit(126);
        close(inputFds[0]);
        close(inputFds[1]);
        close(outputFds[0]);
        close(outputFds[1]);
        if (chdir(dir.path.c_str()) != 0) _exit(126);
        setenv("LANG", "C.UTF-8", 1);
        char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    close(inputFds[0]);
    close(outputFds[1]);
    tool.in = inputFds[1];
    tool.out = outputFds[0];
}

// Appends what is there to read from fd; false at its end.
bool readInto(int fd, std::string& into) {
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return false;
    into.append(buffer, static_cast<std::size_t>(got));
    return true;
}

// Reads the terminal and standard output (answering the start-up queries)
// until the condition holds, looking at it again at least every 20 ms;
// false when the time ran out.
bool pumpUntil(PipedTool& tool, const std::function<bool()>& condition) {
    constexpr int recheckMs = 20;
    const auto deadline = Clock::now() + runTimeout;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        pollfd fds[2] = {{tool.masterOpen ? tool.master : -1, POLLIN, 0}, {tool.out, POLLIN, 0}};
        if (poll(fds, 2, recheckMs) <= 0) continue;
        if ((fds[0].revents & (POLLIN | POLLHUP | POLLERR)) != 0) {
            tool.masterOpen = readInto(tool.master, tool.terminalBytes);
        }
        if ((fds[1].revents & (POLLIN | POLLHUP)) != 0 && !readInto(tool.out, tool.output)) {
            close(tool.out);
            tool.out = -1;
        }
        if (!tool.answered && tool.terminalBytes.find(attributesQuery) != std::string::npos) {
            tool.answered = true;
            if (write(tool.master, tool.answers.data(), tool.answers.size()) !=
                static_cast<ssize_t>(tool.answers.size())) {
                return false;
            }
        }
    }
    return true;
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool outputHolds(PipedTool& tool, const std::string& text) {
    return pumpUntil(tool, [&] { return tool.output.find(text) != std::string::npos; });
}

void sendToTerminal(PipedTool& tool, const std::string& bytes) {
    ASSERT_EQ(write(tool.master, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Waits (reading the terminal meanwhile) until the tool has ended; its exit
// status, or -1 when it did not end in time or was killed.
int waitForEnd(PipedTool& tool) {
    int status = 0;
    const bool ended = pumpUntil(tool, [&] {
        if (waitpid(tool.pid, &status, WNOHANG) != tool.pid) return false;
        tool.pid = -1;
        return true;
    });
    if (!ended || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

std::vector<Record> pagedRecords(int count) {
    std::vector<Record> records;
    for (int i = 1; i <= count; ++i) records.push_back({"Entry " + std::to_string(100 + i), "555-" + std::to_string(i)});
    return records;
}

std::string listedLine(int i) {
    std::string name = "Entry " + std::to_string(100 + i);
    name.resize(30, ' ');
    std::string number = "555-" + std::to_string(i);
    number.resize(15, ' ');
    return name + fixed::fieldSeparator + number;
}

struct TerminalKeysCase {
    std::string name;
    std::string term;
    std::string answers;
    std::string keys;      // bytes the terminal sends after the prompt, before Enter
    std::string accepted;  // the line the tool accepts
};

// Between typed letters, the bytes each terminal sends for keys that do
// nothing in the editor (or that are no key at all); with the old faults
// they erased the line, deleted a character or typed text.
const std::vector<TerminalKeysCase> terminalKeysCases = {
    // rxvt-unicode: Alt+Up, Alt+Home, Alt+F5 (a bell), Alt+F1 as ESC and the key's sequence.
    {"RxvtAltWithSpecialKeys", "rxvt-unicode-256color", plainAnswers,
     "ab\x1b\x1b[Ac\x1b\x1b[7~d\x1b\x1b[15~e\x1b\x1bOPf", "abcdef"},
    // kitty with its protocol on: abc Left Left F1 keeps the line (F1 does nothing).
    {"KittyF1IsAFunctionKey", "xterm-kitty", kittyAnswers, "abc\x1b[D\x1b[D\x1b[P", "abc"},
    // Without the protocol the same CSI P is st's Del.
    {"StDelWithoutTheKittyProtocol", "st-256color", plainAnswers, "abc\x1b[D\x1b[D\x1b[P", "ac"},
    // terminology: Alt+F1 and Ctrl+F4 with the modifier after CSI O.
    {"TerminologyModifiedFunctionKeys", "xterm-256color", plainAnswers, "ab\x1b[O3Pc\x1b[O5S", "abc"},
    // An X10 mouse report and a string whose first byte is a letter.
    {"MouseReportAndLetterString", "xterm-256color", plainAnswers, "ab\x1b[M !!c\x1bPtmux;x\x1b\\d", "abcd"},
};

// A failure names the case, not its bytes.
void PrintTo(const TerminalKeysCase& c, std::ostream* os) { *os << c.name; }

class TerminalKeys : public ::testing::TestWithParam<TerminalKeysCase> {};

TEST_P(TerminalKeys, KeysDoWhatTheKeyTableSays) {
    const TerminalKeysCase& c = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, {});
    PipedTool tool;
    startPiped(tool, dir, c.term, c.answers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt)) << tool.output;
    sendToTerminal(tool, c.keys + "\r");
    EXPECT_TRUE(outputHolds(tool, std::string(fixed::searchLabel) + c.accepted + "\r\n")) << tool.output;
    EXPECT_EQ(waitForEnd(tool), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys, ::testing::ValuesIn(terminalKeysCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

// rxvt-unicode's Alt+Home has no page stop text: the stop goes on waiting
// (with the old fault its ESC ended the run); Alt+F5 has one and goes on.
TEST(TerminalKeysPageStop, RxvtAltKeysAtAPageStop) {
    const Directory dir = makeTempDir();
    writeRecords(dir, pagedRecords(2 * fixed::pageSize + 1));
    PipedTool tool;
    startPiped(tool, dir, "rxvt-unicode-256color", plainAnswers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
    sendToTerminal(tool, "\r");
    ASSERT_TRUE(outputHolds(tool, fixed::pagePrompt));
    sendToTerminal(tool, "\x1b\x1b[7~x");
    ASSERT_TRUE(outputHolds(tool, listedLine(fixed::pageSize + 1))) << tool.output;
    ASSERT_TRUE(pumpUntil(tool, [&] { return occurrences(tool.output, fixed::pagePrompt) == 2; }));
    sendToTerminal(tool, "\x1b\x1b[15~");
    EXPECT_TRUE(outputHolds(tool, listedLine(2 * fixed::pageSize + 1))) << tool.output;
    EXPECT_EQ(waitForEnd(tool), 0);
}

bool terminalCooked(int master) {
    termios settings{};
    if (tcgetattr(master, &settings) != 0) return false;
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

// `tolvar | head -3`: the reader goes while the tool waits for a key; the
// run ends then, quietly, with status 0 and the terminal given back.
TEST(OutputReaderGone, EndsTheRunWhileItWaitsAtThePrompt) {
    const Directory dir = makeTempDir();
    writeRecords(dir, pagedRecords(3));
    PipedTool tool;
    startPiped(tool, dir, "xterm-256color", plainAnswers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
    close(tool.out);
    tool.out = -1;
    EXPECT_EQ(waitForEnd(tool), 0);
    EXPECT_TRUE(terminalCooked(tool.master));
}

TEST(OutputReaderGone, EndsTheRunWhileItWaitsAtAPageStop) {
    const Directory dir = makeTempDir();
    writeRecords(dir, pagedRecords(fixed::pageSize + 1));
    PipedTool tool;
    startPiped(tool, dir, "xterm-256color", plainAnswers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
    sendToTerminal(tool, "\r");
    ASSERT_TRUE(outputHolds(tool, fixed::pagePrompt));
    close(tool.out);
    tool.out = -1;
    EXPECT_EQ(waitForEnd(tool), 0);
    EXPECT_TRUE(terminalCooked(tool.master));
}

// The same with standard input on a pipe too: the wait is for its next byte.
TEST(OutputReaderGone, EndsTheRunWhileARedirectedInputWaits) {
    for (const bool atPageStop : {false, true}) {
        SCOPED_TRACE(atPageStop ? "at a page stop" : "at the prompt");
        const Directory dir = makeTempDir();
        writeRecords(dir, pagedRecords(fixed::pageSize + 1));
        PipedTool tool;
        startPipedWithoutTerminal(tool, dir);
        ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
        if (atPageStop) {
            ASSERT_EQ(write(tool.in, "\r", 1), 1);
            ASSERT_TRUE(outputHolds(tool, fixed::pagePrompt));
        }
        close(tool.out);
        tool.out = -1;
        EXPECT_EQ(waitForEnd(tool), 0);
    }
}

}  // namespace
}  // namespace e2e
