// SPDX-License-Identifier: GPL-2.0-or-later
// The display's bytes interpreted by a terminal engine (libvterm): after
// every flush the terminal shows each model cell's code page 437 glyph,
// nothing outside the model, and the cursor where the model has it while a
// key is awaited. One scripted sequence per case that matters.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "vterm_screen.h"

namespace {

using namespace std::string_literals;
using vterm_screen::Op;
using vterm_screen::Step;

struct Case {
    const char* name;
    int width, height;    // the model
    int rows, columns;    // the terminal
    std::vector<Step> steps;
};

std::vector<Step> repeat(int count, const Step& step) { return std::vector<Step>(static_cast<std::size_t>(count), step); }

std::vector<Step> join(std::initializer_list<std::vector<Step>> parts) {
    std::vector<Step> steps;
    for (const auto& part : parts) steps.insert(steps.end(), part.begin(), part.end());
    return steps;
}

// Numbered lines, so that a row scrolled by one too many or too few shows.
std::vector<Step> numberedLines(int count, int length) {
    std::vector<Step> steps;
    for (int i = 1; i <= count; ++i) {
        std::string text = "line " + std::to_string(i) + " ";
        text.resize(static_cast<std::size_t>(length), static_cast<char>('a' + i % 26));
        steps.push_back({Op::printLine, 0, 0, text});
    }
    return steps;
}

const std::string fullRow(80, 'w');
const std::string allBytes = [] {
    std::string bytes;
    for (int byte = 0; byte < 256; ++byte) bytes.push_back(static_cast<char>(byte));
    return bytes;
}();

const Case cases[] = {
    {"ScrollingKeepsTheBottomRow", 80, 25, 25, 80,
     join({{{Op::labels}, {Op::cursorRow, 25}, {Op::print, 0, 0, "fixed"}, {Op::cursorRow, 1}},
           numberedLines(40, 60),
           {{Op::flush}, {Op::awaitKey}}})},
    {"ScrollingFlushedLineByLine", 80, 25, 25, 80,
     join({{{Op::cursorRow, 25}, {Op::print, 0, 0, "bottom row stays"}, {Op::cursorRow, 20}},
           join({numberedLines(1, 79), {{Op::flush}}, numberedLines(1, 80), {{Op::flush}},
                 numberedLines(1, 5), {{Op::awaitKey, 1}}}),
           repeat(6, {Op::lineEnd}),
           {{Op::flush}}})},
    {"PendingWrapThenLineEnd", 80, 25, 25, 80,
     {{Op::cursorRow, 24}, {Op::print, 0, 0, fullRow}, {Op::awaitKey}, {Op::lineEnd}, {Op::print, 0, 0, "next"},
      {Op::awaitKey}, {Op::print, 0, 0, fullRow}, {Op::print, 0, 0, "b"}, {Op::flush},
      {Op::cursorRow, 25}, {Op::print, 0, 0, fullRow}, {Op::awaitKey, 1}, {Op::lineEnd}, {Op::awaitKey}, {Op::end}}},
    {"PendingWrapOnAWiderTerminal", 80, 25, 30, 100,
     {{Op::print, 0, 0, fullRow}, {Op::awaitKey}, {Op::print, 0, 0, "x"}, {Op::awaitKey}, {Op::cursorRow, 25},
      {Op::print, 0, 0, fullRow}, {Op::flush}}},
    {"ClearOnALargerTerminal", 80, 25, 40, 120,
     join({numberedLines(30, 80), {{Op::cursorRow, 25}, {Op::print, 0, 0, "row 25"}, {Op::flush}, {Op::clear},
                                  {Op::print, 0, 0, "after the clear"}, {Op::awaitKey}}})},
    {"SmallerTerminalWhileScrolling", 80, 25, 20, 60,
     join({{{Op::cursorRow, 25}, {Op::print, 0, 0, "hidden bottom row"}, {Op::cursorRow, 1}},
           numberedLines(30, 75), {{Op::flush}}, numberedLines(3, 10), {{Op::awaitKey}},
           {{Op::cursorRow, 24}, {Op::print, 0, 0, "below the terminal"}, {Op::awaitKey, 1}, {Op::end}}})},
    {"ResizeMidPage", 80, 25, 25, 80,
     join({numberedLines(10, 70), {{Op::flush}, {Op::resize, 18, 50}}, numberedLines(8, 70),
           {{Op::flush}}, numberedLines(12, 30), {{Op::resize, 30, 100}, {Op::awaitKey}},
           numberedLines(4, 80), {{Op::resize, 25, 80}, {Op::flush}, {Op::awaitKey, 1}, {Op::end}}})},
    {"ResizeWhileAKeyIsAwaited", 80, 25, 25, 80,
     join({numberedLines(5, 20), {{Op::print, 0, 0, "prompt - "}, {Op::awaitKey}, {Op::resize, 12, 40},
                                 {Op::awaitKey}, {Op::resize, 25, 80}, {Op::awaitKey, 1}}})},
    {"ResumeRedrawsEverything", 80, 25, 25, 80,
     join({{{Op::labels}}, numberedLines(28, 50), {{Op::awaitKey, 1}, {Op::resume}, {Op::awaitKey, 1},
                                                  {Op::resume}, {Op::flush}}, numberedLines(2, 50),
           {{Op::flush}, {Op::end}}})},
    {"EveryByteAsItsGlyph", 80, 25, 25, 80,
     {{Op::print, 0, 0, "\x1b[2J\x1b]0;t\x07 shown, not obeyed"}, {Op::lineEnd}, {Op::glyph, 27},
      {Op::glyph, 8}, {Op::glyph, 127}, {Op::glyph, 10}, {Op::glyph, 13}, {Op::glyph, 0}, {Op::glyph, 255},
      {Op::lineEnd}, {Op::print, 0, 0, allBytes.substr(32)}, {Op::flush}, {Op::print, 0, 0, allBytes},
      {Op::awaitKey}}},
    {"ControlBytesMoveTheCursor", 80, 25, 25, 80,
     {{Op::print, 0, 0, "ab\tc\x1c\x1c" "d\x1d\x1d\x1e" "e\x1f\x1f" "f\x0b" "g"}, {Op::awaitKey},
      {Op::print, 0, 0, "h\x0c" "after form feed\x07"}, {Op::awaitKey}}},
    {"FortyColumnsFiftyRows", 40, 50, 25, 80,
     join({{{Op::cursorRow, 50}, {Op::print, 0, 0, std::string(40, 'z')}, {Op::labels}, {Op::cursorRow, 1}},
           numberedLines(60, 40), {{Op::awaitKey}, {Op::resize, 60, 30}, {Op::awaitKey, 1}}})},
    // The end after a full row of a 40-column model on a wider terminal:
    // the cursor waits to wrap, and is given back on the model's last column.
    {"FortyColumnsEndWaitingToWrapOnAWiderTerminal", 40, 25, 16, 43,
     {{Op::print, 0, 0, std::string(40, 'x')}, {Op::flush}, {Op::end}}},
    {"OverwriteWithShorterText", 80, 25, 25, 80,
     {{Op::print, 0, 0, std::string(20, 'L')}, {Op::flush}, {Op::cursorRow, 1}, {Op::lineEnd},
      {Op::cursorRow, 1}, {Op::print, 0, 0, "short"}, {Op::awaitKey}, {Op::print, 0, 0, "LLLLLL"},
      {Op::awaitKey}}},
};

// The first difference after the case's steps, empty when none, with the
// steps that led to it.
std::string differenceIn(const Case& c, bool pseudoTerminal) {
    vterm_screen::Session session;
    vterm_screen::openSession(session, c.width, c.height, c.rows, c.columns, pseudoTerminal);
    for (const Step& step : c.steps) {
        if (!session.difference.empty()) break;
        vterm_screen::runStep(session, step);
    }
    std::string difference = session.difference;
    if (!difference.empty()) difference += "\nafter the steps\n" + vterm_screen::stepsText(session);
    vterm_screen::closeSession(session);
    return difference;
}

// Each case on a memory file, where the display takes the terminal's size
// as told at start-up, and on a pseudo-terminal, where it asks with
// TIOCGWINSZ and a resize is the terminal's own.
TEST(DisplayOnTerminal, ShowsTheModelAfterEveryFlush) {
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string onFile = differenceIn(c, false);
        EXPECT_TRUE(onFile.empty()) << onFile;
        const std::string onPseudoTerminal = differenceIn(c, true);
        EXPECT_TRUE(onPseudoTerminal.empty()) << "on a pseudo-terminal: " << onPseudoTerminal;
    }
}

// The oracle itself: a cell the display never drew is found.
TEST(DisplayOracle, FindsACellTheTerminalLacks) {
    vterm_screen::Session session;
    vterm_screen::openSession(session, 80, 25, 25, 80);
    vterm_screen::runStep(session, {Op::print, 0, 0, "seen"});
    vterm_screen::runStep(session, {Op::flush});
    const bool sameBefore = session.difference.empty();
    console::consoleState.screen.cells[2][5].character = 'Q';  // behind the display's back
    vterm_screen::compare(session, false, false);
    const std::string difference = session.difference;
    vterm_screen::closeSession(session);
    EXPECT_TRUE(sameBefore);
    EXPECT_NE(difference.find("cell (3, 6) holds byte 81"), std::string::npos) << difference;
}

}  // namespace
