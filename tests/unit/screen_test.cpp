// SPDX-License-Identifier: GPL-2.0-or-later
// The console model: cells and cursor after writes, control bytes, line
// ends and scrolling, the row checks, and the redirected output bytes.
#include "console/screen.h"
#include "platform/terminal.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixed_texts.h"
#include "forked_child.h"
#include "model_rows.h"

namespace {

using namespace std::string_literals;
using console::consoleState;
using testing_child::endedWithZero;
using testing_child::reportBytes;
using testing_child::runInChild;

// The dot and its attribute differ from what the console writes, a blank and
// fixed::normalAttribute, so a cell that was cleared or overwritten can't pass for an untouched
// one.
constexpr char filler = '.';
constexpr std::uint8_t fillerAttribute = 0x1F;

// A model whose every cell holds a dot with another attribute than 7, so
// that written blanks and attributes show.
void setUpModel(int width, int height, int row, int column, bool toDisplay = true) {
    // With toDisplay false the same model stands behind redirected output, where the tests expect
    // bytes and a column count instead of drawn cells.
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = toDisplay});
    console::initConsoleModel(width, height, row, column);
    // The dots go straight into the cells, after initConsoleModel, so the cursor stays where that
    // call put it. A start on the bottom row is taken as the row above, so setUpModel(80, 25, 25,
    // 3) begins at (24,3).
    for (int r = 1; r <= height; ++r) {
        for (int c = 1; c <= width; ++c) consoleState.screen.cells[r - 1][c - 1] = {filler, fillerAttribute};
    }
}

using model_rows::cursor;
using model_rows::Cursor;
using model_rows::letters;
using model_rows::rowText;
using model_rows::screenRows;

// Puts a text on a row directly, leaving the cursor alone.
void placeText(int row, int column, const std::string& text) {
    // Rows and columns count from 1 and the cells from 0. Nothing is clipped here: the text has to
    // fit between the column and the end of its row. The attributes stay as they were.
    for (std::size_t i = 0; i < text.size(); ++i) {
        consoleState.screen.cells[row - 1][column - 1 + i].character = static_cast<std::uint8_t>(text[i]);
    }
}

// The screen of dots with texts put on it.
struct Patch {
    // Both count from 1, as the cursor does.
    int row;
    int column;
    std::string text;
};

// Patches go on in order, so a later one wins where two overlap. Each replaces as many dots as it
// has bytes, which keeps the row at its width; a patch that ran past the margin would lengthen the
// row and fail the comparison. With width 40, 25 bytes at column 16 replace indexes 15 to 39.
std::vector<std::string> dotsWith(const std::vector<Patch>& patches, int width = 80, int height = 25) {
    std::vector<std::string> rows(static_cast<std::size_t>(height), std::string(static_cast<std::size_t>(width), filler));
    for (const Patch& p : patches) rows[p.row - 1].replace(p.column - 1, p.text.size(), p.text);
    return rows;
}

// One operation of a case: a printText, a printLine or a setCursorRow.
struct Op {
    // The kind decides which field counts: bytes for text and line, toRow for row.
    enum Kind { text, line, row } kind;
    std::string bytes;
    int toRow = 0;
};

// The parameter is a std::string, so a text with a zero byte inside needs the s suffix on its
// literal; a plain literal would be cut at the zero.
Op T(const std::string& bytes) { return {Op::text, bytes}; }
Op L(const std::string& bytes) { return {Op::line, bytes}; }
Op R(int row) { return {Op::row, "", row}; }

// The operations share one model and nothing is reset between them, so a pending wrap or a moved
// row left by one is what the next starts from.
void apply(const std::vector<Op>& ops) {
    for (const Op& op : ops) {
        switch (op.kind) {
        case Op::text: console::printText(op.bytes); break;
        case Op::line: console::printLine(op.bytes); break;
        case Op::row: console::setCursorRow(op.toRow); break;
        }
    }
}

// A case lists in shown only what differs from the screen of dots; every other cell must still be
// a dot at the end. The end column may be one past the width, 81 on 80 columns, which is the
// pending wrap: the row is full but the cursor hasn't moved down yet.
struct WriteCase {
    const char* what;
    Cursor start;
    std::vector<Op> ops;
    std::vector<Patch> shown;
    Cursor end;
};

