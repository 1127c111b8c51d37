// The console model's rows as text, for tests that compare screens.
#pragma once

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

}  // namespace model_rows
