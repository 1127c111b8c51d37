// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard end to end: the search text typed and edited in a real
// terminal, the refused line, the bell keys, the keys at a page stop, the
// label row, typed UTF-8, the editor's cursor; and redirected input read
// byte by byte.
#include <gtest/gtest.h>

#include <functional>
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

constexpr auto& pagePrompt = fixed::pagePrompt;
constexpr int promptRow = 5;
constexpr int lineStartColumn = 14;  // behind "Search for - "
constexpr int pagePromptRow = 23;
constexpr int firstResultRow = 7;

std::string promptWith(const std::string& text) { return text.empty() ? "Search for -" : fixed::searchPrompt + text; }

bool waitForPrompt(Session& session) { return e2e::waitForRow(session, promptRow, "Search for -"); }

// The row reads text and the cursor stands in column: the editor has
// handled every key sent so far.
bool waitForLine(Session& session, int row, const std::string& text, int column) {
    return e2e::waitUntil(
        session,
        [&](const std::vector<std::string>& rows) {
            if (rows[static_cast<std::size_t>(row - 1)] != text) return false;
            const e2e::CursorInfo at = e2e::cursor(session);
            return at.row == row && at.column == column;
        },
        e2e::defaultTimeout, "row " + std::to_string(row) + " to read \"" + text + "\" with the cursor in column " +
                                 std::to_string(column));
}

// Polls the tool's output stream until the last cursor shape passes the test.
int waitForShape(Session& session, const std::function<bool(int)>& wanted, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
    for (;;) {
        const int shape = e2e::lastCursorShape(e2e::terminalOutput(session));
        if (wanted(shape)) return shape;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "timed out waiting for " << what << "; the last shape sent is " << shape;
            return shape;
        }
        std::this_thread::sleep_for(20ms);
    }
}

std::vector<e2e::Record> pagedRecords(int pages) {
    std::vector<e2e::Record> records;
    for (int page = 1; page <= pages; ++page) {
        for (int line = 1; line <= 16; ++line) {
            records.push_back({"Page " + std::to_string(page) + " Line " + std::to_string(10 + line),
                               "555-" + std::to_string(1000 + page * 100 + line)});
        }
    }
    return records;
}

std::string resultRow(int page, int line) {
    std::string name = "Page " + std::to_string(page) + " Line " + std::to_string(10 + line);
    name.resize(30, ' ');
    return name + "  555-" + std::to_string(1000 + page * 100 + line);
}

bool waitForPageStop(Session& session, int page) {
    return e2e::waitForRow(session, firstResultRow, resultRow(page, 1)) &&
           e2e::waitForRow(session, pagePromptRow, pagePrompt);
}

struct KeyboardTest : e2e::ScreenTest {};

// ---- Editing ----

// One step of a typing session: keys (tmux names) or literal text, then the
// line and the cursor column that must show once the editor handled it.
struct Step {
    std::vector<std::string> keys;
    std::string text;
    std::string line;
    int column;
};

struct EditCase {
    const char* name;
    std::vector<Step> steps;
    std::string searchText;  // what the search line shows after Enter
};

