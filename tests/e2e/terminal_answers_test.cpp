// SPDX-License-Identifier: GPL-2.0-or-later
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

#include "pty_tool.h"

namespace e2e {
namespace {

class CursorStyle : public PtyTest {};
class LateAnswers : public PtyTest {};
class TypedBeforeStart : public PtyTest {};
class KittyKeyboard : public PtyTest {};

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

TEST_F(CursorStyle, TheReportedStyleIsGivenBackAtTheEnd) {
    for (const StyleCase& c : styleCases) {
        SCOPED_TRACE(c.name);
        const Directory folder = makeTempDir();
        writeRecords(folder, {{"Smith, Ann", "555-0101"}});
        PtyTool run;
        startOnPty(run, folder.path, {"xterm-256color", answersFor(c)});
        ASSERT_TRUE(readUntil(run, "Search for -")) << visible(run.out);
        // The style is asked before the attributes, whose answer ends the wait.
        const std::size_t asked = run.out.find(cursorStyleQuery);
        ASSERT_NE(asked, std::string::npos) << visible(run.out);
        EXPECT_LT(asked, run.out.find(attributesQuery));
        ASSERT_EQ(write(run.master, "zz\r", 3), 3);
        EXPECT_EQ(readToEnd(run), 0);
        // The editor changed the shape; the end gives back the reported one.
        EXPECT_EQ(lastCursorShape(run.out), c.restored) << visible(run.out);
    }
}

TEST_F(CursorStyle, AnEndingSignalGivesBackTheReportedStyle) {
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT}) {
        SCOPED_TRACE(signalNumber);
        const Directory folder = makeTempDir();
        writeRecords(folder, {{"Smith, Ann", "555-0101"}});
        PtyTool run;
        // xterm reports a steady bar, as the second style case.
        startOnPty(run, folder.path, terminals::xterm);
        ASSERT_TRUE(readUntil(run, "Search for -")) << visible(run.out);
        // The cursor is shown (shaped) while the editor waits for a key.
        ASSERT_TRUE(readUntil(run, "\x1b[?25h")) << visible(run.out);
        kill(run.pid, signalNumber);
        const int st = readToEnd(run);
        EXPECT_EQ(lastCursorShape(run.out), "\x1b[6 q") << visible(run.out) << " status " << st;
    }
}

