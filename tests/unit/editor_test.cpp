// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor: keys in, line, cursor, mode and screen out; the pending
// batch and the 255-byte limit.
#include "console/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "console/screen.h"
#include "platform/terminal.h"
#include "fixed_texts.h"
#include "editor_keys.h"
#include "forked_child.h"
#include "model_rows.h"
#include "frame/run.h"
#include "platform/keyboard.h"

namespace {

using console::consoleState;
using console::EditAction;
using console::EditKey;
using console::EditState;
using platform::KeyPair;

using namespace editor_keys;

// One step of a scenario.
struct Step {
    // The kind decides which other field counts: text for slowly and typedAhead, pair for key.
    // Editor::run ignores the unused one.
    enum Kind { slowly, typedAhead, key } kind;
    std::string text;
    // The default {0, 0} is also the pair of Ctrl+Break, so it must not reach the editor from a
    // text step. Editor::run reads the pair for key steps alone.
    KeyPair pair{0, 0};
};

// Characters typed slowly: the editor finds no key waiting after each and
// enters the pending batch.
Step S(const std::string& text) { return {Step::slowly, text}; }
// Characters typed ahead: they wait in the pending batch.
Step A(const std::string& text) { return {Step::typedAhead, text}; }
Step K(KeyPair pair) { return {Step::key, "", pair}; }
using V = std::vector<Step>;
// Parentheses pick the vector constructor that takes a count and a value, so times(3, left) is
// three separate Left steps.
V times(int count, KeyPair pair) { return std::vector<Step>(static_cast<std::size_t>(count), K(pair)); }

// Joins step lists in reading order, so that a scenario can mix typed text with repeated keys. The
// left list is taken by value and extended, which leaves the caller's list as it was. At least one
// operand must already be a vector, hence the V{...} around the first steps.
std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using model_rows::cursor;
using model_rows::Cursor;
using model_rows::letters;
using model_rows::rowText;
using model_rows::screenRows;


// Takes the length from lineLength and looks for no terminator, so bytes that still wait in the
// pending batch are not part of the result.
std::string lineOf(const EditState& edit) {
    return std::string(reinterpret_cast<const char*>(edit.lineText), edit.lineLength);
}

// A blank 80 by 25 screen with the prompt written on a row and the line
// started behind it.
struct Editor {
    // The state of one edit. The screen model, the terminal description and the label flag live
    // outside it and are shared by all editors in the process.
    EditState edit;
    // Stays true once a key has accepted the line, whatever keys follow.
    bool accepted = false;

    // The order matters. The terminal is described first, because with input and output both
    // redirected the editor echoes nothing. The prompt is printed from column 1, and startLine
    // comes last because the line begins where the prompt left the cursor.
    explicit Editor(int row = promptRow, const std::string& promptText = prompt) {
        platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
        console::initConsoleModel(80, 25, row, 1);
        console::printText(promptText);
        console::startLine(edit);
    }

    // The call stands left of the || so that the key is applied even when the line was accepted
    // before. The other way round, a true accepted would skip the call.
    void apply(KeyPair pair) { accepted = console::applyKey(edit, console::classifyKey(pair.charCode, pair.scanCode)) || accepted; }

    // Plays the steps in order. Text typed ahead is left pending at the end, so a caller that
    // checks the line or screen calls pause() first, unless the pending state is what it checks.
    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::slowly:
                for (const char c : step.text) {
                    // Plain char may be signed. The cast keeps bytes from 0x80 up as 128 to 255
                    // instead of negative values. Scan code 0 goes with every typed character, so
                    // a text must not hold a zero byte: that pair would be Ctrl+Break.
                    apply({static_cast<std::uint8_t>(c), 0});
                    console::enterBatch(edit);
                }
                break;
            case Step::typedAhead:
                for (const char c : step.text) apply({static_cast<std::uint8_t>(c), 0});
                break;
            case Step::key:
                // No enterBatch here: the editor itself has to deal with characters still pending
                // when an editing key arrives. The case of "abc" typed ahead and then Backspace,
                // giving "ab", depends on this.
                apply(step.pair);
                break;
            }
        }
    }

    // No key is waiting: the editor enters what is pending before it waits.
    void pause() { console::enterBatch(edit); }
};

