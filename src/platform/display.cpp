// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/display.h"

#include <cstring>
#include <string>
#include <string_view>

#include <sys/ioctl.h>

#include "platform/cp437.h"
#include "platform/files.h"
#include "platform/sequences.h"
#include "platform/terminal.h"

namespace platform {

namespace {

// What the terminal shows of the model's area, so that a flush sends only
// the cells that changed. Before the first clear it holds blanks: cells the
// run never writes keep whatever the user's screen showed.
struct DisplayState {
    int visibleColumns = maxColumns;  // the part of the grid the terminal can show
    int visibleRows = maxRows;
    bool touched = false;
    bool attributesReset = false;  // the reset has been sent since the run began
    bool cursorHidden = false;
    bool shapeChanged = false;
    int shape = -1;           // the shape last set, as CursorShape, or -1
    int regionTop = 0;        // the scroll region set on the terminal, 0 if none
    int regionBottom = 0;
    int terminalRow = 0;      // where the terminal's cursor stands, 0 if unknown
    int terminalColumn = 0;
    CellGrid shown;
    std::string out;
};

DisplayState display;

void blankGrid(CellGrid& grid) {
    for (auto& row : grid.cells) {
        for (Cell& cell : row) cell = Cell{32, normalAttribute};
    }
}

struct ShownInit {
    ShownInit() { blankGrid(display.shown); }
};
ShownInit shownInit;

void readTerminalSize() {
    int columns = terminal.setup.columns;
    int rows = terminal.setup.rows;
    winsize size{};
    if (terminal.setup.displayFd >= 0 && ioctl(terminal.setup.displayFd, TIOCGWINSZ, &size) == 0 &&
        size.ws_col > 0 && size.ws_row > 0) {
        columns = size.ws_col;
        rows = size.ws_row;
    }
    // A terminal that cannot tell its size is taken to be as large as the
    // grid. Cells outside the model are blank and stay so, so a terminal
    // larger than the model gets nothing sent there.
    display.visibleColumns = columns > 0 && columns < maxColumns ? columns : maxColumns;
    display.visibleRows = rows > 0 && rows < maxRows ? rows : maxRows;
}

void append(std::string_view bytes) { display.out.append(bytes); }

void moveTerminalCursor(int row, int column) {
    if (display.terminalRow == row && display.terminalColumn == column) return;
    char bytes[sequence::longestWritten];
    display.out.append(bytes, sequence::cursorPosition(bytes, row, column));
    display.terminalRow = row;
    display.terminalColumn = column;
}

// The first drawing of the run reads the terminal's size and hides its
// cursor; from then on the display counts as touched, and every end of the
// run gives it back.
void startDrawing() {
    if (display.touched) return;
    display.touched = true;
    readTerminalSize();
    // Attributes another program left on would colour every drawn cell.
    append(sequence::resetAttributes);
    display.attributesReset = true;
    append(sequence::hideCursor);
    display.cursorHidden = true;
}

void appendGlyph(std::uint8_t character) {
    char bytes[4];
    display.out.append(bytes, glyphBytes(character, bytes));
}

bool sameCell(const Cell& a, const Cell& b) {
    return a.character == b.character && a.attribute == b.attribute;
}

// Columns the cursor may skip over by rewriting unchanged cells, when that
// is shorter than positioning it.
constexpr int shortGap = 4;

void syncRow(const CellGrid& grid, int row) {
    const Cell* model = grid.cells[row - 1];
    Cell* shown = display.shown.cells[row - 1];
    for (int column = 1; column <= display.visibleColumns; ++column) {
        if (sameCell(model[column - 1], shown[column - 1])) continue;
        const int gap = column - display.terminalColumn;
        if (display.terminalRow == row && gap > 0 && gap <= shortGap) {
            bool plain = true;
            for (int c = display.terminalColumn; c < column; ++c) {
                const std::uint8_t ch = shown[c - 1].character;
                if (ch < 32 || ch > 126) plain = false;
            }
            if (plain) {
                for (int c = display.terminalColumn; c < column; ++c) appendGlyph(shown[c - 1].character);
                display.terminalColumn = column;
            }
        }
        moveTerminalCursor(row, column);
        appendGlyph(model[column - 1].character);
        shown[column - 1] = model[column - 1];
        // Past the terminal's last column its cursor waits to wrap; where it
        // then stands differs between terminals, so it counts as unknown.
        display.terminalColumn = column + 1;
        if (display.terminalColumn > display.visibleColumns) display.terminalRow = 0;
    }
}

}  // namespace

bool displayPresent() { return terminal.setup.displayFd >= 0; }

bool displayTouched() { return display.touched; }

std::size_t glyphBytes(std::uint8_t character, char* out) {
    if (character == 0 || character == 32) {
        out[0] = ' ';
        return 1;
    }
    if (character > 32 && character < 127) {
        out[0] = static_cast<char>(character);
        return 1;
    }
    // Byte 255 is the no-break space: blank to the eye, and the Linux
    // console's own 0xFF cell.
    if (terminal.setup.utf8) return encodeUtf8(cp437ToUnicode[character], out);
    // Without UTF-8 the glyph cannot be shown; a mark shows that a cell
    // holds something, and byte 255 stays blank.
    out[0] = character == 255 ? ' ' : '?';
    return 1;
}

void displaySync(const CellGrid& grid) {
    if (!displayPresent()) return;
    // A model that holds nothing new leaves an untouched display alone: the
    // run has then drawn nothing, and the end must not move the cursor.
    if (!display.touched && std::memcmp(&grid, &display.shown, sizeof grid) == 0) return;
    startDrawing();
    for (int row = 1; row <= display.visibleRows; ++row) syncRow(grid, row);
}

void displayScroll(int top, int bottom) {
    if (!displayPresent()) return;
    startDrawing();
    const int visibleBottom = bottom < display.visibleRows ? bottom : display.visibleRows;
    if (top > visibleBottom) return;
    if (display.regionTop != top || display.regionBottom != visibleBottom) {
        char bytes[sequence::longestWritten];
        display.out.append(bytes, sequence::scrollRegion(bytes, top, visibleBottom));
        display.regionTop = top;
        display.regionBottom = visibleBottom;
        display.terminalRow = 0;  // setting the region homes the cursor
    }
    moveTerminalCursor(visibleBottom, 1);
    append(sequence::indexLine);
    for (int row = top; row < visibleBottom; ++row) {
        std::memcpy(display.shown.cells[row - 1], display.shown.cells[row], sizeof display.shown.cells[row]);
    }
    for (Cell& cell : display.shown.cells[visibleBottom - 1]) cell = Cell{32, normalAttribute};
}

void displayClear() {
    if (!displayPresent()) return;
    startDrawing();
    append(sequence::homeAndClear);
    blankGrid(display.shown);
    display.terminalRow = 1;
    display.terminalColumn = 1;
}

void displayBeforePlainText() {
    if (!displayPresent() || display.attributesReset) return;
    append(sequence::resetAttributes);
    display.attributesReset = true;
}

void displayBell() {
    if (!displayPresent()) return;
    startDrawing();
    append(sequence::bell);
}

void displayShowCursor(const CellGrid& grid, int row, int column, CursorShape shape) {
    if (!displayPresent()) return;
    displaySync(grid);
    const int wanted = static_cast<int>(shape);
    if (display.shape != wanted) {
        if (terminal.setup.linuxConsole) {
            append(shape == CursorShape::overwrite ? sequence::linuxUnderlineCursor : sequence::linuxHalfBlockCursor);
        } else {
            char bytes[sequence::longestWritten];
            const int style = shape == CursorShape::overwrite ? sequence::overwriteCursorStyle : sequence::insertCursorStyle;
            display.out.append(bytes, sequence::cursorStyle(bytes, style));
        }
        display.shape = wanted;
        display.shapeChanged = true;
    }
    displayPlaceCursor(grid, row, column);
    if (display.cursorHidden) {
        append(sequence::showCursor);
        display.cursorHidden = false;
    }
}

void displayHideCursor() {
    if (!displayPresent() || display.cursorHidden) return;
    append(sequence::hideCursor);
    display.cursorHidden = true;
}

void displayPlaceCursor(const CellGrid& grid, int row, int column) {
    if (!displayPresent()) return;
    displaySync(grid);
    if (column > display.visibleColumns) column = display.visibleColumns;
    if (row > display.visibleRows) row = display.visibleRows;
    if (row < 1) row = 1;
    if (column < 1) column = 1;
    moveTerminalCursor(row, column);
}

void displayRedrawAll(const CellGrid& grid) {
    if (!displayPresent() || !display.touched) return;
    readTerminalSize();
    // The terminal may have been used by others meanwhile: nothing it
    // shows or keeps set can be trusted.
    append(sequence::resetScrollRegion);
    append(sequence::resetAttributes);
    append(sequence::hideCursor);
    append(sequence::homeAndClear);
    display.regionTop = display.regionBottom = 0;
    display.cursorHidden = true;
    display.shape = -1;
    blankGrid(display.shown);
    display.terminalRow = 1;
    display.terminalColumn = 1;
    displaySync(grid);
}

void displayFlush(const char* tail, std::size_t tailLength) {
    if (tailLength > 0) display.out.append(tail, tailLength);
    if (display.out.empty()) return;
    if (terminal.setup.displayFd >= 0) writeAll(terminal.setup.displayFd, display.out.data(), display.out.size());
    display.out.clear();
}

namespace {

// The cursor shape the user had: the reported style, or the terminal's
// default where none was reported; the Linux console has its own reset.
std::size_t cursorShapeRestoreBytes(char* out) {
    if (terminal.setup.linuxConsole) return sequence::linuxCursorReset.copy(out, sequence::linuxCursorReset.size());
    return sequence::cursorStyle(out, terminal.cursorStyle < 0 ? sequence::defaultCursorStyle : terminal.cursorStyle);
}

}  // namespace

std::size_t displayRestoreBytes(char* out, std::size_t capacity, int row, int column) {
    // Called from signal handlers too: no allocation, only the plain fields.
    if (!display.touched || capacity < 64) return 0;
    std::size_t length = 0;
    if (display.regionTop != 0) length += sequence::resetScrollRegion.copy(out + length, sequence::resetScrollRegion.size());
    if (column > display.visibleColumns) column = display.visibleColumns;
    if (row > display.visibleRows) row = display.visibleRows;
    if (row < 1) row = 1;
    if (column < 1) column = 1;
    length += sequence::cursorPosition(out + length, row, column);
    if (display.shapeChanged) length += cursorShapeRestoreBytes(out + length);
    // The attributes as the run leaves them: reset, whatever was sent meanwhile.
    length += sequence::resetAttributes.copy(out + length, sequence::resetAttributes.size());
    length += sequence::showCursor.copy(out + length, sequence::showCursor.size());
    return length;
}

}  // namespace platform
