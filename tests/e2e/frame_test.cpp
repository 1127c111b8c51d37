// SPDX-License-Identifier: GPL-2.0-or-later
// Every end of the run in a real terminal: the report and its pause, the
// break, the signals that end, stop or crash the run, a resize, and the
// terminal going away; each time the terminal must be handed back as it was.
#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"

namespace {

using namespace std::chrono_literals;
using e2e::Session;

constexpr auto& pauseText = fixed::pauseText;
constexpr auto& pagePrompt = fixed::pagePrompt;
const std::string folderReport = fixed::pathFileAccessError + std::string(fixed::reportLocation) + "0001:0001";
constexpr int pagePromptRow = 23;
constexpr int firstResultRow = 7;

// ---- Local helpers ----

// Writes bytes to the pane's terminal as another program would: they show
// on the screen over whatever the tool drew.
void scribbleOnPane(Session& session, const std::string& bytes) {
    const int fd = open(e2e::paneTty(session).c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0) << "cannot open the pane's terminal";
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// The terminal modes that the tool changes, as `stty -a` shows them.
std::string modeFlags(const std::string& stty) {
    std::string flags;
    for (const char* name : {"icanon", "echo", "isig", "iexten", "icrnl", "ixon", "opost", "onlcr"}) {
        const std::string on = std::string(" ") + name + " ";
        const std::string off = std::string(" -") + name + " ";
        const std::string padded = " " + stty + " ";
        std::string text = padded;
        for (char& c : text) {
            if (c == '\n' || c == ';') c = ' ';
        }
        if (text.find(on) != std::string::npos) {
            flags += std::string(name) + " ";
        } else if (text.find(off) != std::string::npos) {
            flags += std::string("-") + name + " ";
        } else {
            flags += std::string("?") + name + " ";
        }
    }
    return flags;
}

// The terminal as the tool must leave it at every end: the modes it had
// before, the cursor shown in its own shape, no scroll region.
void expectTerminalHandedBack(Session& session, const std::string& modesAfter) {
    // Appended, not " " + text: g++ 12 warns falsely about the latter.
    const std::string flags = std::string(" ").append(modeFlags(modesAfter));
    EXPECT_EQ(flags, std::string(" ").append(modeFlags(e2e::sttyBefore(session))));
    EXPECT_NE(flags.find(" icanon "), std::string::npos) << flags;
    EXPECT_NE(flags.find(" echo "), std::string::npos) << flags;
    const e2e::PaneInfo pane = e2e::paneInfo(session);
    EXPECT_TRUE(pane.cursor.visible) << "the cursor is left hidden";
    EXPECT_EQ(pane.scrollRegionUpper, 1) << "a scroll region is left set";
    EXPECT_EQ(pane.scrollRegionLower, pane.height) << "a scroll region is left set";
    const int shape = e2e::lastCursorShape(e2e::terminalOutput(session));
    EXPECT_TRUE(shape == -1 || shape == 0) << "the cursor shape is left as " << shape;
}

// Records whose names tell their page: "Page 1 Line 01" and so on.
std::vector<e2e::Record> pagedRecords(int pages) {
    std::vector<e2e::Record> records;
    for (int page = 1; page <= pages; ++page) {
        for (int line = 1; line <= 16; ++line) {
            char name[32];
            std::snprintf(name, sizeof name, "Page %d Line %02d", page, line);
            records.push_back({name, "555-" + std::to_string(1000 + page * 100 + line)});
        }
    }
    return records;
}

std::string resultRow(int page, int line) {
    char name[32];
    std::snprintf(name, sizeof name, "Page %d Line %02d", page, line);
    std::string text = name;
    text.resize(30, ' ');
    return text + "  " + "555-" + std::to_string(1000 + page * 100 + line);
}

bool waitForPrompt(Session& session) { return e2e::waitForRow(session, 5, "Search for -"); }

bool waitForPageStop(Session& session, int page) {
    return e2e::waitForRow(session, firstResultRow, resultRow(page, 1)) &&
           e2e::waitForRow(session, pagePromptRow, pagePrompt);
}

// Refuses lines until the prompt has been asked for count more times.
bool refuseLines(Session& session, int count) {
    for (int i = 1; i <= count; ++i) {
        const std::string line = std::string("r").append(std::to_string(i)).append(",x");
        e2e::typeText(session, line);
        if (!e2e::waitForText(session, fixed::searchPrompt + line)) return false;
        e2e::sendKeys(session, {"Enter"});
        const bool redone = e2e::waitUntil(
            session,
            [](const std::vector<std::string>& rows) {
                int last = static_cast<int>(rows.size()) - 1;
                while (last > 0 && rows[last].rfind("Search for -", 0) != 0) --last;
                return last > 0 && rows[last] == "Search for -" && rows[last - 1] == fixed::redoFromStart;
            },
            e2e::defaultTimeout, "the prompt asked again");
        if (!redone) return false;
    }
    return true;
}

// Refused lines until the text window has scrolled: the terminal then has
// a scroll region set, which every end must take away.
bool scrollTheWindow(Session& session) {
    return refuseLines(session, 8) && e2e::paneInfo(session).scrollRegionLower < e2e::paneInfo(session).height;
}

// The tool did not end during the whole window. There is no event to wait
// for here: the test shows that an end does not come.
bool stillRunningThrough(Session& session, std::chrono::milliseconds window) {
    const auto deadline = std::chrono::steady_clock::now() + window;
    while (std::chrono::steady_clock::now() < deadline) {
        if (e2e::hasExited(session)) return false;
        std::this_thread::sleep_for(20ms);
    }
    return !e2e::hasExited(session);
}

// The pause lets a moment pass and then throws away the keys typed before
// it takes one; nothing shows when that moment is over, so a key that came
// too early is lost and the key is sent again until the run ends.
std::optional<int> answerPause(Session& session, const std::string& key = "x") {
    const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
    while (std::chrono::steady_clock::now() < deadline && !e2e::hasExited(session)) {
        e2e::sendKeys(session, {key});
        const auto retry = std::chrono::steady_clock::now() + 500ms;
        while (std::chrono::steady_clock::now() < retry && !e2e::hasExited(session)) {
            std::this_thread::sleep_for(20ms);
        }
    }
    return e2e::waitForExit(session);
}

struct ProcessTimes {
    bool ended;   // gone, or a zombie
    char state;
    long ticks;   // user + system CPU time, in clock ticks
};

ProcessTimes processTimes(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (text.empty()) return {true, 'X', 0};
    const std::size_t close = text.rfind(')');
    std::istringstream fields(text.substr(close + 2));
    char state = '?';
    std::string skip;
    fields >> state;
    for (int i = 0; i < 10; ++i) fields >> skip;  // ppid .. cmajflt
    long user = 0;
    long system = 0;
    fields >> user >> system;
    return {state == 'Z' || state == 'X', state, user + system};
}

bool waitForState(pid_t pid, char wanted) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (processTimes(pid).state == wanted) return true;
        std::this_thread::sleep_for(20ms);
    }
    ADD_FAILURE() << "process " << pid << " never reached state " << wanted << ", it is "
                  << processTimes(pid).state;
    return false;
}