// Steps for a fresh editor and the state expected after the final pause. cursorIndex counts from 0
// at the first byte of the line, so at the end of the line it equals the line's length.
struct Scenario {
    const char* what;
    std::vector<Step> steps;
    std::string line;
    int cursorIndex;
    bool insertMode;
};

// Suits lines that stay on the prompt's row and steps without Enter: it expects one row of text, a
// cursor on that row and no accepted line. With 13 prompt cells, that leaves room for up to 66
// characters.
void checkScenario(const Scenario& s) {
    SCOPED_TRACE(s.what);
    Editor e;
    e.run(s.steps);
    // Without this pause, characters typed ahead at the end of a scenario would be missing from
    // both the line and the screen.
    e.pause();
    EXPECT_EQ(lineOf(e.edit), s.line);
    EXPECT_EQ(e.edit.cursorIndex, s.cursorIndex);
    EXPECT_EQ(e.edit.insertMode, s.insertMode);
    EXPECT_FALSE(e.accepted);
    // The screen shows the prompt and the line, and nothing else.
    std::vector<std::string> expected(25, padded(""));
    // Screen rows count from 1 and the vector from 0, hence promptRow - 1.
    expected[promptRow - 1] = padded(prompt + s.line);
    EXPECT_EQ(screenRows(), expected);
    // Index 0 lies in column 14, so index 5 is expected in column 19.
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + s.cursorIndex}));
}

// In "overwrite in the middle", three Lefts take the cursor from 6 to 3, and X and Y replace d and
// e: "abcXYf" with the cursor at 5. In insert mode the same keys push "def" to the right. Right
// behaves differently at the end of the line, where it enters a blank like a typed character.
TEST(LineEditor, TypingAndMovingInTheLine) {
    const Scenario cases[] = {
        {"typing", {S("abc")}, "abc", 3, false},
        {"overwrite in the middle", V{S("abcdef")} + times(3, left) + V{S("XY")}, "abcXYf", 5, false},
        {"insert in the middle", V{S("abcdef")} + times(3, left) + V{K(ins), S("XY")}, "abcXYdef", 5, true},
        {"overwrite past the end", {S("abc"), K(left), S("XYZ")}, "abXYZ", 5, false},
        {"insert at the start", {S("abc"), K(home), K(ins), S("XY")}, "XYabc", 2, true},
        {"insert typed ahead", {S("abcdef"), K(home), K(ins), A("XYZ")}, "XYZabcdef", 3, true},
        {"Home", {S("abcdef"), K(ins), K(home)}, "abcdef", 0, false},
        {"Ctrl+K", {S("abcdef"), K(ctrlK), S("Z")}, "Zbcdef", 1, false},
        {"End", {S("abcdef"), K(home), K(ins), K(end)}, "abcdef", 6, false},
        {"Ctrl+N", {S("abcdef"), K(home), K(ctrlN), S("g")}, "abcdefg", 7, false},
        {"Left at position 0", {S("ab"), K(home), K(left)}, "ab", 0, false},
        {"Ctrl+]", {S("abc"), K(ctrlBracket), K(ctrlBracket)}, "abc", 1, false},
        {"Right inside the line", {S("abc"), K(home), K(right)}, "abc", 1, false},
        {"Ctrl+\\ inside the line", {S("abc"), K(home), K(ins), K(ctrlBackslash), K(ctrlBackslash)}, "abc", 2, false},
        {"Right at the end types a blank", {S("abc"), K(right)}, "abc ", 4, false},
        {"Right at the end in insert mode", {S("abc"), K(ins), K(right)}, "abc ", 4, false},
        {"Right at the end twice, then a letter", {S("ab"), K(right), K(right), S("c")}, "ab  c", 5, false},
        {"the blank of Right joins characters typed ahead", {S("ab"), K(right), A("cd")}, "ab cd", 5, false},
        {"Ctrl+J does nothing but end insert mode", {S("abc"), K(left), K(ins), K(ctrlJ)}, "abc", 2, false},
    };
    for (const Scenario& s : cases) checkScenario(s);
}

