// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor under any keys: the cursor stays within the line, the
// line within 255 bytes, and after every key the cells behind the prompt
// show exactly the line, blanks where removed bytes stood, with the
// console's cursor on the cell of the line's cursor.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "console/input.h"
#include "console/screen.h"
#include "platform/terminal.h"

namespace {

constexpr int width = 80;
constexpr int height = 25;
// The line never reaches the bottom of the window from these rows, so
// nothing scrolls and the line stays where it started.
constexpr int lastStartRow = 19;
constexpr char prompt[] = "Search for - ";

void check(bool condition) {
    if (!condition) std::abort();
}

struct Place {
    int row;
    int column;
};

// The cell of line position index for a line starting at start.
Place placeOf(Place start, int index) {
    const int offset = start.column - 1 + index;
    return Place{start.row + offset / width, offset % width + 1};
}

void checkLine(const console::EditState& edit, Place start, int widest) {
    check(edit.cursorIndex <= edit.lineLength);
    check(edit.lineLength <= console::maxLineLength);
    check(edit.pendingCount <= console::maxPendingChars);
    const console::ConsoleState& s = console::consoleState;
    for (int i = 0; i < widest; ++i) {
        const Place at = placeOf(start, i);
        const std::uint8_t expected = i < edit.lineLength ? edit.lineText[i] : 32;
        check(s.screen.cells[at.row - 1][at.column - 1].character == expected);
    }
    const Place cursor = placeOf(start, edit.cursorIndex);
    check(s.cursorRow == cursor.row && s.cursorColumn == cursor.column);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const int row = 1 + data[0] % lastStartRow;
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(width, height, row, 1 + data[1] % width);
    console::printText(prompt);
    console::EditState edit;
    console::startLine(edit);
    const Place start{console::consoleState.cursorRow, console::consoleState.cursorColumn};
    int widest = 0;
    for (std::size_t i = 2; i + 1 < size; i += 2) {
        // Both bytes pick a key: a character code and, for extended keys, a scan code.
        const console::EditKey key = console::classifyKey(data[i], data[i + 1]);
        // The break key ends the run; it is the frame's to test.
        if (key.action == console::EditAction::breakKey) continue;
        const bool accepted = console::applyKey(edit, key);
        if (accepted) break;
        // Typed characters wait in the batch until the next key that is no character.
        if (key.action == console::EditAction::character && (i + 3 >= size || (data[i + 2] & 1) != 0)) {
            console::enterBatch(edit);
        }
        if (edit.pendingCount == 0) {
            if (edit.lineLength > widest) widest = edit.lineLength;
            checkLine(edit, start, widest);
        }
    }
    return 0;
}
