// The tool on a pseudo-terminal that answers its start-up queries as a real
// terminal would: the cursor style it reports is the one given back at every
// end, the kitty keyboard protocol is pushed only on its answer and popped at
// every end, and keys typed before the tool switched the keyboard keep their Enter.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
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
    pid_t job = -1;  // the tool itself, when pid is the job's starter
    int master = -1;
    int releaseFd = -1;  // the child execs the tool once this is closed
    std::string out;

    PtyTool() = default;
    PtyTool(const PtyTool&) = delete;
    PtyTool& operator=(const PtyTool&) = delete;
    ~PtyTool() {
        if (releaseFd >= 0) close(releaseFd);
        if (master >= 0) close(master);
        if (job > 0) kill(job, SIGKILL);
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
        execToolIn(dir, term);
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

// ---- The kitty keyboard protocol ----

const std::string kittyPush = "\x1b[>1u";
const std::string kittyPop = "\x1b[<u";
// A terminal that speaks the protocol: position, flags 0, cursor style, attributes.
const std::string kittyAnswers = "\x1b[1;1R\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;22c";

// Reads until text stands in the output at or after from.
bool readUntilFrom(PtyTool& tool, std::size_t from, const std::string& text) {
    const auto deadline = Clock::now() + runTimeout;
    while (tool.out.find(text, from) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{tool.master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(tool.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        tool.out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

std::size_t count(const std::string& out, const std::string& text) {
    std::size_t n = 0;
    for (std::size_t at = out.find(text); at != std::string::npos; at = out.find(text, at + 1)) ++n;
    return n;
}

// The push comes once, after the tool asked; the last word is the pop.
void expectPushedThenPopped(const std::string& out) {
    EXPECT_EQ(count(out, kittyPush), 1u) << visible(out);
    const std::size_t pushed = out.find(kittyPush);
    ASSERT_NE(pushed, std::string::npos) << visible(out);
    EXPECT_GT(pushed, out.find(attributesQuery)) << visible(out);
    const std::size_t popped = out.rfind(kittyPop);
    ASSERT_NE(popped, std::string::npos) << visible(out);
    EXPECT_GT(popped, out.rfind(kittyPush)) << visible(out);
}

TEST(KittyKeyboard, PushedOnTheAnswerAndPoppedAtANormalEnd) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    PtyTool tool;
    startHeld(tool, dir.path, "xterm-kitty");
    release(tool);
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Search for -", kittyAnswers, answered)) << visible(tool.out);
    // Pushed before the first key is read, so every key comes in its form.
    EXPECT_LT(tool.out.find(kittyPush), tool.out.find("Search for -")) << visible(tool.out);
    ASSERT_EQ(write(tool.master, "smith\r", 6), 6);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    expectPushedThenPopped(tool.out);
}

// The pause throws away keys typed before it began to wait: the key is
// pressed again, a while apart, until the tool has ended. Its wait status.
int pressUntilEnd(PtyTool& tool, const std::string& key) {
    const auto deadline = Clock::now() + runTimeout;
    while (Clock::now() < deadline) {
        if (write(tool.master, key.data(), key.size()) != static_cast<ssize_t>(key.size())) break;
        const auto retry = Clock::now() + 300ms;
        while (Clock::now() < retry) {
            pollfd ready{tool.master, POLLIN, 0};
            if (poll(&ready, 1, 20) > 0) {
                char buffer[4096];
                const ssize_t got = read(tool.master, buffer, sizeof buffer);
                if (got > 0) tool.out.append(buffer, static_cast<std::size_t>(got));
            }
            int status = 0;
            if (waitpid(tool.pid, &status, WNOHANG) == tool.pid) {
                tool.pid = -1;
                while (poll(&ready, 1, 0) > 0) {
                    char buffer[4096];
                    const ssize_t got = read(tool.master, buffer, sizeof buffer);
                    if (got <= 0) break;
                    tool.out.append(buffer, static_cast<std::size_t>(got));
                }
                return status;
            }
        }
    }
    return -1;
}

TEST(KittyKeyboard, PoppedAfterAReportAndItsPause) {
    const Directory dir = makeTempDir();
    // A folder where the directory file should be: the open fails with a report.
    ASSERT_EQ(mkdir(pathIn(dir, "veskaro.dat").c_str(), 0755), 0);
    PtyTool tool;
    startHeld(tool, dir.path, "xterm-kitty");
    release(tool);
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Hit any key to return to system", kittyAnswers, answered)) << visible(tool.out);
    EXPECT_EQ(tool.out.find(kittyPop), std::string::npos) << "popped before the pause: " << visible(tool.out);
    EXPECT_EQ(pressUntilEnd(tool, "x"), 0);
    expectPushedThenPopped(tool.out);
}

TEST(KittyKeyboard, PoppedOnSigterm) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    PtyTool tool;
    startHeld(tool, dir.path, "xterm-kitty");
    release(tool);
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Search for -", kittyAnswers, answered)) << visible(tool.out);
    ASSERT_TRUE(readUntil(tool, "\x1b[?25h", "", answered)) << visible(tool.out);
    kill(tool.pid, SIGTERM);
    const int status = readToEnd(tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    expectPushedThenPopped(tool.out);
}

// Starts the tool as a shell starts a job: in a process group of its own,
// in the terminal's foreground, under a starter that stays in the session.
// Only so is a stop signal really a stop (in an orphaned process group, as
// forkpty's child alone would be, the kernel discards it). tool.pid is the
// starter, which ends with the tool's status; tool.job the tool.
void startJob(PtyTool& tool, const std::string& dir, const std::string& term) {
    int jobPipe[2];
    ASSERT_EQ(pipe(jobPipe), 0);
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    tool.pid = forkpty(&tool.master, nullptr, nullptr, &size);
    ASSERT_GE(tool.pid, 0);
    if (tool.pid == 0) {
        close(jobPipe[0]);
        int go[2];
        if (pipe(go) != 0) _exit(125);
        const pid_t job = fork();
        if (job < 0) _exit(125);
        if (job == 0) {
            close(jobPipe[1]);
            close(go[1]);
            setpgid(0, 0);
            // Runs only once the starter has made its group the foreground.
            char byte;
            while (read(go[0], &byte, 1) > 0 || errno == EINTR) {
            }
            close(go[0]);
            execToolIn(dir, term);
        }
        close(go[0]);
        setpgid(job, job);
        // The starter now stands in the background: it writes nothing more
        // to the terminal (and would stop on SIGTTOU if it did).
        if (tcsetpgrp(0, job) != 0) _exit(125);
        close(go[1]);
        if (write(jobPipe[1], &job, sizeof job) != static_cast<ssize_t>(sizeof job)) _exit(125);
        close(jobPipe[1]);
        int status = 0;
        // Without WUNTRACED: a stop of the job is not its end.
        while (waitpid(job, &status, 0) < 0) {
            if (errno != EINTR) _exit(125);
        }
        _exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    close(jobPipe[1]);
    pollfd ready{jobPipe[0], POLLIN, 0};
    ASSERT_EQ(poll(&ready, 1, static_cast<int>(std::chrono::milliseconds(runTimeout).count())), 1);
    pid_t job = -1;
    ASSERT_EQ(read(jobPipe[0], &job, sizeof job), static_cast<ssize_t>(sizeof job));
    close(jobPipe[0]);
    tool.job = job;
}

// The state letter of /proc/pid/stat: 'T' for a stopped process.
char processState(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? '?' : line[close + 2];
}

bool waitForState(pid_t pid, char state) {
    const auto deadline = Clock::now() + runTimeout;
    while (processState(pid) != state) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

TEST(KittyKeyboard, PoppedForAStopAndPushedAgainOnContinue) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    PtyTool tool;
    startJob(tool, dir.path, "xterm-kitty");
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Search for -", kittyAnswers, answered)) << visible(tool.out);
    ASSERT_TRUE(readUntil(tool, "\x1b[?25h", "", answered)) << visible(tool.out);
    ASSERT_EQ(count(tool.out, kittyPush), 1u) << visible(tool.out);
    const std::size_t beforeStop = tool.out.size();
    ASSERT_EQ(kill(tool.job, SIGTSTP), 0);
    ASSERT_TRUE(readUntilFrom(tool, beforeStop, kittyPop)) << visible(tool.out);
    ASSERT_TRUE(waitForState(tool.job, 'T')) << "the tool did not stop";
    const std::size_t popped = tool.out.find(kittyPop, beforeStop);
    ASSERT_EQ(kill(tool.job, SIGCONT), 0);
    ASSERT_TRUE(readUntilFrom(tool, popped, kittyPush)) << visible(tool.out);
    // Nothing was pushed while the shell had the terminal.
    EXPECT_EQ(count(tool.out.substr(beforeStop), kittyPush), 1u) << visible(tool.out);
    ASSERT_EQ(write(tool.master, "smith\r", 6), 6);
    EXPECT_EQ(readToEnd(tool), 0);
    tool.job = -1;
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    const std::size_t lastPush = tool.out.rfind(kittyPush);
    EXPECT_GT(tool.out.rfind(kittyPop), lastPush) << visible(tool.out);
}

// Without the flags answer the protocol stays off: nothing is pushed, so
// nothing is popped, and an answer that comes after the wait (over a slow
// link, or after the 150 ms a terminal that answers nothing is given)
// switches nothing on and types nothing.
TEST(KittyKeyboard, NothingIsPushedWithoutTheAnswer) {
    struct Case {
        const char* name;
        std::string answers;
    };
    const Case cases[] = {
        {"attributes without kitty flags", "\x1b[1;1R\x1bP1$r2 q\x1b\\\x1b[?62;22c"},
        {"no answers: the wait runs out", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Directory dir = makeTempDir();
        writeRecords(dir, {{"Smith, Ann", "555-0101"}});
        PtyTool tool;
        startHeld(tool, dir.path, "xterm-256color");
        release(tool);
        bool answered = false;
        ASSERT_TRUE(readUntil(tool, "Search for -", c.answers, answered)) << visible(tool.out);
        const std::string late = "\x1b[?0u\x1b[?62;22c";
        ASSERT_EQ(write(tool.master, late.data(), late.size()), static_cast<ssize_t>(late.size()));
        ASSERT_EQ(write(tool.master, "smith\r", 6), 6);
        EXPECT_EQ(readToEnd(tool), 0);
        // Only "smith" was typed (the screen writes only the cells that change).
        EXPECT_NE(tool.out.find("String: smith\x1b"), std::string::npos) << visible(tool.out);
        EXPECT_EQ(tool.out.find(kittyPush), std::string::npos) << visible(tool.out);
        EXPECT_EQ(tool.out.find(kittyPop), std::string::npos) << visible(tool.out);
    }
}

// The Linux console sets no scan lines: its own CSI ? 2 c (underline) shows
// overwrite mode, CSI ? 4 c (lower half) insert mode, CSI ? 0 c resets it.
TEST(CursorStyle, TheLinuxConsoleShowsEachModeInItsOwnShapes) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    PtyTool tool;
    startHeld(tool, dir.path, "linux");
    release(tool);
    bool answered = false;
    ASSERT_TRUE(readUntil(tool, "Search for -", "\x1b[1;1R\x1b[?6c", answered)) << visible(tool.out);
    ASSERT_TRUE(readUntil(tool, "\x1b[?2c", "", answered)) << visible(tool.out);
    const std::size_t overwrite = tool.out.find("\x1b[?2c");
    // Ins, then a key: the editor waits again, in insert mode.
    ASSERT_EQ(write(tool.master, "\x1b[2~s", 5), 5);
    ASSERT_TRUE(readUntilFrom(tool, overwrite, "\x1b[?4c")) << visible(tool.out);
    const std::size_t insert = tool.out.find("\x1b[?4c", overwrite);
    ASSERT_EQ(write(tool.master, "mith\r", 5), 5);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    EXPECT_GT(tool.out.rfind("\x1b[?0c"), insert) << visible(tool.out);
    EXPECT_EQ(tool.out.find(" q"), std::string::npos) << "DECSCUSR sent to the Linux console: " << visible(tool.out);
}

}  // namespace
}  // namespace e2e