TEST(LineEditor, WordKeys) {
    // The words start at 0, 4 and 9 and the length is 14. Word left therefore stops at 9, 4 and 0,
    // and word right from the start stops at 4, 9 and 14. The two blanks after "two" check that a
    // whole gap is passed in one step.
    const std::string words = "one two  three";
    const Scenario cases[] = {
        {"word left to the last word", {S(words), K(ctrlLeft)}, words, 9, false},
        {"word left twice", V{S(words)} + times(2, ctrlLeft), words, 4, false},
        {"word left to the start", V{S(words)} + times(3, ctrlLeft), words, 0, false},
        {"word left at the start stays", V{S(words)} + times(4, ctrlLeft), words, 0, false},
        {"word left from inside a word", {S("one two"), K(left), K(ctrlB)}, "one two", 4, false},
        {"Ctrl+B over punctuation", {S("a-b.c"), K(ctrlB)}, "a-b.c", 4, false},
        {"Ctrl+B twice over punctuation", {S("a-b.c"), K(ctrlB), K(ctrlB)}, "a-b.c", 2, false},
        {"word right", {S(words), K(home), K(ctrlRight)}, words, 4, false},
        {"word right twice", V{S(words), K(home)} + times(2, ctrlRight), words, 9, false},
        {"word right to the end", V{S(words), K(home)} + times(3, ctrlRight), words, 14, false},
        {"word right at the end stays", V{S(words), K(home)} + times(4, ctrlRight), words, 14, false},
        {"Ctrl+F from inside a word", {S(words), K(home), K(right), K(ctrlF)}, words, 4, false},
        {"accented letters separate words", {S("caf\x82 bar"), K(home), K(ctrlF)}, "caf\x82 bar", 5, false},
        {"digits are word bytes", {S("a1b2 c"), K(home), K(ctrlF)}, "a1b2 c", 5, false},
        {"word keys end insert mode", {S(words), K(ins), K(ctrlLeft)}, words, 9, false},
    };
    for (const Scenario& s : cases) checkScenario(s);
}

// Backspace removes the byte before the cursor, so in "abcdef" with the cursor at 4 the d goes and
// the cursor moves to 3. At position 0 it acts on the first byte, as Del does there. Neither key
// changes insert mode, while the keys that erase the line or its rest end it.
TEST(LineEditor, ErasingAndDeleting) {
    const Scenario cases[] = {
        {"Esc erases the line", {S("abcdef"), K(left), K(left), K(esc)}, "", 0, false},
        {"editing goes on after Esc", {S("abcdef"), K(esc), S("xy")}, "xy", 2, false},
        {"Ctrl+U erases the line and insert mode", {S("abcdef"), K(ins), K(ctrlU)}, "", 0, false},
        {"Ctrl+End erases to the end", V{S("abcdef")} + times(3, left) + V{K(ctrlEnd)}, "abc", 3, false},
        {"Ctrl+E in insert mode", V{S("abcdef")} + times(3, left) + V{K(ins), K(ctrlE)}, "abc", 3, false},
        {"Backspace in the middle", {S("abcdef"), K(left), K(left), K(backspace)}, "abcef", 3, false},
        {"Backspace keeps insert mode", {S("abcdef"), K(left), K(left), K(ins), K(backspace)}, "abcef", 3, true},
        {"Backspace at position 0 removes the first byte", {S("abc"), K(home), K(backspace)}, "bc", 0, false},
        {"Backspace on an empty line", {K(backspace)}, "", 0, false},
        {"Ctrl+H", {S("abc"), K(ctrlH)}, "ab", 2, false},
        {"Backspace after characters typed ahead", {A("abc"), K(backspace)}, "ab", 2, false},
        {"Del", {S("abcdef"), K(home), K(del)}, "bcdef", 0, false},
        {"Del at the end", {S("abc"), K(del)}, "abc", 3, false},
        {"Del keeps insert mode", {S("abc"), K(home), K(ins), K(del)}, "bc", 0, true},
    };
    for (const Scenario& s : cases) checkScenario(s);
}

