// The line editor: keys in, line, cursor, mode and screen out; the key
// classes; the pending batch and the 255-byte limit; the prompted input and
// the key poll on keys typed ahead.
#include "console/input.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <unistd.h>

#include "console/screen.h"
#include "platform/terminal.h"
#include "fixed_texts.h"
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

constexpr auto& prompt = fixed::searchPrompt;
constexpr int promptRow = 5;
constexpr int lineColumn = 14;  // the first cell behind the prompt

// The keys by their PC pairs.
constexpr KeyPair enter{13, 28}, ctrlM{13, 50}, esc{27, 1}, ctrlU{21, 22}, ctrlEnd{0, 117}, ctrlE{5, 18},
    home{0, 71}, ctrlK{11, 37}, end{0, 79}, ctrlN{14, 49}, left{0, 75}, ctrlBracket{29, 27}, right{0, 77},
    ctrlBackslash{28, 43}, ctrlLeft{0, 115}, ctrlB{2, 48}, ctrlRight{0, 116}, ctrlF{6, 33}, ctrlJ{10, 36},
    backspace{8, 14}, ctrlH{8, 35}, del{0, 83}, tab{9, 15}, ctrlI{9, 23}, ins{0, 82}, ctrlR{18, 19},
    ctrlT{20, 20}, f1{0, 59}, f12{0, 134}, up{0, 72}, altX{0, 45}, ctrlG{7, 34}, ctrlUp{0, 141}, typed253{253, 0},
    grayUp{224, 72}, grayNothing{224, 0};

// One step of a scenario.
struct Step {
    enum Kind { slowly, typedAhead, key } kind;
    std::string text;
    KeyPair pair{0, 0};
};

// Characters typed slowly: the editor finds no key waiting after each and
// enters the pending batch.
Step S(const std::string& text) { return {Step::slowly, text}; }
// Characters typed ahead: they wait in the pending batch.
Step A(const std::string& text) { return {Step::typedAhead, text}; }
Step K(KeyPair pair) { return {Step::key, "", pair}; }
using V = std::vector<Step>;
V times(int count, KeyPair pair) { return std::vector<Step>(static_cast<std::size_t>(count), K(pair)); }

std::vector<Step> operator+(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

using model_rows::cursor;
using model_rows::Cursor;
using model_rows::letters;
using model_rows::rowText;
using model_rows::screenRows;

std::string padded(const std::string& text, std::size_t width = 80) {
    std::string row = text;
    row.resize(width, ' ');
    return row;
}

std::string lineOf(const EditState& edit) {
    return std::string(reinterpret_cast<const char*>(edit.lineText), edit.lineLength);
}

// A blank 80 by 25 screen with the prompt written on a row and the line
// started behind it.
struct Editor {
    EditState edit;
    bool accepted = false;

    explicit Editor(int row = promptRow, const std::string& promptText = prompt) {
        platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
        console::initConsoleModel(80, 25, row, 1);
        console::printText(promptText);
        console::startLine(edit);
    }

    void apply(KeyPair pair) { accepted = console::applyKey(edit, console::classifyKey(pair.charCode, pair.scanCode)) || accepted; }

    void run(const std::vector<Step>& steps) {
        for (const Step& step : steps) {
            switch (step.kind) {
            case Step::slowly:
                for (const char c : step.text) {
                    apply({static_cast<std::uint8_t>(c), 0});
                    console::enterBatch(edit);
                }
                break;
            case Step::typedAhead:
                for (const char c : step.text) apply({static_cast<std::uint8_t>(c), 0});
                break;
            case Step::key:
                apply(step.pair);
                break;
            }
        }
    }

    // No key is waiting: the editor enters what is pending before it waits.
    void pause() { console::enterBatch(edit); }
};

struct Scenario {
    const char* what;
    std::vector<Step> steps;
    std::string line;
    int cursorIndex;
    bool insertMode;
};

void checkScenario(const Scenario& s) {
    SCOPED_TRACE(s.what);
    Editor e;
    e.run(s.steps);
    e.pause();
    EXPECT_EQ(lineOf(e.edit), s.line);
    EXPECT_EQ(e.edit.cursorIndex, s.cursorIndex);
    EXPECT_EQ(e.edit.insertMode, s.insertMode);
    EXPECT_FALSE(e.accepted);
    // The screen shows the prompt and the line, and nothing else.
    std::vector<std::string> expected(25, padded(""));
    expected[promptRow - 1] = padded(prompt + s.line);
    EXPECT_EQ(screenRows(), expected);
    EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn + s.cursorIndex}));
}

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
    bool stillOn;
};