TEST_F(KeyboardTest, TypedAndEditedLinesBecomeTheSearchText) {
    const std::vector<EditCase> cases = {
        {"left, then Ins inserts",
         {{{}, "hello", "hello", 19},
          {{"Left"}, "", "hello", 18},
          {{"Left"}, "", "hello", 17},
          {{"IC"}, "XY", "helXYlo", 19}},
         "helXYlo"},
        {"typing overwrites; Home, End, Backspace and Del",
         {{{}, "hello", "hello", 19},
          {{"Home"}, "", "hello", 14},
          {{}, "J", "Jello", 15},
          {{"End"}, "", "Jello", 19},
          {{"BSpace"}, "", "Jell", 18},
          {{"Home"}, "", "Jell", 14},
          {{"DC"}, "", "ell", 14}},
         "ell"},
        {"Backspace at the start removes the first byte",
         {{{}, "abc", "abc", 17}, {{"Home"}, "", "abc", 14}, {{"BSpace"}, "", "bc", 14}},
         "bc"},
        {"Esc erases the line and editing goes on",
         {{{}, "north east", "north east", 24}, {{"Escape"}, "", "", 14}, {{}, "south", "south", 19}},
         "south"},
        {"Ctrl+Left and Ctrl+Right move by words",
         {{{}, "one two three", "one two three", 27},
          {{"C-Left"}, "", "one two three", 22},
          {{"C-Left"}, "", "one two three", 18},
          {{"C-Right"}, "", "one two three", 22},
          {{}, "X", "one two Xhree", 23}},
         "one two Xhree"},
        {"Tab enters blanks to the next stop",
         {{{}, "ab", "ab", 16},
          {{"Tab"}, "", "ab", 22},
          {{}, "c", "ab      c", 23},
          {{"Home"}, "", "ab      c", 14},
          {{"Tab"}, "", "        c", 22}},
         "c"},
        {"Right at the end types a blank; Ins stays on over Backspace",
         {{{}, "ab", "ab", 16},
          {{"Right"}, "", "ab", 17},
          {{}, "c", "ab c", 18},
          {{"Left"}, "", "ab c", 17},
          {{"IC"}, "", "ab c", 17},
          {{"BSpace"}, "", "abc", 16},
          {{}, "X", "abXc", 17}},
         "abXc"},
    };
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(waitForPrompt(session));
        for (const Step& step : c.steps) {
            if (!step.keys.empty()) e2e::sendKeys(session, step.keys);
            e2e::typeText(session, step.text);
            ASSERT_TRUE(waitForLine(session, promptRow, promptWith(step.line), step.column));
        }
        e2e::sendKeys(session, {"Enter"});
        // An empty directory: the run ends after the search line.
        EXPECT_EQ(e2e::waitForExit(session), 0);
        EXPECT_EQ(e2e::row(session, promptRow), fixed::searchLabel + c.searchText);
    }
}

TEST_F(KeyboardTest, KeysTypedBeforeTheToolStartsAreTheFirstKeysOfTheLine) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    ASSERT_EQ(mkfifo(e2e::pathIn(dir, "go.fifo").c_str(), 0600), 0);
    // The tool starts only when the test says so; the keys wait in the
    // terminal meanwhile, and its answers to the start-up queries come
    // behind them.
    Session session = e2e::startTool(dir, "read go < go.fifo; \"$TOLVAR\"");
    e2e::typeText(session, "abc");
    const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        fd = open(e2e::pathIn(dir, "go.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(fd, 0) << "the wrapper never waited for the start";
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("abc"), 17));
    e2e::typeText(session, "d");
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("abcd"), 18));
    e2e::sendKeys(session, {"Enter"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::row(session, promptRow), "Search String: abcd");
}

// Enter typed while the shell still had the terminal went through its
// settings, which turn it into a line feed: it still accepts the line.
TEST_F(KeyboardTest, EnterTypedBeforeTheToolStartsAcceptsTheLine) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, {{"Smith, Ann", "555-0101"}, {"Jones, Bo", "555-0102"}});
    ASSERT_EQ(mkfifo(e2e::pathIn(dir, "go.fifo").c_str(), 0600), 0);
    Session session = e2e::startTool(dir, "read go < go.fifo; \"$TOLVAR\"");
    e2e::typeText(session, "smith");
    e2e::sendKeys(session, {"Enter"});
    // The terminal's echo shows that the keys wait in it.
    ASSERT_TRUE(e2e::waitForText(session, "smith"));
    const auto deadline = std::chrono::steady_clock::now() + e2e::defaultTimeout;
    int fd = -1;
    while (fd < 0 && std::chrono::steady_clock::now() < deadline) {
        fd = open(e2e::pathIn(dir, "go.fifo").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) std::this_thread::sleep_for(20ms);
    }
    ASSERT_GE(fd, 0) << "the wrapper never waited for the start";
    ASSERT_EQ(write(fd, "go\n", 3), 3);
    close(fd);
    // No second Enter: the search runs and the run ends by itself.
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::row(session, promptRow), "Search String: smith");
    EXPECT_EQ(e2e::row(session, promptRow + 2).substr(0, 10), "Smith, Ann");
}