// Stops lie at multiples of 8 and Tab goes to the next one beyond the cursor: from 3 it enters 5
// blanks, from 8 a full 8. The blanks follow the mode, so they replace "defgh" when overwriting
// and push the text right when inserting. Pending characters count towards the position: after
// "ab" typed ahead, 6 blanks are entered.
TEST(LineEditor, TabEntersBlanksToTheNextStop) {
    const Scenario cases[] = {
        {"Tab at position 3", {S("abc"), K(tab)}, "abc     ", 8, false},
        {"Tab at position 3 overwrites", V{S("abcdefghij"), K(home)} + times(3, right) + V{K(tab)},
         "abc     ij", 8, false},
        {"Tab at position 3 inserts", V{S("abcdef")} + times(3, left) + V{K(ins), K(tab)}, "abc     def", 8,
         true},
        {"Tab at position 8", {S("abcdefgh"), K(tab)}, "abcdefgh        ", 16, false},
        {"Tab at position 8 inserts", {S("abcdefghij"), K(left), K(left), K(ins), K(tab)},
         "abcdefgh        ij", 16, true},
        {"Ctrl+I at position 1", {S("a"), K(ctrlI)}, "a       ", 8, false},
        {"Tab at position 0", {K(tab)}, "        ", 8, false},
        {"Tab after characters typed ahead counts them", {A("ab"), K(tab)}, "ab      ", 8, false},
    };
    for (const Scenario& s : cases) checkScenario(s);
}

// Insert mode is switched on before several of these keys to show that they leave it alone. Where
// a letter follows a dropped key, the letter landing at the next position shows that the dropped
// key entered nothing.
TEST(LineEditor, KeysWithoutAnEditingFunction) {
    const Scenario cases[] = {
        {"Ins switches insert mode on", {K(ins)}, "", 0, true},
        {"Ins twice", {K(ins), K(ins)}, "", 0, false},
        {"Ctrl+R", {S("ab"), K(ctrlR)}, "ab", 2, true},
        {"F1 does nothing", {S("abc"), K(left), K(ins), K(f1)}, "abc", 2, true},
        {"F12 does nothing", {S("abc"), K(f12)}, "abc", 3, false},
        {"Up sounds the bell only", {S("abc"), K(left), K(ins), K(up)}, "abc", 2, true},
        {"Alt+X sounds the bell only", {S("abc"), K(altX)}, "abc", 3, false},
        {"Ctrl+G sounds the bell only", {S("abc"), K(ctrlG)}, "abc", 3, false},
        {"253 is dropped", {S("ab"), K(typed253), S("c")}, "abc", 3, false},
        {"an unknown extended key is dropped", {S("ab"), K(ctrlUp), K(grayNothing), S("c")}, "abc", 3, false},
        {"the gray Up key is Up", {S("ab"), K(grayUp)}, "ab", 2, false},
        {"control characters are entered", {S("a\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f")},
         "a\x01\x04\x0f\x10\x11\x13\x16\x1a\x7f", 10, false},
        {"bytes 128 to 255 are entered", {S("\x80\x82\xfe\xff")}, "\x80\x82\xfe\xff", 4, false},
    };
    for (const Scenario& s : cases) checkScenario(s);
}

struct ModeCase {
    const char* what;
    KeyPair pair;
    // Whether insert mode is still on after the key.
    bool stillOn;
};

// Started from "abcdef" with the cursor on the d and insert mode on.
TEST(LineEditor, WhichKeysSwitchInsertModeOff) {
    // Ins and Ctrl+R are listed as false because they toggle the mode, which is already on when
    // they arrive.
    const ModeCase cases[] = {
        {"Esc", esc, false},           {"Ctrl+U", ctrlU, false},
        {"Ctrl+End", ctrlEnd, false},  {"Ctrl+E", ctrlE, false},
        {"Home", home, false},         {"Ctrl+K", ctrlK, false},
        {"End", end, false},           {"Ctrl+N", ctrlN, false},
        {"Left", left, false},         {"Ctrl+]", ctrlBracket, false},
        {"Right", right, false},       {"Ctrl+\\", ctrlBackslash, false},
        {"Ctrl+Left", ctrlLeft, false}, {"Ctrl+B", ctrlB, false},
        {"Ctrl+Right", ctrlRight, false}, {"Ctrl+F", ctrlF, false},
        {"Ctrl+J", ctrlJ, false},      {"Enter", enter, false},
        {"Ctrl+M", ctrlM, false},      {"Ins", ins, false},
        {"Ctrl+R", ctrlR, false},      {"Backspace", backspace, true},
        {"Ctrl+H", ctrlH, true},       {"Del", del, true},
        {"Tab", tab, true},            {"Ctrl+I", ctrlI, true},
        {"Ctrl+T", ctrlT, true},       {"Up", up, true},
        {"Alt+X", altX, true},         {"Ctrl+G", ctrlG, true},
        {"F1", f1, true},              {"Ctrl+Up", ctrlUp, true},
        {"253", typed253, true},       {"a character", {'x', 45}, true},
    };
    for (const ModeCase& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.run(V{S("abcdef")} + times(3, left) + V{K(ins)});
        // Makes sure that a mode found off below was switched off by the key under test and not by
        // the setup.
        ASSERT_TRUE(e.edit.insertMode);
        e.apply(c.pair);
        EXPECT_EQ(e.edit.insertMode, c.stillOn);
        // Ctrl+T turns this flag on, and it outlives the editor. It is set back after each case
        // because the label test expects its first Ctrl+T to show the labels.
        console::keyLabelsShown = false;
    }
}