TEST_F(CursorStyle, TheLinuxConsoleIsNotAskedAndGetsItsOwnReset) {
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    start(terminals::linuxConsole);
    ASSERT_TRUE(readUntil(tool, "Search for -")) << visible(tool.out);
    EXPECT_EQ(tool.out.find("\x1bP"), std::string::npos) << visible(tool.out);
    ASSERT_EQ(write(tool.master, "zz\r", 3), 3);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.rfind("\x1b[?0c"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(lastCursorShape(tool.out), "") << visible(tool.out);
}

// Over a slow link the answers come after the start-up wait: they are
// still answers, never typed keys; the late cursor style is still the one
// given back.
TEST_F(LateAnswers, RepliesAfterTheStartUpWaitTypeNothing) {
    writeRecords(dir, {{"Grab, Ann", "555-0101"}});
    start(terminals::silent);
    ASSERT_TRUE(readUntil(tool, "Search for -")) << visible(tool.out);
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
TEST_F(TypedBeforeStart, EnterTypedBeforeTheToolStartedAcceptsTheLine) {
    writeRecords(dir, {{"Smith, Ann", "555-0101"}, {"Jones, Bo", "555-0102"}});
    start(terminals::vt220, PtyStart::held);
    termios modes{};
    ASSERT_EQ(tcgetattr(tool.master, &modes), 0);
    ASSERT_NE(modes.c_iflag & ICRNL, 0u) << "the pseudo-terminal should start with its default modes";
    ASSERT_EQ(write(tool.master, "smith\r", 6), 6);
    // The echo shows that the line discipline has taken the keys.
    // The tool has not asked yet, so nothing is answered.
    ASSERT_TRUE(readUntil(tool, "smith")) << visible(tool.out);
    release(tool);
    ASSERT_TRUE(readUntil(tool, "Search String: smith")) << visible(tool.out);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    EXPECT_EQ(tool.out.find("Jones, Bo"), std::string::npos) << visible(tool.out);
}

// ---- The kitty keyboard protocol ----

const std::string kittyPush = "\x1b[>1u";
const std::string kittyPop = "\x1b[<u";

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

TEST_F(KittyKeyboard, PushedOnTheAnswerAndPoppedAtANormalEnd) {
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    start(terminals::kitty);
    ASSERT_TRUE(readUntil(tool, "Search for -")) << visible(tool.out);
    // Pushed before the first key is read, so every key comes in its form.
    EXPECT_LT(tool.out.find(kittyPush), tool.out.find("Search for -")) << visible(tool.out);
    ASSERT_EQ(write(tool.master, "smith\r", 6), 6);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    expectPushedThenPopped(tool.out);
}

// The pause throws away keys typed before it began to wait: the key is
// pressed again, a while apart, until the tool has ended.
TEST_F(KittyKeyboard, PoppedAfterAReportAndItsPause) {
    // A folder where the directory file should be: the open fails with a report.
    ASSERT_EQ(mkdir(pathIn(dir, "veskaro.dat").c_str(), 0755), 0);
    start(terminals::kitty);
    ASSERT_TRUE(readUntil(tool, "Hit any key to return to system")) << visible(tool.out);
    EXPECT_EQ(tool.out.find(kittyPop), std::string::npos) << "popped before the pause: " << visible(tool.out);
    EXPECT_EQ(pressUntilEnd(tool, "x"), 0);
    expectPushedThenPopped(tool.out);
}

TEST_F(KittyKeyboard, PoppedOnSigterm) {
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    start(terminals::kitty);
    ASSERT_TRUE(readUntil(tool, "Search for -")) << visible(tool.out);
    ASSERT_TRUE(readUntil(tool, "\x1b[?25h")) << visible(tool.out);
    kill(tool.pid, SIGTERM);
    const int status = readToEnd(tool);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
    expectPushedThenPopped(tool.out);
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
    const auto deadline = std::chrono::steady_clock::now() + ptyTimeout;
    while (processState(pid) != state) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

// Only a job in the terminal's foreground really stops.
TEST_F(KittyKeyboard, PoppedForAStopAndPushedAgainOnContinue) {
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    start(terminals::kitty, PtyStart::asJob);
    ASSERT_TRUE(readUntil(tool, "Search for -")) << visible(tool.out);
    ASSERT_TRUE(readUntil(tool, "\x1b[?25h")) << visible(tool.out);
    ASSERT_EQ(count(tool.out, kittyPush), 1u) << visible(tool.out);
    const std::size_t beforeStop = tool.out.size();
    ASSERT_EQ(kill(tool.job, SIGTSTP), 0);
    ASSERT_TRUE(readUntil(tool, kittyPop, beforeStop)) << visible(tool.out);
    ASSERT_TRUE(waitForState(tool.job, 'T')) << "the tool did not stop";
    const std::size_t popped = tool.out.find(kittyPop, beforeStop);
    ASSERT_EQ(kill(tool.job, SIGCONT), 0);
    ASSERT_TRUE(readUntil(tool, kittyPush, popped)) << visible(tool.out);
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
TEST_F(KittyKeyboard, NothingIsPushedWithoutTheAnswer) {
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
        const Directory folder = makeTempDir();
        writeRecords(folder, {{"Smith, Ann", "555-0101"}});
        PtyTool run;
        startOnPty(run, folder.path, {"xterm-256color", c.answers});
        ASSERT_TRUE(readUntil(run, "Search for -")) << visible(run.out);
        const std::string late = "\x1b[?0u\x1b[?62;22c";
        ASSERT_EQ(write(run.master, late.data(), late.size()), static_cast<ssize_t>(late.size()));
        ASSERT_EQ(write(run.master, "smith\r", 6), 6);
        EXPECT_EQ(readToEnd(run), 0);
        // Only "smith" was typed (the screen writes only the cells that change).
        EXPECT_NE(run.out.find("String: smith\x1b"), std::string::npos) << visible(run.out);
        EXPECT_EQ(run.out.find(kittyPush), std::string::npos) << visible(run.out);
        EXPECT_EQ(run.out.find(kittyPop), std::string::npos) << visible(run.out);
    }
}

// The Linux console sets no scan lines: its own CSI ? 2 c (underline) shows
// overwrite mode, CSI ? 4 c (lower half) insert mode, CSI ? 0 c resets it.
TEST_F(CursorStyle, TheLinuxConsoleShowsEachModeInItsOwnShapes) {
    writeRecords(dir, {{"Smith, Ann", "555-0101"}});
    start(terminals::linuxConsole);
    ASSERT_TRUE(readUntil(tool, "Search for -")) << visible(tool.out);
    ASSERT_TRUE(readUntil(tool, "\x1b[?2c")) << visible(tool.out);
    const std::size_t overwrite = tool.out.find("\x1b[?2c");
    // Ins, then a key: the editor waits again, in insert mode.
    ASSERT_EQ(write(tool.master, "\x1b[2~s", 5), 5);
    ASSERT_TRUE(readUntil(tool, "\x1b[?4c", overwrite)) << visible(tool.out);
    const std::size_t insert = tool.out.find("\x1b[?4c", overwrite);
    ASSERT_EQ(write(tool.master, "mith\r", 5), 5);
    EXPECT_EQ(readToEnd(tool), 0);
    EXPECT_NE(tool.out.find("Smith, Ann"), std::string::npos) << visible(tool.out);
    EXPECT_GT(tool.out.rfind("\x1b[?0c"), insert) << visible(tool.out);
    EXPECT_EQ(tool.out.find(" q"), std::string::npos) << "DECSCUSR sent to the Linux console: " << visible(tool.out);
}

}  // namespace
}  // namespace e2e