TEST_F(KeyboardTest, ALineEndingInTheLastColumnPutsTheCursorOnTheNextRow) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    // 67 bytes from column 14 end in column 80; a comma gets the line refused,
    // so the rows of the redo show where the line end went.
    const std::string line = "a," + std::string(65, 'b');
    e2e::typeText(session, line);
    ASSERT_TRUE(waitForLine(session, 6, "", 1));
    EXPECT_EQ(e2e::row(session, promptRow), promptWith(line));
    // Backspace from column 1 goes back over the row's end.
    e2e::sendKeys(session, {"BSpace"});
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith(line.substr(0, 66)), 80));
    e2e::typeText(session, "b");
    ASSERT_TRUE(waitForLine(session, 6, "", 1));
    e2e::sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForLine(session, 9, "Search for -", lineStartColumn));
    EXPECT_EQ(e2e::row(session, 7), "");
    EXPECT_EQ(e2e::row(session, 8), fixed::redoFromStart);
}

TEST_F(KeyboardTest, ALineWithACommaIsAskedForAgainBelowTheRedoText) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::typeText(session, "north, east");
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("north, east"), 25));
    e2e::sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForLine(session, 8, "Search for -", lineStartColumn));
    EXPECT_EQ(e2e::row(session, 5), "Search for - north, east");
    EXPECT_EQ(e2e::row(session, 6), "");
    EXPECT_EQ(e2e::row(session, 7), fixed::redoFromStart);
    // Inside quotes the comma is part of the item.
    e2e::typeText(session, "\"north, east\"");
    ASSERT_TRUE(waitForLine(session, 8, "Search for - \"north, east\"", 27));
    e2e::sendKeys(session, {"Enter"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::row(session, promptRow), "Search String: north, east");
}

TEST_F(KeyboardTest, FunctionKeysAreSilentAndUpAndAltXRingTheBell) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    struct Case {
        const char* name;
        std::vector<std::string> keys;
        int bells;
    };
    const Case cases[] = {
        {"F1", {"F1"}, 0},
        {"F10", {"F10"}, 0},
        {"Up", {"Up"}, 1},
        {"Alt+X", {"M-x"}, 1},
        {"PgDn", {"NPage"}, 1},
        {"the euro sign, which code page 437 lacks", {"\xe2\x82\xac"}, 1},
        // Extended keys of the enhanced keyboard that the editor has no use for.
        {"Alt+Enter", {"M-Enter"}, 0},
        {"Alt+Backspace", {"M-BSpace"}, 0},
        {"Alt+Tab", {"M-Tab"}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session session = e2e::startTool(dir);
        ASSERT_TRUE(waitForPrompt(session));
        e2e::typeText(session, "ab");
        ASSERT_TRUE(waitForLine(session, promptRow, promptWith("ab"), 16));
        e2e::sendKeys(session, c.keys);
        if (c.bells > 0) {
            ASSERT_TRUE(e2e::waitForBells(session, c.bells));
        }
        // The key changed nothing: the next character goes behind the line.
        e2e::typeText(session, "c");
        ASSERT_TRUE(waitForLine(session, promptRow, promptWith("abc"), 17));
        e2e::sendKeys(session, {"Enter"});
        EXPECT_EQ(e2e::waitForExit(session), 0);
        EXPECT_EQ(e2e::row(session, promptRow), "Search String: abc");
        EXPECT_EQ(e2e::finalBellCount(session), c.bells);
    }
}

// Ctrl+H and Backspace erase alike; the house glyph (byte 127) is typed as
// its own character.
TEST_F(KeyboardTest, CtrlHErasesAndTheHouseGlyphIsTypedAsItsCharacter) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::typeText(session, "abcd");
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("abcd"), 18));
    e2e::sendKeys(session, {"C-h", "BSpace"});
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("ab"), 16));
    e2e::typeText(session, "\xe2\x8c\x82");
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("ab\xe2\x8c\x82"), 17));
    e2e::sendKeys(session, {"Enter"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::row(session, promptRow), "Search String: ab\xe2\x8c\x82");
}

// ---- Page stops ----

TEST_F(KeyboardTest, FunctionKeysAndArrowsAtAPageStopGoOnToTheNextPage) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(4));
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForPageStop(session, 1));
    // The editor's cursor is gone at a page stop.
    EXPECT_FALSE(e2e::cursor(session).visible);
    e2e::sendKeys(session, {"F5"});
    ASSERT_TRUE(waitForPageStop(session, 2));
    EXPECT_FALSE(e2e::cursor(session).visible);
    e2e::sendKeys(session, {"Down"});
    ASSERT_TRUE(waitForPageStop(session, 3));
    // A key with no PC key goes on too: a character the code page lacks.
    e2e::typeText(session, "\xe2\x82\xac");
    ASSERT_TRUE(waitForPageStop(session, 4));
    e2e::sendKeys(session, {"C-Right"});
    // No record is left: the run ends with the banner and search line drawn again.
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::row(session, promptRow), "Search String:");
    EXPECT_EQ(e2e::finalBellCount(session), 0);
}

