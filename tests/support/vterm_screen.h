// SPDX-License-Identifier: GPL-2.0-or-later
// The display renderer checked against a terminal engine: the console model
// is driven through steps, every byte the display sends goes into a libvterm
// screen of the terminal's size, and after each flush that screen must show
// what the model holds. Shared by the unit test's scripted cases and the
// fuzz target, so that a fuzz finding can be pasted into the table.
#pragma once

#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <termios.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include <vterm.h>

#include "console/screen.h"
#include "platform/display.h"
#include "platform/terminal.h"

namespace vterm_screen {

// Code page 437 as Unicode, written out from the code page itself (bytes 0
// and 32 are blank and handled apart).
constexpr char32_t codePage437[256] = {
    0x0000, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9, 0x2642,
    0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC, ' ',    '!',    '"',    '#',
    '$',    '%',    '&',    '\'',   '(',    ')',    '*',    '+',    ',',    '-',    '.',    '/',
    '0',    '1',    '2',    '3',    '4',    '5',    '6',    '7',    '8',    '9',    ':',    ';',
    '<',    '=',    '>',    '?',    '@',    'A',    'B',    'C',    'D',    'E',    'F',    'G',
    'H',    'I',    'J',    'K',    'L',    'M',    'N',    'O',    'P',    'Q',    'R',    'S',
    'T',    'U',    'V',    'W',    'X',    'Y',    'Z',    '[',    '\\',   ']',    '^',    '_',
    '`',    'a',    'b',    'c',    'd',    'e',    'f',    'g',    'h',    'i',    'j',    'k',
    'l',    'm',    'n',    'o',    'p',    'q',    'r',    's',    't',    'u',    'v',    'w',
    'x',    'y',    'z',    '{',    '|',    '}',    '~',    0x2302, 0x00C7, 0x00FC, 0x00E9, 0x00E2,
    0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9, 0x00FF, 0x00D6, 0x00DC, 0x00A2,
    0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F, 0x255A, 0x2554, 0x2569, 0x2566,
    0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580, 0x03B1, 0x00DF, 0x0393, 0x03C0,
    0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248, 0x00B0, 0x2219, 0x00B7, 0x221A,
    0x207F, 0x00B2, 0x25A0, 0x00A0,
};

enum class Op {
    print,      // printText(text)
    printLine,  // printLine(text)
    putChar,    // putChar(a)
    glyph,      // putGlyph(a), the editor's echo
    lineEnd,
    advanceRow,
    clear,
    cursorRow,  // setCursorRow(a)
    labels,     // switch the label row and draw it
    bell,
    flush,      // a page stop's wait: flush, then any redraw that is due
    awaitKey,   // the editor's wait: cursor shown (a: 1 insert shape), flush, redraw if due, hide
    resize,     // the terminal becomes a rows by b columns; a redraw is due
    resume,     // the process was stopped and continued; a redraw is due
    end,        // the end of the run: the last changes and the restore bytes
};

struct Step {
    // Written out so that table entries may leave out what a step does not use.
    Step(Op op_, int a_ = 0, int b_ = 0, std::string text_ = {}) : op(op_), a(a_), b(b_), text(std::move(text_)) {}
    Op op;
    int a = 0;
    int b = 0;
    std::string text;
};

struct Session {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    int rows = 0;
    int columns = 0;
    bool cursorVisible = true;
    int cursorShape = VTERM_PROP_CURSORSHAPE_BLOCK;
    bool redrawDue = false;
    int displayFd = -1;
    int masterFd = -1;  // with a pseudo-terminal: its master side, else -1
    std::vector<Step> steps;  // every step so far, for the report
    std::string difference;   // the first difference found, empty while none
};

inline int onTermProp(VTermProp prop, VTermValue* value, void* user) {
    Session& s = *static_cast<Session*>(user);
    if (prop == VTERM_PROP_CURSORVISIBLE) s.cursorVisible = value->boolean != 0;
    if (prop == VTERM_PROP_CURSORSHAPE) s.cursorShape = value->number;
    return 1;
}

inline const VTermScreenCallbacks screenCallbacks = [] {
    VTermScreenCallbacks callbacks{};
    callbacks.settermprop = onTermProp;
    return callbacks;
}();

// The display writes into a memory file, where it cannot tell the
// terminal's size by TIOCGWINSZ and takes terminal.setup.columns and
// terminal.setup.rows instead; or into a pseudo-terminal, whose size only
// TIOCGWINSZ tells.
inline void setTerminalSize(Session& s, int rows, int columns) {
    s.rows = rows;
    s.columns = columns;
    platform::TerminalSetup setup = platform::terminalSetup();
    if (s.masterFd >= 0) {
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        if (ioctl(s.masterFd, TIOCSWINSZ, &size) != 0) s.difference = "could not size the pseudo-terminal";
        setup.rows = 0;
        setup.columns = 0;
    } else {
        setup.rows = rows;
        setup.columns = columns;
    }
    platform::describeTerminal(setup);
}

// A new terminal of the given size showing a blank screen, and a model of
// width by height whose cursor starts at (1, 1).
inline void openSession(Session& s, int width, int height, int rows, int columns, bool pseudoTerminal = false) {
    if (pseudoTerminal) {
        termios raw{};
        cfmakeraw(&raw);
        if (openpty(&s.masterFd, &s.displayFd, nullptr, &raw, nullptr) != 0) {
            s.difference = "could not open a pseudo-terminal";
            s.masterFd = s.displayFd = -1;
        }
    } else {
        s.displayFd = memfd_create("vterm-display", 0);
    }
    // A UTF-8 terminal that standard output reaches, as start-up finds one.
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true, .displayFd = s.displayFd, .utf8 = true});
    setTerminalSize(s, rows, columns);
    s.vt = vterm_new(rows, columns);
    vterm_set_utf8(s.vt, 1);
    s.screen = vterm_obtain_screen(s.vt);
    vterm_screen_set_callbacks(s.screen, &screenCallbacks, &s);
    vterm_screen_reset(s.screen, 1);
    console::initConsoleModel(width, height, 1, 1);
    // The display's record of the terminal outlives one session: a redraw
    // makes it forget what an earlier terminal showed.
    if (platform::displayTouched()) {
        platform::displayRedrawAll(console::consoleState.screen);
        platform::displayFlush();
    }
}