// The labels use row 25, ten of them in 8 cells each, which fills the 80 columns. Drawing and
// blanking them must leave the line, the insert mode and the cursor's place untouched.
TEST(LineEditor, CtrlTDrawsAndBlanksTheLabelRow) {
    Editor e;
    e.run({S("abc"), K(ins), K(ctrlT)});
    EXPECT_TRUE(console::keyLabelsShown);
    EXPECT_EQ(rowText(25), "1       2       3       4       5       6       7       8       9       10      ");
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + 3}));
    EXPECT_EQ(lineOf(e.edit), "abc");
    EXPECT_TRUE(e.edit.insertMode);
    e.run({K(ctrlT)});
    EXPECT_FALSE(console::keyLabelsShown);
    EXPECT_EQ(rowText(25), padded(""));
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + 3}));
}

// A waiting batch shows up in pendingCount alone: the line stays empty and the screen keeps the
// bare prompt. When the 17th character forces the batch in, that character starts the next batch,
// so pendingCount falls to 1, not 0.
TEST(LineEditor, SixteenCharactersWaitAndEnterAsOneBatch) {
    Editor e;
    const std::string typed = letters(17);
    e.run({A(typed.substr(0, 16))});
    EXPECT_EQ(e.edit.lineLength, 0);
    EXPECT_EQ(e.edit.pendingCount, 16);
    EXPECT_EQ(rowText(promptRow), padded(prompt));
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn}));
    e.run({A(typed.substr(16))});  // the 17th forces the batch in
    EXPECT_EQ(lineOf(e.edit), typed.substr(0, 16));
    EXPECT_EQ(e.edit.pendingCount, 1);
    EXPECT_EQ(rowText(promptRow), padded(prompt + typed.substr(0, 16)));
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + 16}));
    e.pause();
    EXPECT_EQ(lineOf(e.edit), typed);
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + 17}));
}

// A batch that would make the line longer than 255 bytes is refused whole.
TEST(LineEditor, TheLineHoldsAtMost255Bytes) {
    // Steps and the line they must leave; unlike Scenario, it has no cursor or screen, because
    // these lines run over several rows.
    struct LimitCase {
        const char* what;
        std::vector<Step> steps;
        std::string line;
    };
    const std::string full = letters(255, 'a');
    const std::string l250 = letters(250, 'a');
    // 250 characters typed ahead leave 10 pending after 15 batches of 16, and End or Tab enters
    // those first. Six more would make 256: slowly, five get in and the sixth is refused; as one
    // batch, none does. Overwriting counts the resulting length: from 245, ten characters end at
    // 255 and are taken, while eleven are refused and the old text stays.
    const LimitCase cases[] = {
        {"255 typed ahead are taken", {A(full)}, full},
        {"a 256th character is refused", {A(full), K(home), K(end), S("x")}, full},
        {"slowly, characters are entered up to the limit", {A(l250), K(end), S("123456")}, l250 + "12345"},
        {"a batch that would pass it is refused whole", {A(l250), K(end), A("123456")}, l250},
        {"overwrite in a full line", {A(full), K(home), S("XY")}, "XY" + full.substr(2)},
        {"overwrite to the limit", V{A(l250)} + times(5, left) + V{A("0123456789")},
         l250.substr(0, 245) + "0123456789"},
        {"overwrite past the limit", V{A(l250)} + times(5, left) + V{A("0123456789X")}, l250},
        {"insert in a full line", {A(full), K(home), K(ins), S("X")}, full},
        {"Tab past the limit", {A(l250), K(tab)}, l250},
        {"Right at the end of a full line", {A(full), K(right)}, full},
    };
    for (const LimitCase& c : cases) {
        SCOPED_TRACE(c.what);
        Editor e;
        e.run(c.steps);
        e.pause();
        EXPECT_EQ(lineOf(e.edit), c.line);
    }
    // The refused batch leaves line, cursor and screen as they were.
    Editor e;
    e.run({A(l250)});
    e.pause();
    const std::vector<std::string> before = screenRows();
    const Cursor where = cursor();
    // Six characters fit in a batch, so nothing is tried until the pause, which then refuses 250 +
    // 6 = 256.
    e.run({A("123456")});
    e.pause();
    EXPECT_EQ(e.edit.lineLength, 250);
    EXPECT_EQ(e.edit.cursorIndex, 250);
    EXPECT_EQ(screenRows(), before);
    EXPECT_EQ(cursor(), where);
    // Enter then gives the line as it stands.
    e.run({K(enter)});
    EXPECT_TRUE(e.accepted);
    EXPECT_EQ(lineOf(e.edit), l250);
}

