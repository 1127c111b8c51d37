// SPDX-License-Identifier: GPL-2.0-or-later
// The console model under any bytes and any run of its operations: the
// cursor stays in the text window or on the bottom row, the column in 1 to
// W + 1, the output column at 1 or more, and no cell outside the W x H grid
// is ever written.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "console/screen.h"
#include "platform/terminal.h"
#include "platform/display.h"

namespace {

constexpr platform::Cell outsideMark{0xA5, 0x5A};
constexpr std::size_t maxTextBytes = 300;

void check(bool condition) {
    if (!condition) std::abort();
}

void markOutside() {
    console::ConsoleState& s = console::consoleState;
    for (int row = 1; row <= platform::maxRows; ++row) {
        for (int column = 1; column <= platform::maxColumns; ++column) {
            if (row > s.height || column > s.width) s.screen.cells[row - 1][column - 1] = outsideMark;
        }
    }
}

void checkCursor() {
    const console::ConsoleState& s = console::consoleState;
    check(s.windowTop == 1 && s.windowBottom == s.height - 1);
    check((s.cursorRow >= s.windowTop && s.cursorRow <= s.windowBottom) || s.cursorRow == s.height);
    check(s.cursorColumn >= 1 && s.cursorColumn <= s.width + 1);
    check(console::redirectedColumn() >= 1);
}

// A cell once written outside the grid keeps the mark broken, so one look
// at the end finds it.
void checkOutside() {
    const console::ConsoleState& s = console::consoleState;
    for (int row = 1; row <= platform::maxRows; ++row) {
        for (int column = 1; column <= platform::maxColumns; ++column) {
            if (row <= s.height && column <= s.width) continue;
            const platform::Cell& cell = s.screen.cells[row - 1][column - 1];
            check(cell.character == outsideMark.character && cell.attribute == outsideMark.attribute);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput in{data, size, maxTextBytes};
    const std::uint8_t shape = in.byte();
    static constexpr int heights[] = {25, 43, 50, 25};
    const int width = (shape & 1) != 0 ? 40 : 80;
    const int height = heights[(shape >> 1) & 3];
    const bool toDisplay = (shape & 8) == 0;
    const int startRow = 1 + in.byte() % height;
    const int startColumn = 1 + in.byte() % width;
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = toDisplay});
    console::initConsoleModel(width, height, startRow, startColumn);
    markOutside();
    checkCursor();
    const console::ConsoleState& s = console::consoleState;
    while (!in.empty()) {
        switch (in.byte() % 9) {
        case 0: console::printText(in.text()); break;
        case 1: console::printLine(in.text()); break;
        case 2: console::putChar(in.byte()); break;
        case 3: console::lineEnd(); break;
        case 4: console::advanceRow(); break;
        case 5: console::clearScreen(); break;
        case 6: {
            // Only the rows it accepts: any other ends the run with a report.
            const int row = 1 + in.byte() % height;
            const bool allowed = (row >= s.windowTop && row <= s.windowBottom) ||
                                 (row == height && !console::keyLabelsShown);
            if (allowed) console::setCursorRow(row);
            break;
        }
        case 7: console::printText(console::blanks(in.byte())); break;
        case 8:
            console::keyLabelsShown = !console::keyLabelsShown;
            console::drawLabelRow();
            break;
        }
        checkCursor();
    }
    checkOutside();
    return 0;
}