// The cases pin down the fit rule: a text that would run past the margin starts on the next row,
// unless it begins in column 1. From column 16, 65 bytes end in column 80 and stay; 66 would end
// in 81 and move.
TEST(ScreenOutput, WritesOnTheStandardScreen) {
    const std::string a80 = letters(80);
    const std::string t100 = letters(100, 'a');
    // In the control byte case, 75 columns are used and the text has 7 bytes, so it moves although
    // only two of them show. In the case of bytes 28 to 31, "a" lands in column 9, the move right
    // skips 10, "b" takes 11, two moves left return to 10 for "c", then "d" goes one row up in 11
    // and "e" two rows down in 12. Literals are split after some escapes because a following b or
    // c would be read as another hex digit.
    const WriteCase cases[] = {
        {"a line of exactly 80 bytes takes one row", {3, 1}, {L(a80)}, {{3, 1, a80}}, {4, 1}},
        {"80 bytes leave the cursor in the pending-wrap column", {3, 1}, {T(a80)}, {{3, 1, a80}}, {3, 81}},
        {"the next byte goes to the next row", {3, 1}, {T(a80), T("Z")}, {{3, 1, a80}, {4, 1, "Z"}}, {4, 2}},
        {"an empty text from the pending-wrap column does nothing", {3, 1}, {T(a80), T("")}, {{3, 1, a80}}, {3, 81}},
        {"a line end from the pending-wrap column advances one row", {3, 1}, {T(a80), L("")}, {{3, 1, a80}}, {4, 1}},
        {"65 bytes from column 16 end in column 80", {3, 1}, {T(std::string(15, 'p')), T(std::string(65, 'q'))},
         {{3, 1, std::string(15, 'p') + std::string(65, 'q')}}, {3, 81}},
        {"66 bytes from column 16 start on the next row", {3, 1}, {T(std::string(15, 'p')), T(std::string(66, 'q'))},
         {{3, 1, std::string(15, 'p')}, {4, 1, std::string(66, 'q')}}, {4, 67}},
        {"100 bytes from column 10 start on the next row and wrap", {3, 1}, {T(std::string(9, 'p')), T(t100)},
         {{3, 1, std::string(9, 'p')}, {4, 1, t100.substr(0, 80)}, {5, 1, t100.substr(80)}}, {5, 21}},
        {"100 bytes from column 1 wrap without a new row first", {3, 1}, {T(t100)},
         {{3, 1, t100.substr(0, 80)}, {4, 1, t100.substr(80)}}, {4, 21}},
        {"the fit rule counts control bytes too", {3, 1}, {T(std::string(75, 'p')), T("a\x07\x07\x07\x07\x07" "b")},
         {{3, 1, std::string(75, 'p')}, {4, 1, "ab"}}, {4, 3}},
        {"an empty line is one line end", {3, 5}, {L("")}, {}, {4, 1}},
        {"a shorter line over a longer one keeps the rest", {3, 1}, {L(std::string(20, 'L')), R(3), L(std::string(12, 's'))},
         {{3, 1, std::string(12, 's') + std::string(8, 'L')}}, {4, 1}},
        {"setCursorRow keeps the column", {5, 1}, {T("abc"), R(7)}, {{5, 1, "abc"}}, {7, 4}},
        {"setCursorRow keeps the pending-wrap column", {3, 1}, {T(a80), R(7), T("z")}, {{3, 1, a80}, {8, 1, "z"}},
         {8, 2}},
        {"setCursorRow onto the bottom row", {3, 10}, {R(25), T("bottom")}, {{25, 10, "bottom"}}, {25, 16}},
        {"a tab from column 1 writes 8 blanks", {3, 1}, {T("\t")}, {{3, 1, "        "}}, {3, 9}},
        {"a tab from column 5 goes to column 9", {3, 5}, {T("\t")}, {{3, 5, "    "}}, {3, 9}},
        {"a tab on a tab stop writes 8 blanks", {3, 9}, {T("\t")}, {{3, 9, "        "}}, {3, 17}},
        {"a tab in the last eight columns fills the row", {3, 73}, {T("x\t")}, {{3, 73, "x       "}}, {3, 81}},
        {"a tab from column 73", {3, 73}, {T("\t")}, {{3, 73, "        "}}, {3, 81}},
        {"a tab from column 80", {3, 80}, {T("\t")}, {{3, 80, " "}}, {3, 81}},
        {"a tab from the pending-wrap column", {3, 1}, {T(a80), T("\t")}, {{3, 1, a80}, {4, 1, "        "}}, {4, 9}},
        {"byte 7 writes nothing", {3, 1}, {T("a\x07" "b")}, {{3, 1, "ab"}}, {3, 3}},
        {"byte 11 homes the cursor", {7, 9}, {T("ab\x0b" "c")}, {{7, 9, "ab"}, {1, 1, "c"}}, {1, 2}},
        {"bytes 28 to 31 move and write nothing", {7, 9}, {T("a\x1c" "b\x1d\x1d" "c\x1e" "d\x1f\x1f" "e")},
         {{7, 9, "acb"}, {6, 11, "d"}, {8, 12, "e"}}, {8, 13}},
        {"bytes 10 and 13 each end the line", {3, 5}, {T("a\nb\rc")}, {{3, 5, "a"}, {4, 1, "b"}, {5, 1, "c"}}, {5, 2}},
        {"blanks of 79 leave column 80 as it was", {3, 1}, {L(console::blanks(79))}, {{3, 1, std::string(79, ' ')}},
         {4, 1}},
    };
    // Each case gets a fresh model, and the whole screen is compared, so a stray write far from
    // the text fails too.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        setUpModel(80, 25, c.start.row, c.start.column);
        apply(c.ops);
        EXPECT_EQ(screenRows(), dotsWith(c.shown));
        EXPECT_EQ(cursor(), c.end);
    }
}