// Started from "abcdef" with the cursor on the d and insert mode on.
TEST(LineEditor, WhichKeysSwitchInsertModeOff) {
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
        ASSERT_TRUE(e.edit.insertMode);
        e.apply(c.pair);
        EXPECT_EQ(e.edit.insertMode, c.stillOn);
        console::keyLabelsShown = false;
    }
}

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
    struct LimitCase {
        const char* what;
        std::vector<Step> steps;
        std::string line;
    };
    const std::string full = letters(255, 'a');
    const std::string l250 = letters(250, 'a');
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

TEST(LineEditor, EditsAcrossTheRowBoundary) {
    Editor e;
    const std::string line = letters(70);
    e.run({S(line)});
    EXPECT_EQ(rowText(5), prompt + line.substr(0, 67));
    EXPECT_EQ(rowText(6), padded(line.substr(67)));
    EXPECT_EQ(cursor(), (Cursor{6, 4}));

    e.run(times(4, left));
    EXPECT_EQ(e.edit.cursorIndex, 66);
    EXPECT_EQ(cursor(), (Cursor{5, 80}));

    e.run({K(ins), S("Z")});
    EXPECT_EQ(lineOf(e.edit), line.substr(0, 66) + "Z" + line.substr(66));
    EXPECT_EQ(rowText(5), prompt + line.substr(0, 66) + "Z");
    EXPECT_EQ(rowText(6), padded(line.substr(66)));
    EXPECT_EQ(cursor(), (Cursor{6, 1}));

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
    e.run({K(ctrlEnd)});
    EXPECT_EQ(rowText(5), padded(prompt));
    EXPECT_EQ(rowText(6), padded(""));
    EXPECT_EQ(cursor(), (Cursor{5, lineColumn}));
}

TEST(LineEditor, ALineThatWrapsOnTheLastRowOfTheWindowScrollsIt) {
    Editor e(24);
    const std::string line = letters(67);
    e.run({S(line)});
    EXPECT_EQ(rowText(23), prompt + line);
    EXPECT_EQ(rowText(24), padded(""));
    EXPECT_EQ(cursor(), (Cursor{24, 1}));
    e.run({K(left), S("Q")});
    EXPECT_EQ(rowText(23), prompt + line.substr(0, 66) + "Q");
    EXPECT_EQ(cursor(), (Cursor{24, 1}));
    EXPECT_EQ(rowText(22), padded(""));
}

TEST(LineEditor, APromptEndingInColumn80StartsTheLineOnTheNextRow) {
    Editor e(promptRow, letters(80));
    EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
    e.run({S("ab")});
    EXPECT_EQ(rowText(promptRow + 1), padded("ab"));
    e.run({K(home)});
    EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
}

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
        e.run({S(letters(70)), K(home), K(enter)});
        EXPECT_TRUE(e.accepted);
        EXPECT_EQ(lineOf(e.edit), letters(70));
        EXPECT_EQ(cursor(), (Cursor{promptRow, lineColumn}));
    }
}