struct FrameTest : e2e::ScreenTest {};

// ---- The report and its pause ----

TEST_F(FrameTest, ReportOfAFolderNamedLikeTheDirectoryThenThePause) {
    struct Case {
        const char* name;
        const char* command;
        const char* aboveReport;  // the user's row left just above the empty row before the report
    };
    const Case cases[] = {
        {"on a fresh screen", "", nullptr},
        // A terminal in use has its cursor on the bottom row: the report
        // must scroll the screen as plain output does, row after row.
        {"at the bottom of a full screen", "seq 1 40; \"$TOLVAR\"", "40"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::Directory dir = e2e::makeTempDir();
        ASSERT_EQ(mkdir(e2e::pathIn(dir, "veskaro.dat").c_str(), 0755), 0);
        Session session = e2e::startTool(dir, c.command);
        ASSERT_TRUE(e2e::waitForText(session, pauseText));
        const std::vector<std::string> rows = e2e::screen(session);
        int pauseRow = 0;
        for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
            if (rows[r - 1] == pauseText) pauseRow = r;
        }
        ASSERT_GE(pauseRow, 4) << e2e::formatScreen(rows);
        EXPECT_EQ(rows[pauseRow - 2], "") << e2e::formatScreen(rows);
        EXPECT_EQ(rows[pauseRow - 3], folderReport) << e2e::formatScreen(rows);
        EXPECT_EQ(rows[pauseRow - 4], "") << e2e::formatScreen(rows);
        if (c.aboveReport != nullptr) {
            ASSERT_GE(pauseRow, 5);
            EXPECT_EQ(rows[pauseRow - 5], c.aboveReport) << e2e::formatScreen(rows);
        }
        EXPECT_EQ(answerPause(session), 0);
        // The pause text stays; the shell goes on in column 1 of the row below it.
        const std::vector<std::string> after = e2e::screen(session);
        int afterPauseRow = 0;
        for (int r = 1; r <= static_cast<int>(after.size()); ++r) {
            if (after[r - 1] == pauseText) afterPauseRow = r;
        }
        ASSERT_GT(afterPauseRow, 0) << e2e::formatScreen(after);
        EXPECT_EQ(after[afterPauseRow - 3], folderReport) << e2e::formatScreen(after);
        const e2e::CursorInfo cursor = e2e::cursor(session);
        EXPECT_EQ(cursor.row, afterPauseRow + 1);
        EXPECT_EQ(cursor.column, 1);
        expectTerminalHandedBack(session, e2e::sttyAfter(session));
        EXPECT_EQ(e2e::terminalOutput(session).find('\0'), std::string::npos) << "a NUL byte went to the terminal";
    }
}