// Alt+Enter, Alt+Backspace and Alt+Tab are extended keys without a page
// stop text: the stop takes them and goes on waiting; Escape then ends the
// run on the first page.
TEST_F(KeyboardTest, AltEnterBackspaceAndTabAtAPageStopWaitOn) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(3));
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForPageStop(session, 1));
    for (const char* key : {"M-Enter", "M-BSpace", "M-Tab"}) e2e::sendKeys(session, {key});
    e2e::sendKeys(session, {"Escape"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_EQ(e2e::row(session, firstResultRow), resultRow(1, 1));
    EXPECT_EQ(e2e::row(session, firstResultRow + 15), resultRow(1, 16));
    EXPECT_EQ(e2e::row(session, pagePromptRow), pagePrompt);
    EXPECT_EQ(e2e::finalBellCount(session), 0);
}

// ---- The label row ----

TEST_F(KeyboardTest, LabelRowStaysOnTheBottomRowWhileTheWindowScrolls) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::sendKeys(session, {"C-t"});
    ASSERT_TRUE(e2e::waitForRow(session, 25, e2e::labelRowText()));
    // Ctrl+T left the cursor and the line as they were.
    ASSERT_TRUE(waitForLine(session, promptRow, "Search for -", lineStartColumn));
    // Each refused line takes three rows; the eighth scrolls the window.
    for (int i = 1; i <= 8; ++i) {
        const std::string line = "line " + std::to_string(i) + ",x";
        e2e::typeText(session, line);
        ASSERT_TRUE(e2e::waitForText(session, promptWith(line)));
        e2e::sendKeys(session, {"Enter"});
        const int expectedPromptRow = promptRow + 3 * i > 24 ? 24 : promptRow + 3 * i;
        ASSERT_TRUE(waitForLine(session, expectedPromptRow, "Search for -", lineStartColumn));
        EXPECT_EQ(e2e::row(session, 25), e2e::labelRowText()) << "after line " << i;
    }
    const std::vector<std::string> rows = e2e::screen(session);
    EXPECT_NE(rows[0], fixed::title) << e2e::formatScreen(rows);
    EXPECT_EQ(rows[21], "") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[22], fixed::redoFromStart) << e2e::formatScreen(rows);
    EXPECT_EQ(rows[23], "Search for -") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[20], "Search for - line 8,x") << e2e::formatScreen(rows);
    // Ctrl+T again blanks the bottom row.
    e2e::sendKeys(session, {"C-t"});
    ASSERT_TRUE(e2e::waitForRow(session, 25, ""));
    e2e::typeText(session, "x");
    ASSERT_TRUE(waitForLine(session, 24, "Search for - x", lineStartColumn + 1));
    e2e::sendKeys(session, {"Enter"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
}

// ---- Typed UTF-8 ----

TEST_F(KeyboardTest, TypedUmlautFindsTheNameHoldingItsCodePageByte) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, {
                               {"Gr\x81nberg, Jana", "09-555 7568"},
                               {"Gruenberg, Paul", "09-555 1111"},
                               {"M\x81ller, Anna", "030 555 2669"},
                               {"GR\x81N, Tom", "040 555 0001"},
                           });
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::typeText(session, "rün");
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("rün"), 17));
    e2e::sendKeys(session, {"Enter"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
    const std::vector<std::string> rows = e2e::screen(session);
    EXPECT_EQ(rows[promptRow - 1], "Search String: rün") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[firstResultRow - 1], "Grünberg, Jana                  09-555 7568") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[firstResultRow], "GRüN, Tom                       040 555 0001") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[firstResultRow + 1], "") << e2e::formatScreen(rows);
}

// ---- The editor's cursor ----