inline void closeSession(Session& s) {
    if (s.vt != nullptr) vterm_free(s.vt);
    if (s.displayFd >= 0) close(s.displayFd);
    if (s.masterFd >= 0) close(s.masterFd);
    s.vt = nullptr;
    s.displayFd = s.masterFd = -1;
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
}

// Marks the end of what the display wrote into a pseudo-terminal; an
// operating system command that the terminal ignores.
constexpr char endMark[] = "\x1b]7777;end\x07";

// What the display wrote into the pseudo-terminal since the last time: read
// up to a mark written behind it, with a generous limit for a stuck read.
inline std::string readPseudoTerminal(Session& s) {
    constexpr int waitLimitMs = 10000;
    const std::string mark = endMark;
    std::string bytes;
    if (write(s.displayFd, mark.data(), mark.size()) != static_cast<ssize_t>(mark.size())) {
        s.difference = "could not mark the pseudo-terminal's bytes";
        return bytes;
    }
    while (bytes.size() < mark.size() || bytes.compare(bytes.size() - mark.size(), mark.size(), mark) != 0) {
        pollfd ready{s.masterFd, POLLIN, 0};
        char chunk[4096];
        const ssize_t got = poll(&ready, 1, waitLimitMs) == 1 ? read(s.masterFd, chunk, sizeof chunk) : -1;
        if (got <= 0) {
            s.difference = "the pseudo-terminal's bytes did not arrive";
            return bytes;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    bytes.resize(bytes.size() - mark.size());
    return bytes;
}

// Feeds what the display wrote since the last time into the terminal.
inline void pump(Session& s) {
    if (s.masterFd >= 0) {
        const std::string bytes = readPseudoTerminal(s);
        vterm_input_write(s.vt, bytes.data(), bytes.size());
        return;
    }
    const off_t length = lseek(s.displayFd, 0, SEEK_END);
    std::string bytes(static_cast<std::size_t>(length), '\0');
    if (length > 0 && pread(s.displayFd, bytes.data(), bytes.size(), 0) != length) {
        s.difference = "could not read back the display's bytes";
        return;
    }
    if (ftruncate(s.displayFd, 0) != 0 || lseek(s.displayFd, 0, SEEK_SET) != 0) {
        s.difference = "could not empty the display's file";
        return;
    }
    vterm_input_write(s.vt, bytes.data(), bytes.size());
}

inline bool looksBlank(std::uint32_t codePoint) { return codePoint == 0 || codePoint == ' '; }

inline std::string codeText(std::uint32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

inline std::string cellText(int row, int column) {
    return std::string("(").append(std::to_string(row)).append(", ").append(std::to_string(column)).append(")");
}

// Whether the terminal cell shows the glyph of the byte.
inline bool showsByte(std::uint32_t shown, std::uint8_t byte) {
    if (byte == 0 || byte == ' ') return looksBlank(shown);
    // 255 is the no-break space; a plain blank looks the same.
    if (byte == 255) return looksBlank(shown) || shown == 0xA0;
    return shown == codePage437[byte];
}

// The terminal's screen against the model's visible area; the cursor too
// when it is meant to be shown. Records the first difference.
inline void compare(Session& s, bool cursorShown, bool insertShape) {
    if (!s.difference.empty()) return;
    const console::ConsoleState& m = console::consoleState;
    const int visibleRows = m.height < s.rows ? m.height : s.rows;
    const int visibleColumns = m.width < s.columns ? m.width : s.columns;
    for (int row = 1; row <= s.rows; ++row) {
        for (int column = 1; column <= s.columns; ++column) {
            VTermScreenCell cell{};
            vterm_screen_get_cell(s.screen, VTermPos{row - 1, column - 1}, &cell);
            const std::uint32_t shown = cell.chars[0];
            if (row > visibleRows || column > visibleColumns) {
                if (!looksBlank(shown)) {
                    s.difference = "drawn outside the model at " + cellText(row, column) + ": " + codeText(shown);
                    return;
                }
                continue;
            }
            const std::uint8_t byte = m.screen.cells[row - 1][column - 1].character;
            if (!showsByte(shown, byte)) {
                s.difference = "cell " + cellText(row, column) + " holds byte " + std::to_string(byte) +
                               " but the terminal shows " + codeText(shown);
                return;
            }
        }
    }
    if (!cursorShown) return;
    int row = m.cursorRow;
    int column = m.cursorColumn > m.width ? m.width : m.cursorColumn;  // pending wrap: on the last cell
    if (row > visibleRows) row = visibleRows;
    if (column > visibleColumns) column = visibleColumns;
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &at);
    if (!s.cursorVisible) {
        s.difference = "the cursor is hidden while a key is awaited";
    } else if (at.row != row - 1 || at.col != column - 1) {
        s.difference = "the cursor is at " + cellText(at.row + 1, at.col + 1) + ", the model's is " +
                       cellText(m.cursorRow, m.cursorColumn) + ", expected " + cellText(row, column);
    } else if (s.cursorShape != (insertShape ? VTERM_PROP_CURSORSHAPE_BLOCK : VTERM_PROP_CURSORSHAPE_UNDERLINE)) {
        s.difference = "the cursor shape is " + std::to_string(s.cursorShape) + " in " +
                       (insertShape ? "insert" : "overwrite") + " mode";
    }
}

// What the wait loops do when a redraw is due: everything drawn again.
inline void serviceRedraw(Session& s) {
    if (!s.redrawDue) return;
    s.redrawDue = false;
    platform::displayRedrawAll(console::consoleState.screen);
    platform::displayFlush();
}

// After the restore the terminal must be as the user's: the cursor shown
// where the screen ends, in the terminal's default shape, and no scroll
// region left: a line feed on the last row scrolls the whole screen.
inline void checkRestored(Session& s) {
    if (!s.difference.empty()) return;
    const console::ConsoleState& m = console::consoleState;
    compare(s, false, false);
    if (!s.difference.empty()) return;
    const int visibleRows = m.height < s.rows ? m.height : s.rows;
    const int visibleColumns = m.width < s.columns ? m.width : s.columns;
    int row = m.cursorRow > visibleRows ? visibleRows : m.cursorRow;
    int column = m.cursorColumn > m.width ? m.width : m.cursorColumn;
    if (column > visibleColumns) column = visibleColumns;
    VTermPos at{};
    vterm_state_get_cursorpos(vterm_obtain_state(s.vt), &at);
    if (!s.cursorVisible) {
        s.difference = "the cursor is hidden after the end";
    } else if (at.row != row - 1 || at.col != column - 1) {
        s.difference = "after the end the cursor is at " + cellText(at.row + 1, at.col + 1) + ", expected " +
                       cellText(row, column);
    } else if (s.cursorShape != VTERM_PROP_CURSORSHAPE_BLOCK) {
        s.difference = "after the end the cursor shape is " + std::to_string(s.cursorShape);
    }
    if (!s.difference.empty() || s.rows < 2) return;
    std::vector<std::uint32_t> secondRow;
    for (int c = 0; c < s.columns; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(s.screen, VTermPos{1, c}, &cell);
        secondRow.push_back(cell.chars[0]);
    }
    const std::string lastRowLineFeed = "\x1b[" + std::to_string(s.rows) + ";1H\n";
    vterm_input_write(s.vt, lastRowLineFeed.data(), lastRowLineFeed.size());
    for (int c = 0; c < s.columns; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(s.screen, VTermPos{0, c}, &cell);
        if (cell.chars[0] != secondRow[static_cast<std::size_t>(c)]) {
            s.difference = "a scroll region is left after the end";
            return;
        }
    }
}

inline bool rowAccepted(int row) {
    const console::ConsoleState& m = console::consoleState;
    return (row >= m.windowTop && row <= m.windowBottom) || (row == m.height && !console::keyLabelsShown);
}

inline void runStep(Session& s, const Step& step) {
    s.steps.push_back(step);
    console::ConsoleState& m = console::consoleState;
    switch (step.op) {
    case Op::print: console::printText(step.text); break;
    case Op::printLine: console::printLine(step.text); break;
    case Op::putChar: console::putChar(static_cast<std::uint8_t>(step.a)); break;
    case Op::glyph: console::putGlyph(static_cast<std::uint8_t>(step.a)); break;
    case Op::lineEnd: console::lineEnd(); break;
    case Op::advanceRow: console::advanceRow(); break;
    case Op::clear: console::clearScreen(); break;
    case Op::cursorRow:
        // Any other row ends the run with a report.
        if (rowAccepted(step.a)) console::setCursorRow(step.a);
        break;
    case Op::labels:
        console::keyLabelsShown = !console::keyLabelsShown;
        console::drawLabelRow();
        break;
    case Op::bell: console::putChar(7); break;
    case Op::flush: {
        console::flushOutput();
        serviceRedraw(s);
        pump(s);
        compare(s, false, false);
        break;
    }
    case Op::awaitKey: {
        const bool insert = step.a != 0;
        const auto shape = insert ? platform::CursorShape::insert : platform::CursorShape::overwrite;
        // As the editor does: a cursor waiting to wrap is shown in the last column.
        platform::displayShowCursor(m.screen, m.cursorRow, console::displayCursorColumn(), shape);
        console::flushOutput();
        if (s.redrawDue) {
            serviceRedraw(s);
            platform::displayShowCursor(m.screen, m.cursorRow, console::displayCursorColumn(), shape);
            console::flushOutput();
        }
        pump(s);
        compare(s, true, insert);
        platform::displayHideCursor();
        break;
    }
    case Op::resize:
        setTerminalSize(s, step.a, step.b);
        vterm_set_size(s.vt, step.a, step.b);
        s.redrawDue = true;
        break;
    case Op::resume: s.redrawDue = true; break;
    case Op::end: {
        serviceRedraw(s);
        platform::displaySync(m.screen);
        // The cursor as the end of the run gives it back: a wrap that waits
        // shows on the model's last column, as while a key is awaited.
        char restore[128];
        const std::size_t length =
            platform::displayRestoreBytes(restore, sizeof restore, m.cursorRow, console::displayCursorColumn());
        platform::displayFlush(restore, length);
        pump(s);
        if (length > 0) checkRestored(s);
        break;
    }
    }
}

inline std::string opName(Op op) {
    switch (op) {
    case Op::print: return "print";
    case Op::printLine: return "printLine";
    case Op::putChar: return "putChar";
    case Op::glyph: return "glyph";
    case Op::lineEnd: return "lineEnd";
    case Op::advanceRow: return "advanceRow";
    case Op::clear: return "clear";
    case Op::cursorRow: return "cursorRow";
    case Op::labels: return "labels";
    case Op::bell: return "bell";
    case Op::flush: return "flush";
    case Op::awaitKey: return "awaitKey";
    case Op::resize: return "resize";
    case Op::resume: return "resume";
    case Op::end: return "end";
    }
    return "?";
}

// The steps as table entries, texts as C++ string literals.
inline std::string stepsText(const Session& s) {
    std::string text;
    for (const Step& step : s.steps) {
        text += "    {Op::" + opName(step.op) + ", " + std::to_string(step.a) + ", " + std::to_string(step.b) + ", \"";
        for (const char c : step.text) {
            char escaped[8];
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 32 && byte < 127 && c != '"' && c != '\\') {
                text.push_back(c);
            } else {
                std::snprintf(escaped, sizeof escaped, "\\x%02X\"\"", byte);
                text += escaped;
            }
        }
        text += "\"s},\n";
    }
    return text;
}

}  // namespace vterm_screen