// Every key press ends the pause, also one with no PC key.
TEST_F(FrameTest, ThePauseEndsAlsoForAKeyWithoutAPcKey) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    const Case cases[] = {
        {"a character the code page lacks", "\xe2\x82\xac"},
        {"a sequence with no PC key", "\x1b[99~"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const e2e::Directory dir = e2e::makeTempDir();
        ASSERT_EQ(mkdir(e2e::pathIn(dir, "veskaro.dat").c_str(), 0755), 0);
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(e2e::waitForText(session, pauseText));
        // Keys typed before the pause began are thrown away: send until it ends.
        const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
        while (std::chrono::steady_clock::now() < deadline && !e2e::hasExited(session)) {
            e2e::sendBytes(session, c.bytes);
            const auto retry = std::chrono::steady_clock::now() + 500ms;
            while (std::chrono::steady_clock::now() < retry && !e2e::hasExited(session)) {
                std::this_thread::sleep_for(20ms);
            }
        }
        EXPECT_EQ(e2e::waitForExit(session), 0);
    }
}

// A terminal that refuses every write once the pause text is out: the line
// end after the key and the restore are refused. The end goes no further
// than handing the terminal's modes back and leaving; it neither waits for
// a second key nor starts another end.
TEST_F(FrameTest, WritesRefusedDuringThePauseStillEndTheRunInOrder) {
    const e2e::Directory dir = e2e::makeTempDir();
    ASSERT_EQ(mkdir(e2e::pathIn(dir, "veskaro.dat").c_str(), 0755), 0);
    const std::string mark = e2e::pathIn(dir, "refused");
    Session session = e2e::startTool(dir, std::string("LD_PRELOAD='") + TOLVAR_WRITE_SHIM +
                                              "' ASAN_OPTIONS=verify_asan_link_order=0 TOLVAR_REFUSE_AFTER='" +
                                              pauseText + "' TOLVAR_REFUSED_MARK='" + mark + "' \"$TOLVAR\"");
    ASSERT_TRUE(e2e::waitForText(session, pauseText));
    EXPECT_EQ(answerPause(session), 0);
    struct stat status {};
    EXPECT_EQ(stat(mark.c_str(), &status), 0) << "no write was refused during the pause";
    const std::string flags = std::string(" ").append(modeFlags(e2e::sttyAfter(session)));
    EXPECT_EQ(flags, std::string(" ").append(modeFlags(e2e::sttyBefore(session))));
    // The report stays above the pause text: the refusals wrote nothing over it.
    const std::vector<std::string> rows = e2e::screen(session);
    int pauseRow = 0;
    for (int r = 1; r <= static_cast<int>(rows.size()); ++r) {
        if (rows[r - 1] == pauseText) pauseRow = r;
    }
    ASSERT_GE(pauseRow, 3) << e2e::formatScreen(rows);
    EXPECT_EQ(rows[pauseRow - 3], folderReport) << e2e::formatScreen(rows);
}

