// The tool on a pseudo-terminal that answers its start-up queries as a real
// terminal would: the cursor style it reports is the one given back at every
// end, and keys typed before the tool switched the keyboard keep their Enter.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "harness.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto runTimeout = 20s;
const std::string attributesQuery = "\x1b[c";
const std::string cursorStyleQuery = "\x1bP$q q\x1b\\";

// Bytes readably: ESC as \e, other control bytes in hex.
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

struct PtyTool {
    pid_t pid = -1;  // until it has been waited for
    int master = -1;
    int releaseFd = -1;  // the child execs the tool once this is closed
    std::string out;

    PtyTool() = default;
    PtyTool(const PtyTool&) = delete;
    PtyTool& operator=(const PtyTool&) = delete;
    ~PtyTool() {
        if (releaseFd >= 0) close(releaseFd);
        if (master >= 0) close(master);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts the tool on a pseudo-terminal in its default (cooked) modes; the
// child waits to exec it until release() is called.
void startHeld(PtyTool& tool, const std::string& dir, const std::string& term) {
    int release[2];
    ASSERT_EQ(pipe(release), 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    tool.pid = forkpty(&tool.master, nullptr, nullptr, &size);
    ASSERT_GE(tool.pid, 0);
    if (tool.pid == 0) {
        close(release[1]);
        char byte;
        while (read(release[0], &byte, 1) > 0) {
        }
        close(release[0]);
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", term.c_str(), 1);
        setenv("LANG", "C.UTF-8", 1);
        char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    close(release[0]);
    tool.releaseFd = release[1];
}

void release(PtyTool& tool) {
    close(tool.releaseFd);
    tool.releaseFd = -1;
}

// Reads the tool's output until it holds text; the start-up queries get
// answers (nothing at all when answers is empty) when the attributes query comes.
bool readUntil(PtyTool& tool, const std::string& text, const std::string& answers, bool& answered) {
    const auto deadline = Clock::now() + runTimeout;
    while (tool.out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{tool.master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(tool.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        tool.out.append(buffer, static_cast<std::size_t>(got));
        if (!answered && tool.out.find(attributesQuery) != std::string::npos) {
            answered = true;
            if (!answers.empty() &&
                write(tool.master, answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
                return false;
            }
        }
    }
    return true;
}

// Reads the rest of the output until the tool has ended; its wait status.
int readToEnd(PtyTool& tool) {
    const auto deadline = Clock::now() + runTimeout;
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
        if (waitpid(tool.pid, &status, WNOHANG) == tool.pid) {
            tool.pid = -1;
            // What was written before the end is still in the master's queue.
            while (poll(&ready, 1, 0) > 0) {
                char buffer[4096];
                const ssize_t got = read(tool.master, buffer, sizeof buffer);
                if (got <= 0) break;
                tool.out.append(buffer, static_cast<std::size_t>(got));
            }
            return status;
        }
        if (Clock::now() > deadline) return -1;
    }
}

// The last cursor shape sequence (CSI n SP q) in the output, or "".
std::string lastCursorShape(const std::string& out) {
    const std::size_t end = out.rfind(" q");
    if (end == std::string::npos) return "";
    const std::size_t start = out.rfind("\x1b[", end);
    if (start == std::string::npos) return "";
    return out.substr(start, end + 2 - start);
}

struct StyleCase {
    std::string name;
    std::string styleAnswer;  // the terminal's reply to the cursor style query, or none
    bool answersAtAll;
    std::string restored;     // the cursor shape given back at the end
};

const std::vector<StyleCase> styleCases = {
    {"steady underline", "\x1bP1$r4 q\x1b\\", true, "\x1b[4 q"},
    {"steady bar", "\x1bP1$r6 q\x1b\\", true, "\x1b[6 q"},
    {"blinking block", "\x1bP1$r1 q\x1b\\", true, "\x1b[1 q"},
    {"request refused", "\x1bP0$r\x1b\\", true, "\x1b[0 q"},
    {"no cursor style answer", "", true, "\x1b[0 q"},
    {"no answers at all", "", false, "\x1b[0 q"},
};

std::string answersFor(const StyleCase& c) {
    if (!c.answersAtAll) return "";
    return "\x1b[1;1R" + c.styleAnswer + "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c";
}

TEST(CursorStyle, TheReportedStyleIsGivenBackAtTheEnd) {
    for (const StyleCase& c : styleCases) {
        SCOPED_TRACE(c.name);
        const Directory dir = makeTempDir();
        writeRecords(dir, {{"Smith, Ann", "555-0101"}});
        PtyTool tool;
        startHeld(tool, dir.path, "xterm-256color");
        release(tool);
        bool answered = false;
        ASSERT_TRUE(readUntil(tool, "Search for -", answersFor(c), answered)) << visible(tool.out);
        // The style is asked before the attributes, whose answer ends the wait.
        const std::size_t asked = tool.out.find(cursorStyleQuery);
        ASSERT_NE(asked, std::string::npos) << visible(tool.out);
        EXPECT_LT(asked, tool.out.find(attributesQuery));
        ASSERT_EQ(write(tool.master, "zz\r", 3), 3);
        EXPECT_EQ(readToEnd(tool), 0);
        // The editor changed the shape; the end gives back the reported one.
        EXPECT_EQ(lastCursorShape(tool.out), c.restored) << visible(tool.out);
    }
}

TEST(CursorStyle, AnEndingSignalGivesBackTheReportedStyle) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        const Directory dir = makeTempDir();
        writeRecords(dir, {{"Smith, Ann", "555-0101"}});
        PtyTool tool;
        startHeld(tool, dir.path, "xterm-256color");
        release(tool);
        bool answered = false;
        ASSERT_TRUE(readUntil(tool, "Search for -", answersFor(styleCases[1]), answered)) << visible(tool.out);
        // The cursor is shown (shaped) while the editor waits for a key.
        ASSERT_TRUE(readUntil(tool, "\x1b[?25h", "", answered)) << visible(tool.out);
        kill(tool.pid, signalNumber);
        readToEnd(tool);
        EXPECT_EQ(lastCursorShape(tool.out), "\x1b[6 q") << visible(tool.out);
    }
}

TEST(CursorStyle, TheLinuxConsoleIsNotAskedAndGetsItsOwnReset) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    PtyTool tool;
    startHeld(tool, dir.path, "linux");
    release(tool);
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Search for -", "\x1b[1;1R\x1b[?6c", answered)) << visible(tool.out);
    EXPECT_EQ(tool.out.find("\x1bP"), std::string::npos) << visible(tool.out);
    ASSERT_EQ(write(tool.master, "zz\r", 3), 3);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.rfind("\x1b[?0c"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(lastCursorShape(tool.out), "") << visible(tool.out);
}

// Over a slow link the answers come after the start-up wait: they are
// still answers, never typed keys; the late cursor style is still the one
// given back.
TEST(LateAnswers, RepliesAfterTheStartUpWaitTypeNothing) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Grab, Ann", "555-0101"}});
    PtyTool tool;
    startHeld(tool, dir.path, "xterm-256color");
    release(tool);
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Search for -", "", answered)) << visible(tool.out);
    const std::string late = "\x1b[5;1R\x1b[?u\x1bP1$r6 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c\x1b[" +
                             std::string(40, '9') + "~";
    ASSERT_EQ(write(tool.master, late.data(), late.size()), static_cast<ssize_t>(late.size()));
    ASSERT_EQ(write(tool.master, "ab\r", 3), 3);
    EXPECT_EQ(readToEnd(tool), 0);
    // Only "ab" was typed: anything more would find no record.
    EXPECT_NE(tool.out.find("String: ab\x1b"), std::string::npos) << visible(tool.out);
    EXPECT_NE(tool.out.find("Grab, Ann"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(tool.out.find("28c"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(tool.out.find("99"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(lastCursorShape(tool.out), "\x1b[6 q") << visible(tool.out);
}

// Keys typed while the shell still ran the command line went through the
// terminal's own settings, which turn Enter into a line feed.
TEST(TypedBeforeStart, EnterTypedBeforeTheToolStartedAcceptsTheLine) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Smith, Ann", "555-0101"}, {"Jones, Bo", "555-0102"}});
    PtyTool tool;
    startHeld(tool, dir.path, "xterm-256color");
    termios modes{};
    ASSERT_EQ(tcgetattr(tool.master, &modes), 0);
    ASSERT_NE(modes.c_iflag & ICRNL, 0u) << "the pseudo-terminal should start with its default modes";
    ASSERT_EQ(write(tool.master, "smith\r", 6), 6);
    // The echo shows that the line discipline has taken the keys.
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "smith", "", answered)) << visible(tool.out);
    release(tool);
    ASSERT_TRUE(readUntil(tool, "Search String: smith", "\x1b[1;1R\x1b[?62c", answered)) << visible(tool.out);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(tool.out.find("Jones, Bo"), std::string::npos) << visible(tool.out);
}

}  // namespace
}  // namespace e2e