TEST(LineEditor, NoEchoWhenInputAndOutputAreBothRedirected) {
    platform::describeTerminal({});
    console::initConsoleModel(80, 25, 5, 14);
    EditState edit;
    console::startLine(edit);
    for (const KeyPair pair : {KeyPair{'a', 0}, {'b', 0}, {'c', 0}, left, {'X', 0}, home, {'Y', 0}, end, backspace}) {
        console::enterBatch(edit);
        console::applyKey(edit, console::classifyKey(pair.charCode, pair.scanCode));
    }
    console::enterBatch(edit);
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    EXPECT_EQ(lineOf(edit), "Yb");
    EXPECT_EQ(screenRows(), std::vector<std::string>(25, padded("")));
    EXPECT_EQ(cursor(), (Cursor{5, 14}));
}

TEST(LineEditor, BreakMovesBehindTheLineAndEndsTheRun) {
    for (const KeyPair pair : {KeyPair{3, 46}, KeyPair{0, 0}}) {
        SCOPED_TRACE(pair.charCode == 3 ? "Ctrl+C" : "Ctrl+Break");
        const auto result = testing_child::runInChild([pair] {
            Editor e;
            e.run({S("abcdef"), K(home), K(pair)});
        });
        EXPECT_TRUE(testing_child::endedWithZero(result)) << result.status;
        EXPECT_EQ(result.out, fixed::breakMark);
    }
}

struct ClassCase {
    KeyPair pair;
    EditAction action;
    std::uint8_t character;
};

