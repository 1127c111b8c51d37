// SPDX-License-Identifier: GPL-2.0-or-later
// Every control sequence tolvar sends to the terminal, in one list: the
// fixed ones as named constants, the ones with numbers through one CSI
// writer. Nothing here allocates, so the signal handlers' prepared restore
// bytes come from the same names.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace platform::sequence {

// ---- Drawing ----
constexpr std::string_view resetAttributes = "\x1b[0m";   // SGR 0: the terminal's default colours
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view homeAndClear = "\x1b[H\x1b[2J";
constexpr std::string_view resetScrollRegion = "\x1b[r";  // the whole screen scrolls; homes the cursor
constexpr std::string_view indexLine = "\x1b" "D";             // at the region's bottom it scrolls the region only
constexpr std::string_view bell = "\x07";

// ---- Cursor shapes ----
// DECSCUSR numbers: a steady underline for overwrite, a steady block for insert.
constexpr int overwriteCursorStyle = 4;
constexpr int insertCursorStyle = 2;
constexpr int defaultCursorStyle = 0;
// The Linux console's own shapes, and its reset.
constexpr std::string_view linuxUnderlineCursor = "\x1b[?2c";
constexpr std::string_view linuxHalfBlockCursor = "\x1b[?4c";
constexpr std::string_view linuxCursorReset = "\x1b[?0c";

// ---- The kitty keyboard protocol: "disambiguate" (1) pushed, then popped ----
constexpr std::string_view kittyPush = "\x1b[>1u";
constexpr std::string_view kittyPop = "\x1b[<u";

// ---- Start-up questions ----
constexpr std::string_view cursorPositionQuery = "\x1b[6n";
constexpr std::string_view kittyFlagsQuery = "\x1b[?u";
constexpr std::string_view cursorStyleQuery = "\x1bP$q q\x1b\\";  // DECRQSS for DECSCUSR
constexpr std::string_view deviceAttributesQuery = "\x1b[c";       // answered by every terminal

// The longest sequence the writers below make.
constexpr std::size_t longestWritten = 32;

// The one CSI writer: ESC [, the numbers in decimal separated by ';', then
// final (intermediate and final bytes), into out; the length written.
inline std::size_t writeCsi(char* out, std::initializer_list<int> numbers, std::string_view final) {
    std::size_t length = 0;
    out[length++] = '\x1b';
    out[length++] = '[';
    bool first = true;
    for (const int number : numbers) {
        if (!first) out[length++] = ';';
        first = false;
        char digits[12];
        std::size_t count = 0;
        unsigned value = number < 0 ? 0u : static_cast<unsigned>(number);
        do {
            digits[count++] = static_cast<char>('0' + value % 10);
            value /= 10;
        } while (value != 0 && count < sizeof digits);
        while (count > 0) out[length++] = digits[--count];
    }
    length += final.copy(out + length, final.size());
    return length;
}

// CUP: the cursor to a cell, 1-based.
inline std::size_t cursorPosition(char* out, int row, int column) { return writeCsi(out, {row, column}, "H"); }
// DECSTBM: the rows top to bottom scroll; homes the cursor.
inline std::size_t scrollRegion(char* out, int top, int bottom) { return writeCsi(out, {top, bottom}, "r"); }
// DECSCUSR: the cursor's shape by its number.
inline std::size_t cursorStyle(char* out, int style) { return writeCsi(out, {style}, " q"); }

}  // namespace platform::sequence
