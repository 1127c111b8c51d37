// SPDX-License-Identifier: GPL-2.0-or-later
// The console model: the PC text screen as a grid of cells with its cursor,
// and every operation that writes to it. The model is the truth; the
// display mirrors it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/display.h"

namespace console {

struct ConsoleState {
    std::uint8_t width;
    std::uint8_t height;
    std::uint8_t windowTop;
    std::uint8_t windowBottom;
    std::uint8_t cursorRow;
    std::uint8_t cursorColumn;
    std::uint8_t textAttribute;
    platform::CellGrid screen;
};

extern ConsoleState consoleState;
// The function-key label row on the bottom row, switched by Ctrl+T.
extern bool keyLabelsShown;

// Fills the console state from the display at start-up; draws nothing.
void initConsole();
// The same for a given geometry and start cursor. The key source and the
// text sink (console/streams.h) are chosen from platform::terminal as it
// stands now; the choice holds until the model is set up again.
void initConsoleModel(int width, int height, int cursorRow, int cursorColumn);
// The column of the line a redirected standard output is on, from 1: the
// fit rule of a text reads it. Set for a test that starts mid-line.
unsigned redirectedColumn();
void setRedirectedColumn(unsigned column);

void clearScreen();
void setCursorRow(int row);
void printText(std::string_view text);
void printLine(std::string_view text);
std::string blanks(int count);
void putChar(std::uint8_t byte);
// The editor's echo: the byte goes into a cell whatever its value.
void putGlyph(std::uint8_t byte);
void lineEnd();
void advanceRow();
void restoreConsole();
// The column the display's cursor shows for the model's cursor: the column
// past the last, where a wrap waits, shows as the last.
int displayCursorColumn();

// The run frame's report text (error and break reports, the pause text),
// line ends as 13, 10. Before the run has drawn anything it goes straight
// to standard output, where the terminal's own cursor and scrolling place
// it, and the model follows its line ends. Once the display mirrors the
// model, the text goes into the model's cells instead, its line ends
// scrolling the text window as the terminal scrolls: bytes written past the
// model would land on rows the model does not know, and the next text,
// placed by the model, would overwrite them. Text that standard output
// refuses goes to standard error.
void writeReportText(std::string_view bytes);

// Draws or blanks the label row on the bottom row, as keyLabelsShown says.
void drawLabelRow();

// Sends what was written so far: the display's changed cells and the bytes
// for a redirected standard output, one write for each. Called before every
// wait for a key, after each listed record and after the search line. A
// redirected standard output that refuses the bytes ends the run.
void flushOutput();
// The display's part of flushOutput alone: its changed cells, and the
// restore bytes prepared for the signal handlers.
void flushDisplay();
// Brings the display back after a stop or a resize of the terminal; true
// when it did.
bool serviceRedraw();

// The line editor's cursor moves. moveCursorBack: cells cells back, from
// column 1 to the last column of the row above (never above row 1).
// cursorWrapPending: the cursor waits in the column past the last.
// cursorPlace and placeCursor: where the cursor stands, and putting it back
// there.
struct CursorPlace {
    std::uint8_t row;
    std::uint8_t column;
};
void moveCursorBack(int cells);
bool cursorWrapPending();
CursorPlace cursorPlace();
void placeCursor(CursorPlace place);

}  // namespace console