TEST(KeyClasses, KeysFromTheKeyboard) {
    using Act = EditAction;
    std::vector<ClassCase> cases = {
        {enter, Act::accept, 0},         {ctrlM, Act::accept, 0},         {{3, 46}, Act::breakKey, 0},
        {{0, 0}, Act::breakKey, 0},      {esc, Act::eraseLine, 0},        {ctrlU, Act::eraseLine, 0},
        {ctrlEnd, Act::eraseToEnd, 0},   {ctrlE, Act::eraseToEnd, 0},     {home, Act::home, 0},
        {ctrlK, Act::home, 0},           {end, Act::end, 0},              {ctrlN, Act::end, 0},
        {left, Act::left, 0},            {ctrlBracket, Act::left, 0},     {right, Act::right, 0},
        {ctrlBackslash, Act::right, 0},  {ctrlLeft, Act::wordLeft, 0},    {ctrlB, Act::wordLeft, 0},
        {ctrlRight, Act::wordRight, 0},  {ctrlF, Act::wordRight, 0},      {ctrlJ, Act::noOperation, 0},
        {backspace, Act::backspace, 0},  {ctrlH, Act::backspace, 0},      {del, Act::deleteChar, 0},
        {tab, Act::tab, 0},              {ctrlI, Act::tab, 0},            {ins, Act::insert, 0},
        {ctrlR, Act::insert, 0},         {ctrlT, Act::labelRow, 0},       {{7, 34}, Act::bell, 0},
        {{12, 38}, Act::bell, 0},        {{30, 7}, Act::bell, 0},         {{31, 12}, Act::bell, 0},
        {{0, 72}, Act::bell, 0},         {{0, 80}, Act::bell, 0},         {{0, 73}, Act::bell, 0},
        {{0, 81}, Act::bell, 0},         {{0, 119}, Act::bell, 0},        {{0, 132}, Act::bell, 0},
        {{0, 118}, Act::bell, 0},        {{0, 15}, Act::bell, 0},         {{0, 3}, Act::bell, 0},
        {{0, 114}, Act::bell, 0},        {{224, 72}, Act::bell, 0},       {{240, 80}, Act::bell, 0},
        {{224, 71}, Act::home, 0},       {{224, 83}, Act::deleteChar, 0}, {{0, 59}, Act::silent, 0},
        {{0, 68}, Act::silent, 0},       {{0, 133}, Act::silent, 0},      {{0, 134}, Act::silent, 0},
        {{253, 0}, Act::dropped, 0},     {{224, 0}, Act::dropped, 0},     {{0, 1}, Act::dropped, 0},
        {{0, 141}, Act::dropped, 0},     {{0, 26}, Act::dropped, 0},      {{0, 39}, Act::dropped, 0},
        {{0, 51}, Act::dropped, 0},      {{0, 164}, Act::dropped, 0},     {{0, 255}, Act::dropped, 0},
        {{32, 57}, Act::character, 32},  {{'a', 30}, Act::character, 'a'}, {{127, 14}, Act::character, 127},
        {{255, 0}, Act::character, 255}, {{254, 0}, Act::character, 254}, {{'"', 40}, Act::character, '"'},
    };
    // Shift, Ctrl and Alt with the function keys, and the Alt keys, sound the bell.
    for (int scan = 84; scan <= 113; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    for (int scan = 135; scan <= 140; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    for (int scan = 120; scan <= 131; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    for (const auto& [first, last] : {std::pair{16, 25}, std::pair{30, 38}, std::pair{44, 50}}) {
        for (int scan = first; scan <= last; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    }
    // The control characters that carry no function are typed as characters.
    for (const int code : {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) {
        cases.push_back({{static_cast<std::uint8_t>(code), 0}, Act::character, static_cast<std::uint8_t>(code)});
    }
    for (const ClassCase& c : cases) {
        SCOPED_TRACE("(" + std::to_string(c.pair.charCode) + ", " + std::to_string(c.pair.scanCode) + ")");
        const EditKey key = console::classifyKey(c.pair.charCode, c.pair.scanCode);
        EXPECT_EQ(static_cast<int>(key.action), static_cast<int>(c.action));
        if (c.action == Act::character) {
            EXPECT_EQ(key.character, c.character);
        }
    }
}

TEST(KeyClasses, BytesFromARedirectedInput) {
    using Act = EditAction;
    const std::vector<std::pair<std::uint8_t, ClassCase>> cases = {
        {0, {{}, Act::character, 254}},   {13, {{}, Act::accept, 0}},       {10, {{}, Act::noOperation, 0}},
        {27, {{}, Act::eraseLine, 0}},    {8, {{}, Act::backspace, 0}},     {3, {{}, Act::breakKey, 0}},
        {9, {{}, Act::tab, 0}},           {7, {{}, Act::bell, 0}},          {224, {{}, Act::character, 224}},
        {240, {{}, Act::character, 240}}, {253, {{}, Act::character, 253}}, {127, {{}, Act::character, 127}},
        {1, {{}, Act::character, 1}},     {'x', {{}, Act::character, 'x'}}, {20, {{}, Act::labelRow, 0}},
    };
    for (const auto& [byte, c] : cases) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const EditKey key = console::classifyInputByte(byte);
        EXPECT_EQ(static_cast<int>(key.action), static_cast<int>(c.action));
        if (c.action == Act::character) {
            EXPECT_EQ(key.character, c.character);
        }
    }
}

// The real editor loop on keys typed ahead into the keyboard service.
class TypedAhead : public ::testing::Test {
protected:
    void SetUp() override {
        platform::discardTypedAhead();
        platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
        console::initConsoleModel(80, 25, promptRow, 1);
        // A loop that waits for a key that never comes ends the test instead.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        platform::discardTypedAhead();
    }
    static void type(const std::string& bytes) {
        platform::pushTypedBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    }
};

TEST_F(TypedAhead, InputItemTakesTheItemOfTheLine) {
    type("  north  \r");
    EXPECT_EQ(console::inputItem(prompt), "north");
    EXPECT_EQ(rowText(promptRow), padded(prompt + std::string("  north  ")));
    EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
}

TEST_F(TypedAhead, ARefusedLineIsAskedForAgain) {
    type("north, east\r\"north, east\"\r");
    EXPECT_EQ(console::inputItem(prompt), "north, east");
    EXPECT_EQ(rowText(5), padded(prompt + std::string("north, east")));
    EXPECT_EQ(rowText(6), padded(""));
    EXPECT_EQ(rowText(7), padded(fixed::redoFromStart));
    EXPECT_EQ(rowText(8), padded(prompt + std::string("\"north, east\"")));
    EXPECT_EQ(cursor(), (Cursor{9, 1}));
}

TEST_F(TypedAhead, EditLineEntersKeysTypedAheadInBatches) {
    console::printText(prompt);
    const std::string l250 = letters(250, 'a');
    type(l250 + "\r");
    EXPECT_EQ(console::editLine(), l250);
    // Typed ahead, bytes 241 to 256 form one batch, which is refused whole.
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, promptRow, 1);
    console::printText(prompt);
    type(l250 + "123456\r");
    EXPECT_EQ(console::editLine(), l250.substr(0, 240));
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, promptRow, 1);
    console::printText(prompt);
    type("abcdef\x1b[D\x1b[D\x1b[2~XY\r");  // Left, Left, Ins
    EXPECT_EQ(console::editLine(), "abcdXYef");
}

TEST_F(TypedAhead, PollKeyGivesTheKeyText) {
    using namespace std::string_literals;
    EXPECT_EQ(console::pollKey(), "");
    const std::pair<std::string, std::string> cases[] = {
        {"a", "a"},
        {"\x03", "\x03"},
        {"\r", "\r"},
        {"\t", "\t"},
        {"\x1bOP", "\0;"s},        // F1
        {"\x1b[24~", "\0\x86"s},   // F12
        {"\x1b[H", "\0G"s},        // Home
        {"\x1b[1;5D", "\0s"s},     // Ctrl+Left
        {"\xc3\xa9", "\x82"},      // a typed e acute is its code page byte
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes);
        EXPECT_EQ(console::pollKey(), text);
        EXPECT_EQ(console::pollKey(), "");
    }
    // A key without a text is taken and gives the empty text, even with
    // more keys waiting.
    for (const std::string& bytes : {"\x1b[1;5A"s, "\xc2\xb2"s}) {  // Ctrl+Up, the character 253
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes + "b");
        EXPECT_EQ(console::pollKey(), "");
        EXPECT_EQ(console::pollKey(), "b");
    }
    // Nothing is echoed and the cursor stays.
    EXPECT_EQ(screenRows(), std::vector<std::string>(25, padded("")));
    EXPECT_EQ(cursor(), (Cursor{promptRow, 1}));
}