// From column 1, "ab" takes columns 1 and 2, the tab blanks 3 to 8 and "c" takes 9. So nine cells
// carry the new attribute, the tab's blanks among them, and the tenth keeps the filler's.
TEST(ScreenOutput, WrittenCellsTakeTheTextAttribute) {
    setUpModel(80, 25, 3, 1);
    console::printText("ab\tc");
    const platform::Cell* cells = consoleState.screen.cells[2];
    for (int c = 0; c < 9; ++c) EXPECT_EQ(cells[c].attribute, fixed::normalAttribute) << "column " << c + 1;
    EXPECT_EQ(cells[9].attribute, fillerAttribute);
}

// These are the bytes outside 7, 9 to 13 and 28 to 31, sampled above 32. Bytes such as 0, 8 and 27
// are drawn on the screen like letters, though other devices act on them.
TEST(ScreenOutput, GlyphBytesTakeOneColumnEach) {
    std::vector<int> glyphs = {0, 1, 2, 3, 4, 5, 6, 8, 127, 32, 255, 128};
    for (int b = 14; b <= 27; ++b) glyphs.push_back(b);
    for (const int b : glyphs) {
        SCOPED_TRACE("byte " + std::to_string(b));
        setUpModel(80, 25, 3, 5);
        // Building the string from a count and a byte keeps byte 0 as a text of length one.
        console::printText(std::string(1, static_cast<char>(b)));
        EXPECT_EQ(consoleState.screen.cells[2][4].character, b);
        EXPECT_EQ(cursor(), (Cursor{3, 6}));
        // Columns 6 to 80 must still be dots, so the byte took one cell and no more.
        EXPECT_EQ(screenRows()[2].substr(5), std::string(75, filler));
    }
}

// The advanceRow test uses this type too and puts 0 in byte, which it doesn't read.
struct MoveCase {
    Cursor start;
    std::uint8_t byte;
    Cursor end;
};