TEST_F(FrameTest, ReportGoesToRedirectedOutputAndTheRunEndsWithoutWaiting) {
    const e2e::Directory dir = e2e::makeTempDir();
    ASSERT_EQ(mkdir(e2e::pathIn(dir, "veskaro.dat").c_str(), 0755), 0);
    Session session = e2e::startTool(dir, "\"$TOLVAR\" > out.txt");
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::readFile(e2e::pathIn(dir, "out.txt")), "\r\n" + std::string(folderReport) + "\r\n");
    // Nothing was drawn: the screen and its cursor are as the user left them.
    const std::vector<std::string> rows = e2e::screen(session);
    for (const std::string& r : rows) EXPECT_EQ(r, "") << e2e::formatScreen(rows);
    const e2e::CursorInfo cursor = e2e::cursor(session);
    EXPECT_EQ(cursor.row, 1);
    EXPECT_EQ(cursor.column, 1);
    expectTerminalHandedBack(session, e2e::sttyAfter(session));
    EXPECT_EQ(e2e::terminalOutput(session).find('\0'), std::string::npos) << "a NUL byte went to the terminal";
}

TEST_F(FrameTest, ReportBelowTheDrawnPromptWhenRedirectedInputEndsAndNoPause) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(1));
    Session session = e2e::startTool(dir, "\"$TOLVAR\" < /dev/null");
    EXPECT_EQ(e2e::waitForExit(session), 0);
    const std::vector<std::string> rows = e2e::screen(session);
    EXPECT_EQ(rows[4], "Search for -") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[5], fixed::inputPastEndOfFile + std::string(fixed::reportLocation) + "0003:0002")
        << e2e::formatScreen(rows);
    EXPECT_EQ(rows[6], "") << e2e::formatScreen(rows);
    EXPECT_EQ(e2e::cursor(session).row, 7);
    EXPECT_EQ(e2e::cursor(session).column, 1);
    expectTerminalHandedBack(session, e2e::sttyAfter(session));
}

// ---- The break ----

