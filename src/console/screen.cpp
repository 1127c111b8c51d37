#include "console/screen.h"

#include <cstring>

#include "frame/run.h"
#include "lookup/text.h"
#include "platform/terminal.h"

namespace console {

ConsoleState consoleState;
bool keyLabelsShown = false;

namespace {

constexpr std::uint8_t bell = 7;
constexpr std::uint8_t tab = 9;
constexpr std::uint8_t lineFeed = 10;
constexpr std::uint8_t homeByte = 11;
constexpr std::uint8_t formFeed = 12;
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t cursorRight = 28;
constexpr std::uint8_t cursorLeft = 29;
constexpr std::uint8_t cursorUp = 30;
constexpr std::uint8_t cursorDown = 31;
constexpr int tabWidth = 8;
constexpr int labelWidth = 8;

// Bytes for a redirected standard output since the last flush point.
std::string redirectedBytes;

platform::Cell* rowCells(int row) { return consoleState.screen.cells[row - 1]; }

void blankRow(int row) {
    platform::Cell* cells = rowCells(row);
    for (int column = 0; column < consoleState.width; ++column) cells[column] = {32, consoleState.textAttribute};
}

void flushRedirected() {
    if (redirectedBytes.empty()) return;
    // Once standard output has refused bytes, nothing more is sent there.
    const int error = frame::run.outputFailed ? 0 : platform::writeAll(1, redirectedBytes.data(), redirectedBytes.size());
    redirectedBytes.clear();
    if (error != 0) frame::outputFailed(error);
}

void sendRedirected(std::uint8_t byte) {
    if (byte == lineFeed || byte == carriageReturn) {
        redirectedBytes.append("\r\n");
    } else if (byte != 0) {
        redirectedBytes.push_back(static_cast<char>(byte));
    }
    ConsoleState& s = consoleState;
    if (byte == lineFeed || byte == homeByte || byte == formFeed || byte == carriageReturn) {
        s.outputColumn = 1;
    } else if (byte == tab) {
        s.outputColumn = ((s.outputColumn + tabWidth) & ~7u) + 1;
    } else if (byte != 0) {
        ++s.outputColumn;
    }
}

void writeCell(std::uint8_t byte) {
    ConsoleState& s = consoleState;
    if (s.cursorColumn > s.width) lineEnd();
    rowCells(s.cursorRow)[s.cursorColumn - 1] = {byte, s.textAttribute};
    ++s.cursorColumn;
}

void clearCells() {
    ConsoleState& s = consoleState;
    for (int row = s.windowTop; row <= s.windowBottom; ++row) blankRow(row);
    blankRow(s.height);
    platform::displayClear();
    if (keyLabelsShown) drawLabelRow();
    s.cursorRow = s.windowTop;
    s.cursorColumn = 1;
}

void controlByte(std::uint8_t byte) {
    ConsoleState& s = consoleState;
    const bool inWindow = s.cursorRow >= s.windowTop && s.cursorRow <= s.windowBottom;
    switch (byte) {
    case bell:
        platform::displayBell();
        break;
    case tab:
        do {
            writeCell(32);
        } while ((s.cursorColumn - 1) % tabWidth != 0 && s.cursorColumn <= s.width);
        break;
    case lineFeed:
    case carriageReturn:
        lineEnd();
        break;
    case homeByte:
        s.cursorRow = s.windowTop;
        s.cursorColumn = 1;
        break;
    case formFeed:
        clearCells();
        break;
    case cursorRight:
        if (s.cursorColumn < s.width) {
            ++s.cursorColumn;
        } else if (inWindow && s.cursorRow < s.windowBottom) {
            ++s.cursorRow;
            s.cursorColumn = 1;
        }
        break;
    case cursorLeft:
        if (s.cursorColumn > 1) {
            --s.cursorColumn;
        } else if (inWindow && s.cursorRow > s.windowTop) {
            --s.cursorRow;
            s.cursorColumn = s.width;
        }
        break;
    case cursorUp:
        if (inWindow && s.cursorRow > s.windowTop) --s.cursorRow;
        break;
    case cursorDown:
        if (inWindow && s.cursorRow < s.windowBottom) ++s.cursorRow;
        break;
    default:
        break;
    }
}

bool isControlByte(std::uint8_t byte) {
    return byte == bell || (byte >= tab && byte <= carriageReturn) || (byte >= cursorRight && byte <= cursorDown);
}

// Whether every byte of text is one from 32 up: such bytes act on nothing,
// on the screen or in a redirected output, so the text can be placed whole.
bool actsOnNothing(std::string_view text) {
    for (const char byte : text) {
        if (static_cast<std::uint8_t>(byte) < 32) return false;
    }
    return true;
}

void writeText(std::string_view text) {
    ConsoleState& s = consoleState;
    const unsigned column = s.outputToDisplay ? s.cursorColumn : s.outputColumn;
    const std::size_t length = text.size();
    if (column > 1 && column - 1 + length > s.width) putChar(carriageReturn);
    if (s.outputToDisplay && s.cursorColumn - 1 + length <= s.width) {
        if (actsOnNothing(text)) {
            // Fits on the row and acts on nothing: placed in one step.
            platform::Cell* cells = rowCells(s.cursorRow) + (s.cursorColumn - 1);
            for (std::size_t i = 0; i < length; ++i) cells[i] = {static_cast<std::uint8_t>(text[i]), s.textAttribute};
            s.cursorColumn = static_cast<std::uint8_t>(s.cursorColumn + length);
            return;
        }
    }
    if (!s.outputToDisplay) {
        if (actsOnNothing(text)) {
            // Nothing to drop or translate: the bytes go out as they are.
            redirectedBytes.append(text);
            s.outputColumn += static_cast<unsigned>(length);
            return;
        }
    }
    for (const char byte : text) putChar(static_cast<std::uint8_t>(byte));
}

}  // namespace

void initConsoleModel(int width, int height, int cursorRow, int cursorColumn, bool outputToDisplay) {
    ConsoleState& s = consoleState;
    s.width = static_cast<std::uint8_t>(width);
    s.height = static_cast<std::uint8_t>(height);
    s.windowTop = 1;
    s.windowBottom = static_cast<std::uint8_t>(height - 1);
    if (cursorRow >= height) cursorRow = height - 1;
    if (cursorRow < 1) cursorRow = 1;
    if (cursorColumn > width) cursorColumn = width;
    if (cursorColumn < 1) cursorColumn = 1;
    s.cursorRow = static_cast<std::uint8_t>(cursorRow);
    s.cursorColumn = static_cast<std::uint8_t>(cursorColumn);
    s.textAttribute = normalAttribute;
    s.outputToDisplay = outputToDisplay;
    s.outputColumn = 1;
    for (int row = 1; row <= platform::maxRows; ++row) {
        for (platform::Cell& cell : s.screen.cells[row - 1]) cell = {32, normalAttribute};
    }
    keyLabelsShown = false;
    redirectedBytes.clear();
    platform::setDisplayGeometry(width, height);
}

void initConsole() {
    const platform::TerminalInfo& t = platform::terminal;
    const int width = t.columns == 40 ? 40 : 80;
    const int height = t.rows == 43 || t.rows == 50 ? t.rows : 25;
    initConsoleModel(width, height, t.cursorRow, t.cursorColumn, t.outputIsTerminal);
}

void clearScreen() { clearCells(); }

void setCursorRow(int row) {
    ConsoleState& s = consoleState;
    const bool inWindow = row >= s.windowTop && row <= s.windowBottom;
    const bool bottomRow = row == s.height && !keyLabelsShown;
    if (!inWindow && !bottomRow) frame::reportRunError(frame::illegalFunctionCall);
    s.cursorRow = static_cast<std::uint8_t>(row);
}

void printText(std::string_view text) { writeText(text); }

void printLine(std::string_view text) {
    writeText(text);
    putChar(carriageReturn);
}

std::string blanks(int count) {
    if (count < 0) frame::reportRunError(frame::illegalFunctionCall);
    if (static_cast<std::size_t>(count) > lookup::maxTextLength) frame::reportRunError(frame::outOfStringSpace);
    return std::string(static_cast<std::size_t>(count), ' ');
}

void putChar(std::uint8_t byte) {
    if (!consoleState.outputToDisplay) {
        sendRedirected(byte);
        return;
    }
    if (isControlByte(byte)) {
        controlByte(byte);
    } else {
        writeCell(byte);
    }
}

void putGlyph(std::uint8_t byte) { writeCell(byte); }

void lineEnd() {
    ConsoleState& s = consoleState;
    s.cursorColumn = 1;
    if (s.cursorRow == s.height) s.cursorRow = s.windowBottom;
    if (s.cursorRow == s.windowBottom) {
        platform::displayScroll(s.windowTop, s.windowBottom);
        for (int row = s.windowTop; row < s.windowBottom; ++row) {
            std::memcpy(rowCells(row), rowCells(row + 1), sizeof(platform::Cell) * s.width);
        }
        blankRow(s.windowBottom);
    } else {
        ++s.cursorRow;
    }
}

void advanceRow() {
    ConsoleState& s = consoleState;
    s.cursorColumn = 1;
    if (s.cursorRow == s.height) {
        s.cursorRow = s.windowBottom;
    } else if (s.cursorRow < s.windowBottom) {
        ++s.cursorRow;
    }
}

void restoreConsole() {
    flushRedirected();
    // closeTerminal sends the last changes together with the restore.
    platform::displaySync(consoleState.screen);
    platform::closeTerminal(consoleState.cursorRow, consoleState.cursorColumn);
}

void drawLabelRow() {
    ConsoleState& s = consoleState;
    blankRow(s.height);
    if (keyLabelsShown) {
        platform::Cell* cells = rowCells(s.height);
        for (int key = 1; key <= s.width / labelWidth; ++key) {
            const int first = (key - 1) * labelWidth;
            if (key < 10) {
                cells[first].character = static_cast<std::uint8_t>('0' + key);
            } else {
                cells[first].character = static_cast<std::uint8_t>('0' + key / 10);
                cells[first + 1].character = static_cast<std::uint8_t>('0' + key % 10);
            }
        }
    }
}

void flushOutput() {
    flushRedirected();
    platform::displaySync(consoleState.screen);
    platform::displayFlush();
    platform::noteModelCursor(consoleState.cursorRow, consoleState.cursorColumn);
}

bool serviceRedraw() {
    if (!platform::takeRedrawRequest()) return false;
    platform::displayRedrawAll(consoleState.screen);
    platform::displayFlush();
    return true;
}

}  // namespace console