// The cursor keys of the console never scroll and never go onto or off
// the bottom row.
TEST(ScreenOutput, CursorBytesAtTheEdgesOfTheWindow) {
    // On 25 rows the window ends at row 24. A move right from column 80 or from the pending wrap
    // goes to column 1 below, but is refused at (24,80). A move left from column 81 only drops the
    // pending wrap, to column 80. A move down from (23,81) keeps column 81. On row 25, moves left
    // and right stay within the row, and up and down do nothing.
    const MoveCase cases[] = {
        {{5, 80}, 28, {6, 1}},  {{5, 81}, 28, {6, 1}},   {{24, 80}, 28, {24, 80}}, {{25, 79}, 28, {25, 80}},
        {{25, 80}, 28, {25, 80}}, {{5, 10}, 28, {5, 11}},
        {{5, 1}, 29, {4, 80}},  {{1, 1}, 29, {1, 1}},    {{25, 1}, 29, {25, 1}},   {{25, 5}, 29, {25, 4}},
        {{5, 81}, 29, {5, 80}},  {{24, 1}, 29, {23, 80}},
        {{5, 7}, 30, {4, 7}},   {{1, 7}, 30, {1, 7}},    {{25, 7}, 30, {25, 7}},   {{24, 7}, 30, {23, 7}},
        {{5, 7}, 31, {6, 7}},   {{24, 7}, 31, {24, 7}},  {{25, 7}, 31, {25, 7}},   {{23, 81}, 31, {24, 81}},
    };
    for (const MoveCase& c : cases) {
        SCOPED_TRACE("byte " + std::to_string(c.byte) + " from (" + std::to_string(c.start.row) + "," +
                     std::to_string(c.start.column) + ")");
        setUpModel(80, 25, 1, 1);
        // The position is set in the model directly because initConsoleModel would turn a start on
        // row 25 into row 24.
        consoleState.cursorRow = static_cast<std::uint8_t>(c.start.row);
        consoleState.cursorColumn = static_cast<std::uint8_t>(c.start.column);
        console::putChar(c.byte);
        EXPECT_EQ(cursor(), c.end);
        // No move may write a cell or scroll, even where it is refused.
        EXPECT_EQ(screenRows(), dotsWith({}));
    }
}

// Rows marked with their numbers, to see where they went.
void markRows(int height) {
    // placeText leaves the cursor alone, so marking can't itself cause a scroll.
    for (int r = 1; r <= height; ++r) placeText(r, 1, "row " + std::to_string(r));
}

// The window is every row but the bottom one. A line end on its last row or on the bottom row
// scrolls rows 1 to height - 1 up by one and leaves the cursor at the start of the last window
// row.
TEST(ScreenOutput, LineEndAtTheBottomOfTheWindowScrollsIt) {
    for (const int height : {25, 50}) {
        for (const int from : {height - 1, height}) {
            SCOPED_TRACE("H " + std::to_string(height) + ", line end on row " + std::to_string(from));
            setUpModel(80, height, 1, 1);
            markRows(height);
            consoleState.cursorRow = static_cast<std::uint8_t>(from);
            consoleState.cursorColumn = 30;
            console::lineEnd();
            EXPECT_EQ(cursor(), (Cursor{height - 1, 1}));
            // Seven characters are compared so that "row 1" can't match "row 10": row 8 must read
            // "row 9.." and row 9 "row 10.".
            for (int r = 1; r < height - 1; ++r) EXPECT_EQ(rowText(r).substr(0, 7), "row " + std::to_string(r + 1) + (r + 1 < 10 ? ".." : "."));
            EXPECT_EQ(rowText(height - 1), std::string(80, ' '));
            // Index height - 2 is row height - 1, the row that scrolled in: it takes the normal
            // attribute, not that of the cells it replaces.
            EXPECT_EQ(consoleState.screen.cells[height - 2][0].attribute, fixed::normalAttribute);
            // The bottom row lies outside the window, so its own mark must still be there.
            EXPECT_EQ(rowText(height).substr(0, 6), "row " + std::to_string(height));
        }
    }
}

// Row 23 is the lowest start that still has a window row below it; one row further down the line
// end scrolls.
TEST(ScreenOutput, LineEndInsideTheWindowMovesDownOnly) {
    setUpModel(80, 25, 23, 40);
    console::lineEnd();
    EXPECT_EQ(cursor(), (Cursor{24, 1}));
    EXPECT_EQ(screenRows(), dotsWith({}));
}

// The cursor ends where a line end would put it, rows 24 and 25 both giving (24,1), but the cells
// stay as they are.
TEST(ScreenOutput, AdvanceRowFollowsTheLineEndWithoutScrolling) {
    const MoveCase cases[] = {{{5, 40}, 0, {6, 1}}, {{24, 40}, 0, {24, 1}}, {{25, 40}, 0, {24, 1}}, {{1, 81}, 0, {2, 1}}};
    for (const MoveCase& c : cases) {
        setUpModel(80, 25, 1, 1);
        consoleState.cursorRow = static_cast<std::uint8_t>(c.start.row);
        consoleState.cursorColumn = static_cast<std::uint8_t>(c.start.column);
        console::advanceRow();
        EXPECT_EQ(cursor(), c.end);
        EXPECT_EQ(screenRows(), dotsWith({}));
    }
}