TEST_F(FrameTest, CtrlCAtThePromptBreaksBehindTheTypedTextAndKeysTypedAheadDoNotAnswer) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(1));
    struct Case {
        const char* name;
        int refused;       // lines refused before: each moves the prompt down three rows
        bool labelRow;     // Ctrl+T first: row 25 holds the label row
        int promptRow;
    };
    const Case cases[] = {
        {"on the first prompt", 0, false, 5},
        // The pause text then takes row 24 and the line end behind it
        // scrolls the window; the label row stays on row 25.
        {"on row 23 with the label row shown", 6, true, 23},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(waitForPrompt(session));
        if (c.labelRow) {
            e2e::sendKeys(session, {"C-t"});
            ASSERT_TRUE(e2e::waitForRow(session, 25, e2e::labelRowText()));
        }
        ASSERT_TRUE(refuseLines(session, c.refused));
        e2e::typeText(session, "abc");
        ASSERT_TRUE(e2e::waitForRow(session, c.promptRow, "Search for - abc"));
        // The break and two keys typed ahead, in one write.
        e2e::sendKeys(session, {"C-c", "x", "y"});
        ASSERT_TRUE(e2e::waitForRow(session, c.promptRow, "Search for - abc*Break*"));
        ASSERT_TRUE(e2e::waitForRow(session, c.promptRow + 1, pauseText));
        EXPECT_TRUE(stillRunningThrough(session, 800ms)) << "a key typed ahead answered the pause";
        EXPECT_EQ(answerPause(session, "q"), 0);
        // The line end after the key scrolls the window when the pause text
        // stood on its last row.
        const int scrolled = c.promptRow + 2 > 24 ? c.promptRow + 2 - 24 : 0;
        const std::vector<std::string> rows = e2e::screen(session);
        EXPECT_EQ(rows[c.promptRow - 1 - scrolled], "Search for - abc*Break*") << e2e::formatScreen(rows);
        EXPECT_EQ(rows[c.promptRow - scrolled], pauseText) << e2e::formatScreen(rows);
        EXPECT_EQ(rows[24], c.labelRow ? e2e::labelRowText() : "") << e2e::formatScreen(rows);
        EXPECT_EQ(e2e::cursor(session).row, c.promptRow + 2 - scrolled);
        EXPECT_EQ(e2e::cursor(session).column, 1);
        expectTerminalHandedBack(session, e2e::sttyAfter(session));
    }
}

TEST_F(FrameTest, InterruptFromOutsideIsCtrlBreakAtThePromptAndNothingAtAPageStop) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(3));
    {
        SCOPED_TRACE("at the prompt");
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(waitForPrompt(session));
        e2e::typeText(session, "Pa");
        ASSERT_TRUE(e2e::waitForRow(session, 5, "Search for - Pa"));
        const std::optional<pid_t> pid = e2e::toolPid(session);
        ASSERT_TRUE(pid.has_value());
        ASSERT_EQ(kill(*pid, SIGINT), 0);
        ASSERT_TRUE(e2e::waitForRow(session, 5, "Search for - Pa*Break*"));
        ASSERT_TRUE(e2e::waitForRow(session, 6, pauseText));
        EXPECT_EQ(answerPause(session), 0);
        expectTerminalHandedBack(session, e2e::sttyAfter(session));
    }
    {
        SCOPED_TRACE("at a page stop");
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(waitForPrompt(session));
        e2e::sendKeys(session, {"Enter"});
        ASSERT_TRUE(waitForPageStop(session, 1));
        const std::optional<pid_t> pid = e2e::toolPid(session);
        ASSERT_TRUE(pid.has_value());
        ASSERT_EQ(kill(*pid, SIGINT), 0);
        // Had the interrupt counted as a key, this one would lead to page 3.
        e2e::sendKeys(session, {"x"});
        ASSERT_TRUE(waitForPageStop(session, 2));
        e2e::sendKeys(session, {"Escape"});
        EXPECT_EQ(e2e::waitForExit(session), 0);
        EXPECT_EQ(e2e::row(session, firstResultRow), resultRow(2, 1));
        expectTerminalHandedBack(session, e2e::sttyAfter(session));
    }
}

// ---- Signals ----

enum class Place { prompt, scrolledPrompt, pageStop };

const char* placeName(Place place) {
    switch (place) {
    case Place::prompt: return "at the prompt";
    case Place::scrolledPrompt: return "at the prompt after the window scrolled";
    case Place::pageStop: return "at a page stop";
    }
    return "";
}

