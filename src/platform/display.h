// SPDX-License-Identifier: GPL-2.0-or-later
// The display: mirrors the console model's cells onto the terminal with
// absolute cursor positioning, so nothing depends on the terminal's own
// wrapping or scrolling. Output is collected and written once per flush.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

constexpr int maxColumns = 80;
constexpr int maxRows = 50;

// Light grey on black: the attribute of every cell at start-up and of
// every blank the model writes.
constexpr std::uint8_t normalAttribute = 7;

struct Cell {
    std::uint8_t character;
    std::uint8_t attribute;
};

struct CellGrid {
    Cell cells[maxRows][maxColumns];  // [row - 1][column - 1]
};

enum class CursorShape { overwrite, insert };

// Whether a display exists to draw on.
bool displayPresent();
// Whether anything has been drawn on the display during the run.
bool displayTouched();

// Brings the terminal's cells up to the model's grid (into the output buffer).
void displaySync(const CellGrid& grid);
// Scrolls rows top to bottom up by one, the row below untouched.
void displayScroll(int top, int bottom);
// Blanks the whole terminal.
void displayClear();
void displayBell();
// Text is about to reach the display's terminal outside the model (a report
// before anything was drawn): the attributes another program left on are
// reset first, once; the display stays untouched.
void displayBeforePlainText();
// The cursor is hidden while output is written; shown only while a key is awaited.
void displayShowCursor(const CellGrid& grid, int row, int column, CursorShape shape);
void displayHideCursor();
// Puts the terminal's cursor on a model cell. The display knows no model
// geometry: cells outside the model stay blank, and the caller gives a cell
// inside it (not the column past the last, where a wrap waits).
void displayPlaceCursor(const CellGrid& grid, int row, int column);
// Forgets what the terminal shows and draws every cell again.
void displayRedrawAll(const CellGrid& grid);
// Writes the collected bytes, and tail behind them, in one write.
void displayFlush(const char* tail = nullptr, std::size_t tailLength = 0);

// The restore sequence for the end of the run, appended to out; length
// written; row and column as for displayPlaceCursor. Sent at the end of
// the run and, prepared in advance, by the signal handlers.
std::size_t displayRestoreBytes(char* out, std::size_t capacity, int row, int column);

// The bytes sent to show one cell's character (the code page 437 glyph).
std::size_t glyphBytes(std::uint8_t character, char* out);

}  // namespace platform