TEST(ScreenOutput, ClearingBlanksEveryRowIncludingTheBottomOne) {
    for (const bool byByte : {false, true}) {
        SCOPED_TRACE(byByte ? "byte 12" : "clearScreen");
        setUpModel(80, 25, 25, 3);
        if (byByte) {
            // "ab" is written first and must be gone afterwards; "cd" lands at the home position,
            // which leaves the cursor in column 3. The literal is split because c and d are hex
            // digits.
            console::printText("ab\x0c" "cd");
        } else {
            console::clearScreen();
        }
        std::vector<std::string> expected(25, std::string(80, ' '));
        if (byByte) expected[0].replace(0, 2, "cd");
        EXPECT_EQ(screenRows(), expected);
        EXPECT_EQ(cursor(), (Cursor{1, byByte ? 3 : 1}));
        for (int r = 0; r < 25; ++r) {
            // ASSERT stops at the first wrong cell; EXPECT could report all 2000.
            for (int c = 0; c < 80; ++c) ASSERT_EQ(consoleState.screen.cells[r][c].attribute, fixed::normalAttribute);
        }
    }
}

// Each label takes 8 columns, so 80 columns hold ten and 40 hold five. Only the bottom row gets
// them; the window above is blank.
TEST(ScreenOutput, ClearingDrawsTheLabelRowWhileItIsShown) {
    const std::string labels80 = "1       2       3       4       5       6       7       8       9       10      ";
    const std::string labels40 = "1       2       3       4       5       ";
    for (const int width : {80, 40}) {
        for (const bool byByte : {false, true}) {
            SCOPED_TRACE(std::to_string(width) + (byByte ? " columns, byte 12" : " columns, clearScreen"));
            setUpModel(width, 25, 10, 3);
            console::keyLabelsShown = true;
            if (byByte) {
                console::putChar(12);
            } else {
                console::clearScreen();
            }
            EXPECT_EQ(rowText(25), width == 80 ? labels80 : labels40);
            EXPECT_EQ(rowText(24), std::string(static_cast<std::size_t>(width), ' '));
            EXPECT_EQ(cursor(), (Cursor{1, 1}));
            // The flag is global, so it is put back before the next case. The checks above are
            // EXPECTs, which go on after a failure, so this line is still reached.
            console::keyLabelsShown = false;
        }
    }
}

TEST(ScreenOutput, Blanks) {
    // Zero is the lowest valid count; -1 ends the run, as the illegal cases below check.
    EXPECT_EQ(console::blanks(0), "");
    EXPECT_EQ(console::blanks(1), " ");
    EXPECT_EQ(console::blanks(300), std::string(300, ' '));
}

// The body makes the one call that should end the run, after any set-up of its own.
struct FailCase {
    const char* what;
    std::function<void()> body;
};

// An illegal call ends the whole process, so each body runs in a child, which must exit with
// status zero after writing the error report and nothing else. Rows -1 and 256 would become 255
// and 0 if cut to a byte, so the check has to come before the row is stored.
TEST(ScreenOutput, IllegalRowsAndCountsEndTheRun) {
    const FailCase cases[] = {
        {"row 0", [] { console::setCursorRow(0); }},
        {"row -1", [] { console::setCursorRow(-1); }},
        {"row 26", [] { console::setCursorRow(26); }},
        {"row 256", [] { console::setCursorRow(256); }},
        {"row 25 under the label row",
         [] {
             // Set inside the child, the flag doesn't reach the later cases. Row 25 is valid
             // without it.
             console::keyLabelsShown = true;
             console::setCursorRow(25);
         }},
        {"row 51 of 50", [] {
             // The loop has set up 25 rows, where 51 would be illegal anyway; 50 rows test the
             // limit of the taller screen.
             setUpModel(80, 50, 3, 7);
             console::setCursorRow(51);
         }},
        {"blanks of -1", [] { console::blanks(-1); }},
    };
    for (const FailCase& c : cases) {
        SCOPED_TRACE(c.what);
        setUpModel(80, 25, 3, 7);
        const auto result = runInChild([&c] { c.body(); });
        EXPECT_TRUE(endedWithZero(result)) << result.status;
        EXPECT_EQ(result.out, reportBytes(fixed::illegalFunctionCall));
    }
    // The rows that are valid: the window and, without the label row, the bottom row.
    setUpModel(80, 50, 3, 7);
    const auto result = runInChild([] {
        // The last step, from 50 to 2, shows that the bottom row can also be left again.
        for (const int row : {1, 49, 50, 2}) console::setCursorRow(row);
    });
    EXPECT_TRUE(testing_child::bodyCameBack(result)) << result.out;
}