// Brings a started session to the place; false when it could not.
bool goTo(Session& session, Place place) {
    if (!waitForPrompt(session)) return false;
    switch (place) {
    case Place::prompt:
        e2e::typeText(session, "Pa");
        return e2e::waitForRow(session, 5, "Search for - Pa");
    case Place::scrolledPrompt:
        if (!scrollTheWindow(session)) return false;
        e2e::typeText(session, "Pa");
        return e2e::waitForText(session, "Search for - Pa");
    case Place::pageStop:
        e2e::sendKeys(session, {"Enter"});
        return waitForPageStop(session, 1);
    }
    return false;
}

TEST_F(FrameTest, EndingAndCrashingSignalsHandTheTerminalBack) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(2));
    // SIGTERM, SIGHUP and SIGQUIT end the run with 128 + the signal; the
    // crash signals end it by the signal itself, which the shell shows as
    // 128 + the signal too.
    for (const int signalNumber : {SIGTERM, SIGHUP, SIGQUIT, SIGSEGV, SIGABRT, SIGBUS}) {
        for (const Place place : {Place::prompt, Place::scrolledPrompt, Place::pageStop}) {
            SCOPED_TRACE(std::string(strsignal(signalNumber)) + " " + placeName(place));
            Session session = e2e::startTool(dir, "ulimit -c 0; \"$TOLVAR\"");
            ASSERT_TRUE(goTo(session, place));
            const std::optional<pid_t> pid = e2e::toolPid(session);
            ASSERT_TRUE(pid.has_value());
            ASSERT_EQ(kill(*pid, signalNumber), 0);
            EXPECT_EQ(e2e::waitForExit(session), 128 + signalNumber);
            expectTerminalHandedBack(session, e2e::sttyAfter(session));
        }
    }
}

// The wrapper runs the tool as a job; when it stops, the wrapper saves the
// terminal's modes, scribbles over the screen and waits for the test to
// bring the tool back with fg (SIGCONT, the terminal given back to it).
constexpr char stopCommand[] =
    "set -m; \"$TOLVAR\"; echo $? > stopped.txt; stty -a > stty-stopped.txt; "
    "printf '\\033[H\\033[2Jscribbled while stopped'; read go < go.fifo; fg > /dev/null";

bool releaseFifo(const std::string& path) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
    while (std::chrono::steady_clock::now() < deadline) {
        const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            const bool written = write(fd, "go\n", 3) == 3;
            close(fd);
            return written;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST_F(FrameTest, StopHandsTheTerminalBackAndContinueDrawsTheSameScreen) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(2));
    for (const Place place : {Place::prompt, Place::pageStop}) {
        SCOPED_TRACE(placeName(place));
        std::remove(e2e::pathIn(dir, "stopped.txt").c_str());
        std::remove(e2e::pathIn(dir, "go.fifo").c_str());
        ASSERT_EQ(mkfifo(e2e::pathIn(dir, "go.fifo").c_str(), 0600), 0);
        Session session = e2e::startTool(dir, stopCommand);
        ASSERT_TRUE(goTo(session, place));
        const std::vector<std::string> before = e2e::screen(session);
        const e2e::CursorInfo cursorBefore = e2e::cursor(session);
        const std::optional<pid_t> pid = e2e::toolPid(session);
        ASSERT_TRUE(pid.has_value());

        ASSERT_EQ(kill(*pid, SIGTSTP), 0);
        ASSERT_TRUE(waitForState(*pid, 'T'));
        ASSERT_TRUE(e2e::waitForText(session, "scribbled while stopped"));
        EXPECT_EQ(e2e::readFile(e2e::pathIn(dir, "stopped.txt")), std::to_string(128 + SIGTSTP) + "\n");
        expectTerminalHandedBack(session, e2e::readFile(e2e::pathIn(dir, "stty-stopped.txt")));

        ASSERT_TRUE(releaseFifo(e2e::pathIn(dir, "go.fifo")));
        EXPECT_TRUE(e2e::waitUntil(
            session, [&](const std::vector<std::string>& rows) { return rows == before; }, e2e::defaultTimeout,
            "the screen from before the stop"))
            << e2e::screenDifferences(e2e::screen(session), before);
        if (place == Place::prompt) {
            // Back in raw mode: Enter arrives as 13 and accepts the line.
            EXPECT_TRUE(e2e::waitUntil(session, [&](const std::vector<std::string>&) {
                const e2e::CursorInfo now = e2e::cursor(session);
                return now.visible && now.row == cursorBefore.row && now.column == cursorBefore.column;
            }, e2e::defaultTimeout, "the editor's cursor where it was"));
            e2e::sendKeys(session, {"Enter"});
            ASSERT_TRUE(waitForPageStop(session, 1));
        } else {
            e2e::sendKeys(session, {"x"});
            ASSERT_TRUE(waitForPageStop(session, 2));
        }
        e2e::sendKeys(session, {"Escape"});
        EXPECT_EQ(e2e::waitForExit(session), 0);
        expectTerminalHandedBack(session, e2e::sttyAfter(session));
    }
}