// The prompt's 13 cells and 67 letters fill the row exactly. The cursor must move on to column 1
// of the next row at once, whether the last letters come singly or in a batch, and Enter must not
// move it further.
TEST(LineEditor, ALineEndingInColumn80LeavesTheCursorOnTheNextRow) {
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "typed ahead" : "typed slowly");
        Editor e;
        const std::string line = letters(67);
        e.run({ahead ? A(line) : S(line)});
        e.pause();
        EXPECT_EQ(rowText(promptRow), prompt + line);
        EXPECT_EQ(rowText(promptRow + 1), padded(""));
        EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
        e.run({K(enter)});
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(lineOf(e.edit), line);
        EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
    }
}

// Row 5 holds the first 67 characters, so index 66 is its last cell and index 67 is column 1 of
// row 6. Each step below crosses or touches that border.
TEST(LineEditor, EditsAcrossTheRowBoundary) {
    Editor e;
    const std::string line = letters(70);
    e.run({S(line)});
    EXPECT_EQ(rowText(5), prompt + line.substr(0, 67));
    EXPECT_EQ(rowText(6), padded(line.substr(67)));
    EXPECT_EQ(cursor(), (Cursor{6, 4}));

    // From index 70 to 66, back over the border to column 14 + 66 = 80.
    e.run(times(4, left));
    EXPECT_EQ(e.edit.cursorIndex, 66);
    EXPECT_EQ(cursor(), (Cursor{5, 80}));

    // Z takes the last cell of row 5 and pushes the letter that stood there to row 6, which now
    // shows four letters instead of three.
    e.run({K(ins), S("Z")});
    EXPECT_EQ(lineOf(e.edit), line.substr(0, 66) + "Z" + line.substr(66));
    EXPECT_EQ(rowText(5), prompt + line.substr(0, 66) + "Z");
    EXPECT_EQ(rowText(6), padded(line.substr(66)));
    EXPECT_EQ(cursor(), (Cursor{6, 1}));

    // Removing Z pulls that letter back up, and the cell freed at the end of row 6 must be
    // blanked.
    e.run({K(backspace)});
    e.pause();
    EXPECT_EQ(lineOf(e.edit), line);
    EXPECT_EQ(rowText(5), prompt + line.substr(0, 67));
    EXPECT_EQ(rowText(6), padded(line.substr(67)));
    EXPECT_EQ(cursor(), (Cursor{5, 80}));

    e.run({K(right)});
    EXPECT_EQ(cursor(), (Cursor{6, 1}));
    e.run({K(home)});
    EXPECT_EQ(cursor(), (Cursor{5, lineColumn}));
    // Erasing from the start has to clear both rows, not just the one with the cursor.
    e.run({K(ctrlEnd)});
    EXPECT_EQ(rowText(5), padded(prompt));
    EXPECT_EQ(rowText(6), padded(""));
    EXPECT_EQ(cursor(), (Cursor{5, lineColumn}));
}