// The same rules with the margin at 40: from column 16, 25 bytes end in column 40 and fit, while
// 26 move down. The tab from column 20 blanks 20 to 24 and stops at 25.
TEST(ScreenOutput, FortyColumns) {
    const std::string a40 = letters(40);
    const WriteCase cases[] = {
        {"40 bytes take the row", {3, 1}, {L(a40)}, {{3, 1, a40}}, {4, 1}},
        {"pending wrap at column 41", {3, 1}, {T(a40), T("Z")}, {{3, 1, a40}, {4, 1, "Z"}}, {4, 2}},
        {"25 bytes from column 16 fit", {3, 16}, {T(std::string(25, 'q'))}, {{3, 16, std::string(25, 'q')}}, {3, 41}},
        {"26 bytes from column 16 go to the next row", {3, 16}, {T(std::string(26, 'q'))},
         {{4, 1, std::string(26, 'q')}}, {4, 27}},
        {"60 bytes wrap at column 40", {3, 1}, {T(letters(60))}, {{3, 1, a40}, {4, 1, letters(60).substr(40)}},
         {4, 21}},
        {"a tab from column 33 fills the row", {3, 33}, {T("\t")}, {{3, 33, "        "}}, {3, 41}},
        {"a tab from column 20", {3, 20}, {T("\t")}, {{3, 20, "     "}}, {3, 25}},
        {"byte 28 at column 40 goes to the next row", {3, 40}, {T("\x1c")}, {}, {4, 1}},
        {"byte 29 at column 1 goes to column 40 above", {3, 1}, {T("\x1d")}, {}, {2, 40}},
    };
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.what);
        setUpModel(40, 25, c.start.row, c.start.column);
        apply(c.ops);
        EXPECT_EQ(screenRows(), dotsWith(c.shown, 40));
        EXPECT_EQ(cursor(), c.end);
    }
}

// "a" goes to (48,5) and "b" to (49,6), leaving column 7. setCursorRow keeps that column, so
// "last" takes columns 7 to 10 of row 50. Its line end scrolls the window: "a" moves to row 47,
// "b" to row 48, and row 49 comes in blank.
TEST(ScreenOutput, FiftyRows) {
    setUpModel(80, 50, 48, 5);
    EXPECT_EQ(consoleState.windowBottom, 49);
    console::printText("a\x1f\x1f" "b");  // the second move down is refused on row 49
    EXPECT_EQ(cursor(), (Cursor{49, 7}));
    console::setCursorRow(50);
    console::printLine("last");
    // From the bottom row the line end scrolls the window and row 50 stays.
    EXPECT_EQ(cursor(), (Cursor{49, 1}));
    EXPECT_EQ(rowText(50), std::string(6, filler) + "last" + std::string(70, filler));
    EXPECT_EQ(rowText(48), std::string(5, filler) + "b" + std::string(74, filler));
    EXPECT_EQ(rowText(47), std::string(4, filler) + "a" + std::string(75, filler));
    EXPECT_EQ(rowText(49), std::string(80, ' '));
}

TEST(ScreenOutput, StartCursorOnTheBottomRowIsTakenAsTheRowAbove) {
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, 25, 10);
    EXPECT_EQ(cursor(), (Cursor{24, 10}));
    EXPECT_EQ(consoleState.windowTop, 1);
    EXPECT_EQ(consoleState.windowBottom, 24);
    EXPECT_EQ(consoleState.textAttribute, 7);
    // The redirected column starts at 1 whatever the start column of the screen cursor, here 10.
    EXPECT_EQ(console::redirectedColumn(), 1u);
}

// The redirected column is a count apart from the screen cursor and can grow past the margin, as
// 100 bytes from column 1 end at 101.
struct RedirectedCase {
    const char* what;
    unsigned startColumn;
    std::vector<Op> ops;
    std::string bytes;
    unsigned endColumn;
};