TEST_F(KeyboardTest, CursorShowsWhileTheEditorWaitsAndItsShapeTellsTheMode) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(2));
    Session session = e2e::startTool(dir);
    ASSERT_TRUE(waitForPrompt(session));
    e2e::typeText(session, "Pa");
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("Pa"), 16));
    EXPECT_TRUE(e2e::cursor(session).visible);
    // tmux 3.3 shows no cursor shape among its formats; the shape sequences
    // the tool sent tell it instead.
    const int overwrite = waitForShape(session, [](int shape) { return shape > 0; }, "an overwrite shape");
    e2e::sendKeys(session, {"IC"});
    const int insert = waitForShape(session, [&](int shape) { return shape > 0 && shape != overwrite; },
                                    "an insert shape unlike the overwrite shape");
    EXPECT_NE(insert, overwrite);
    EXPECT_TRUE(e2e::cursor(session).visible);
    // Left switches insert mode off: the overwrite shape comes back.
    e2e::sendKeys(session, {"Left"});
    EXPECT_EQ(waitForShape(session, [&](int shape) { return shape == overwrite; }, "the overwrite shape again"),
              overwrite);
    e2e::sendKeys(session, {"End"});
    ASSERT_TRUE(waitForLine(session, promptRow, promptWith("Pa"), 16));
    e2e::sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForPageStop(session, 1));
    EXPECT_FALSE(e2e::cursor(session).visible);
    e2e::sendKeys(session, {"Escape"});
    EXPECT_EQ(e2e::waitForExit(session), 0);
    EXPECT_TRUE(e2e::cursor(session).visible);
    EXPECT_EQ(e2e::lastCursorShape(e2e::terminalOutput(session)), 0);
}

// ---- Redirected input ----

TEST(KeyboardRedirected, InputBytesEditTheLineAsTheirKeysWould) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeFile(dir, e2e::directoryFileName, "");
    struct Case {
        const char* name;
        std::string input;
        std::string line;  // the accepted line, written out behind the prompt
    };
    const Case cases[] = {
        {"8 is Backspace", "abc\bd\r", "abd"},
        {"27 erases the line", "abc\x1bxy\r", "xy"},
        {"10 does nothing", "ab\ncd\r", "abcd"},
        {"0 is entered as 254", std::string("a\0b\r", 4), "a\xFE" "b"},
        {"224, 240 and 253 are characters", "\xE0\xF0\xFD\r", "\xE0\xF0\xFD"},
    };
    const std::string searchLineBlanks(79, ' ');
    for (const e2e::InputKind kind : {e2e::InputKind::pipe, e2e::InputKind::file}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (kind == e2e::InputKind::pipe ? " from a pipe" : " from a file"));
            const e2e::RunResult result = e2e::runRedirected(dir, c.input, kind);
            EXPECT_EQ(result.status, 0);
            const std::string tail = "\r\nSearch for - " + c.line + "\r\n" + searchLineBlanks + "\r\n" +
                                     fixed::searchLabel + c.line + "\r\n\r\n";
            ASSERT_GE(result.out.size(), tail.size());
            EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
        }
    }
}

TEST(KeyboardRedirected, Byte3BreaksWithoutAPause) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(1));
    const e2e::RunResult result = e2e::runRedirected(dir, "ab\x03" "more\r");
    EXPECT_EQ(result.status, 0);
    const std::string tail = "\r\nSearch for - *Break*";
    ASSERT_GE(result.out.size(), tail.size());
    EXPECT_EQ(result.out.substr(result.out.size() - tail.size()), tail);
    EXPECT_EQ(result.out.find(fixed::pauseText), std::string::npos);
}

TEST_F(KeyboardTest, RedirectedInputIsEchoedOnTheScreen) {
    const e2e::Directory dir = e2e::makeTempDir();
    e2e::writeRecords(dir, pagedRecords(2));
    // Backspace and erase bytes edit the line on the screen too; at the page
    // stop the poll reads the next byte, and the end of the input ends the run.
    Session session = e2e::startTool(dir, "printf 'xyz\\033Pa\\bage 2\\r' | \"$TOLVAR\"");
    EXPECT_EQ(e2e::waitForExit(session), 0);
    const std::vector<std::string> rows = e2e::screen(session);
    EXPECT_EQ(rows[promptRow - 1], "Search String: Page 2") << e2e::formatScreen(rows);
    EXPECT_EQ(rows[firstResultRow - 1], resultRow(2, 1)) << e2e::formatScreen(rows);
    EXPECT_EQ(rows[pagePromptRow - 1], pagePrompt) << e2e::formatScreen(rows);
}

}  // namespace