// Row 25 is kept for the key labels, so row 24 is the last one that text may use. Filling it
// scrolls the text up to row 23 and leaves the cursor on the new blank row.
TEST(LineEditor, ALineThatWrapsOnTheLastRowOfTheWindowScrollsIt) {
    Editor e(24);
    const std::string line = letters(67);
    e.run({S(line)});
    EXPECT_EQ(rowText(23), prompt + line);
    EXPECT_EQ(rowText(24), padded(""));
    EXPECT_EQ(cursor(), (Cursor{24, 1}));
    // Left has to find the last letter on row 23, so the remembered start of the line must have
    // moved with the scroll. Q then fills the row again, but row 24 is free this time: a second
    // scroll would bring the prompt to row 22.
    e.run({K(left), S("Q")});
    EXPECT_EQ(rowText(23), prompt + line.substr(0, 66) + "Q");
    EXPECT_EQ(cursor(), (Cursor{24, 1}));
    EXPECT_EQ(rowText(22), padded(""));
}

// The line's start is the cursor's place after the wrap, so Home returns to row 6 and not to the
// prompt's row.
TEST(LineEditor, APromptEndingInColumn80StartsTheLineOnTheNextRow) {
    Editor e(promptRow, letters(80));
    EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
    e.run({S("ab")});
    EXPECT_EQ(rowText(promptRow + 1), padded("ab"));
    e.run({K(home)});
    EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
}

// Enter takes the text on both sides of the cursor, ends insert mode and leaves the cursor where
// it stood in the line, here at index 3, column 17.
TEST(LineEditor, AcceptReturnsTheWholeLineAndPutsTheCursorBack) {
    {
        Editor e;
        e.run(V{S("abcdef")} + times(3, left) + V{K(ins), K(enter)});
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(lineOf(e.edit), "abcdef");
        EXPECT_FALSE(e.edit.insertMode);
        EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + 3}));
        EXPECT_EQ(rowText(promptRow), padded(prompt + std::string("abcdef")));
    }
    {
        // Characters typed ahead of Enter are entered first.
        Editor e;
        e.run({A("abc"), K(ctrlM)});
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(lineOf(e.edit), "abc");
        EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + 3}));
    }
    {
        // From the first row of a line on two rows.
        Editor e;
        // The line is longer than its row, yet the cursor stays at the start of the line on the
        // first row.
        e.run({S(letters(70)), K(home), K(enter)});
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(lineOf(e.edit), letters(70));
        EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn}));
    }
}

// Editing must work without echo. The line goes "abc", "abX" after Left and X, "YbX" after Home
// and Y, and "Yb" after End and Backspace, while screen and cursor stay as they were set up.
TEST(LineEditor, NoEchoWhenInputAndOutputAreBothRedirected) {
    platform::describeTerminal({});
    console::initConsoleModel(80, 25, 5, 14);
    EditState edit;
    console::startLine(edit);
    for (const KeyPair pair : {KeyPair{'a', 0}, {'b', 0}, {'c', 0}, left, {'X', 0}, home, {'Y', 0}, end, backspace}) {
        // Enters what the previous key left pending, as the editor does when it finds no key
        // waiting.
        console::enterBatch(edit);
        console::applyKey(edit, console::classifyKey(pair.charCode, pair.scanCode));
    }
    console::enterBatch(edit);
    // The description is shared by the whole process, so the terminal is put back before the
    // checks and for whatever test runs next.
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    EXPECT_EQ(lineOf(edit), "Yb");
    EXPECT_EQ(screenRows(), std::vector<std::string>(25, padded("")));
    EXPECT_EQ(cursor(), (Cursor{5, 14}));
}

// Break ends the process, so each pair is played in a child and judged by its exit status and
// output. Ctrl+C arrives as character 3, Ctrl+Break as the pair {0, 0}.
TEST(LineEditor, BreakMovesBehindTheLineAndEndsTheRun) {
    for (const KeyPair pair : {KeyPair{3, 46}, KeyPair{0, 0}}) {
        SCOPED_TRACE(pair.charCode == 3 ? "Ctrl+C" : "Ctrl+Break");
        const auto result = testing_child::runInChild([pair] {
            Editor e;
            // Home moves the cursor away from the end of the text, so that the break arrives with
            // the whole line still ahead of it.
            e.run({S("abcdef"), K(home), K(pair)});
        });
        EXPECT_TRUE(testing_child::endedWithZero(result)) << result.status;
        EXPECT_EQ(result.out, fixed::breakMark);
    }
}

}  // namespace