TEST(ScreenOutput, RedirectedOutputBytesAndColumn) {
    // A text starts a new line if its column plus its length exceeds 81 and the column isn't 1: 71
    // + 10 fits, 71 + 11 doesn't, and after 100 bytes even an empty text does. Unlike on the
    // screen, a long text isn't broken at the margin. Tabs here go to column / 8 * 8 + 9 in whole
    // numbers, so 5 gives 9 but 8 gives 17. The nine other control bytes together move the count
    // by only six.
    const RedirectedCase cases[] = {
        {"a line ends in 13 10", 1, {L("abc")}, "abc\r\n", 1},
        {"byte 0 is dropped and counts no column", 1, {T("a\0b"s)}, "ab", 3},
        {"bytes 10 and 13 each go out as 13 10", 1, {T("x\ny\rz")}, "x\r\ny\r\nz", 2},
        {"other control bytes go out unchanged", 1, {T("\x07\x0b\x0c\x1c\x1d\x1e\x1f\x08\x1b")},
         "\x07\x0b\x0c\x1c\x1d\x1e\x1f\x08\x1b", 7},
        {"a tab from column 1", 1, {T("\t")}, "\t", 9},
        {"a tab from column 5", 5, {T("\t")}, "\t", 9},
        {"a tab from column 8 skips a stop", 8, {T("\t")}, "\t", 17},
        {"a tab from column 9", 9, {T("\t")}, "\t", 17},
        {"a tab from column 16", 16, {T("\t")}, "\t", 25},
        {"10 bytes from column 71 fit", 71, {T(std::string(10, 'y'))}, std::string(10, 'y'), 81},
        {"11 bytes from column 71 start a new line", 71, {T(std::string(11, 'y'))}, "\r\n" + std::string(11, 'y'), 12},
        {"nothing wraps at the margin", 1, {T(letters(100))}, letters(100), 101},
        {"an empty text past the margin starts a new line", 1, {T(letters(100)), T("")}, letters(100) + "\r\n", 1},
        {"an empty line", 1, {L("")}, "\r\n", 1},
        {"the fit rule counts control bytes as bytes", 75, {T("ab\rcd")}, "ab\r\ncd", 3},
        {"and so moves a text with them", 77, {T("ab\rcd")}, "\r\nab\r\ncd", 3},
        {"setCursorRow acts on the screen only", 4, {R(7), T("q")}, "q", 5},
    };
    for (const RedirectedCase& c : cases) {
        SCOPED_TRACE(c.what);
        setUpModel(80, 25, 5, 7, false);
        // This has to follow setUpModel, since a new model starts with the redirected column at 1.
        console::setRedirectedColumn(c.startColumn);
        // The operations have to run in this process, because the column and the cursor they leave
        // are read afterwards.
        const std::string bytes = testing_child::capturedOutput([&c] { apply(c.ops); });
        EXPECT_EQ(bytes, c.bytes);
        EXPECT_EQ(console::redirectedColumn(), c.endColumn);
        // Only the first operation is looked at, and row 7 is fixed here; a new case with
        // setCursorRow elsewhere or to another row needs this check extended.
        if (c.ops.front().kind == Op::row) {
            EXPECT_EQ(cursor(), (Cursor{7, 7}));
        } else {
            EXPECT_EQ(cursor(), (Cursor{5, 7}));
        }
        // Redirected text goes out as bytes only and must not touch the model's cells.
        EXPECT_EQ(screenRows(), dotsWith({}));
    }
}

// Clearing still blanks the model and homes its cursor, but sends no byte and keeps the redirected
// column at 12. A byte 12 in a text, by contrast, does go out.
TEST(ScreenOutput, RedirectedOutputLeavesClearingToTheScreen) {
    setUpModel(80, 25, 5, 7, false);
    console::setRedirectedColumn(12);
    const std::string bytes = testing_child::capturedOutput([] { console::clearScreen(); });
    EXPECT_EQ(bytes, "");
    EXPECT_EQ(cursor(), (Cursor{1, 1}));
    EXPECT_EQ(console::redirectedColumn(), 12u);
    EXPECT_EQ(rowText(5), std::string(80, ' '));
}

}  // namespace
