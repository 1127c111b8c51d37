// SPDX-License-Identifier: GPL-2.0-or-later
// The console model as the unit tests read it: its rows as text and its
// cursor, for tests that compare screens; and a filler text to write.
#pragma once

#include <cstddef>
#include <ostream>
#include <string>
#include <vector>

#include "console/screen.h"

namespace model_rows {

// The character bytes of one model row, all of its width.
inline std::string rowText(int row) {
    const console::ConsoleState& s = console::consoleState;
    std::string text;
    for (int c = 1; c <= s.width; ++c) text.push_back(static_cast<char>(s.screen.cells[row - 1][c - 1].character));
    return text;
}

inline std::vector<std::string> screenRows() {
    std::vector<std::string> rows;
    for (int r = 1; r <= console::consoleState.height; ++r) rows.push_back(rowText(r));
    return rows;
}

struct Cursor {
    int row;
    int column;
    bool operator==(const Cursor&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const Cursor& c) {
    return out << "(" << c.row << "," << c.column << ")";
}

inline Cursor cursor() { return {console::consoleState.cursorRow, console::consoleState.cursorColumn}; }

// count letters from first on, round the alphabet: a text whose every cell
// can be told from its neighbours.
inline std::string letters(std::size_t count, char first = 'A') {
    std::string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char>(first + i % 26));
    return text;
}

}  // namespace model_rows