// Any key press continues a page stop, also one that has no PC key; bytes
// that come from no key press never do.
TEST_F(TypedAhead, PollKeyTakesKeysWithoutAPcKeyButNoReplies) {
    using namespace std::string_literals;
    const std::string noPcKey = "\0\0"s;
    for (const std::string& bytes : {"\xe2\x82\xac"s,  // the euro sign, which code page 437 lacks
                                     "\x1b[99~"s,        // a sequence with no PC key
                                     "\x1b[97;7u"s,      // Ctrl+Alt+A
                                     "\x1b[8364u"s}) {   // the euro sign through the kitty protocol
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes);
        const std::string text = console::pollKey();
        EXPECT_EQ(text, noPcKey);
        EXPECT_NE(text, "\x1b");
        EXPECT_EQ(console::pollKey(), "");
    }
    // Paste markers, replies to queries and long reports give nothing at all.
    for (const std::string& bytes :
         {"\x1b[200~"s, "\x1b[201~"s, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"s, "\x1b[?1u"s,
          "\x1bP1$r2 q\x1b\\"s, "\x1b]11;rgb:0000/0000/0000\x07"s, "\x1b["s + std::string(40, '9') + "~"}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes);
        EXPECT_EQ(console::pollKey(), "");
        type("x");
        EXPECT_EQ(console::pollKey(), "x");
    }
    EXPECT_EQ(screenRows(), std::vector<std::string>(25, padded("")));
}

// (The bell for the euro sign is seen in the xterm tests.) Ctrl+H and 127 both erase.
TEST_F(TypedAhead, EditorTypesNothingForKeysWithoutAPcKeyNorForReplies) {
    console::printText(prompt);
    type("a\xe2\x82\xac" "b\x1b[99~c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c" "d\x1b[" + std::string(40, '9') +
         "~e\x08f\x7fg\r");
    EXPECT_EQ(console::editLine(), "abcdg");
}

}  // namespace