TEST_F(FrameTest, ResizeDrawsTheSameScreenAgain) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(2));
    for (const Place place : {Place::prompt, Place::pageStop}) {
        SCOPED_TRACE(placeName(place));
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(goTo(session, place));
        const std::vector<std::string> before = e2e::screen(session);
        scribbleOnPane(session, "\x1b[H\x1b[2Jscribbled before the resize");
        ASSERT_TRUE(e2e::waitForText(session, "scribbled before the resize"));
        e2e::resizeSession(session, 100, 30);
        e2e::resizeSession(session, 80, 25);
        EXPECT_TRUE(e2e::waitUntil(
            session, [&](const std::vector<std::string>& rows) { return rows == before; }, e2e::defaultTimeout,
            "the screen from before the resize"))
            << e2e::screenDifferences(e2e::screen(session), before);
        if (place == Place::prompt) {
            e2e::sendKeys(session, {"Enter"});
            ASSERT_TRUE(waitForPageStop(session, 1));
        }
        e2e::sendKeys(session, {"Escape"});
        EXPECT_EQ(e2e::waitForExit(session), 0);
        expectTerminalHandedBack(session, e2e::sttyAfter(session));
    }
}

// ---- The terminal gone ----

TEST_F(FrameTest, TheRunEndsPromptlyWithoutSpinningWhenItsTerminalIsGone) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(2));
    struct Case {
        const char* name;
        const char* command;
    };
    // With the pane as its controlling terminal the tool gets SIGHUP; in a
    // session of its own it only sees its reads fail.
    const Case cases[] = {
        {"hung up", ""},
        {"reads fail", "setsid \"$TOLVAR\""},
    };
    for (const Case& c : cases) {
        for (const Place place : {Place::prompt, Place::pageStop}) {
            SCOPED_TRACE(std::string(c.name) + " " + placeName(place));
            Session session = e2e::startTool(dir, c.command);
            ASSERT_TRUE(goTo(session, place));
            const std::optional<pid_t> pid = e2e::toolPid(session);
            ASSERT_TRUE(pid.has_value());
            const long ticksBefore = processTimes(*pid).ticks;
            e2e::closePane(session);
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            ProcessTimes times = processTimes(*pid);
            while (!times.ended && std::chrono::steady_clock::now() < deadline) {
                std::this_thread::sleep_for(20ms);
                times = processTimes(*pid);
                // A tool that loops on the dead terminal burns its time here.
                EXPECT_LT(times.ticks - ticksBefore, 50) << "the tool spins on the dead terminal";
                if (times.ticks - ticksBefore >= 50) break;
            }
            EXPECT_TRUE(times.ended) << "the tool still runs, state " << times.state;
            if (!times.ended) kill(*pid, SIGKILL);  // nothing else would ever end it
            e2e::stopSession(session);
        }
    }
}

}  // namespace
