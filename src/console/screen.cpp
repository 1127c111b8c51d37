// SPDX-License-Identifier: GPL-2.0-or-later
#include "console/screen.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "console/failure.h"
#include "console/streams.h"
#include "platform/files.h"
#include "platform/run_errors.h"
#include "platform/terminal.h"
#include "platform/text_value.h"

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

namespace errors = platform::runErrors;

// The writers of one text sink: a byte, a text, and the run frame's report
// text.
struct SinkWriters {
    void (*putChar)(std::uint8_t byte);
    void (*writeText)(std::string_view text);
    void (*writeReport)(std::string_view bytes);
};

void displayChar(std::uint8_t byte);
void displayText(std::string_view text);
void displayReport(std::string_view bytes);
void redirectedChar(std::uint8_t byte);
void redirectedText(std::string_view text);
void writePlainReport(std::string_view bytes);

constexpr SinkWriters displayWriters{displayChar, displayText, displayReport};
constexpr SinkWriters redirectedWriters{redirectedChar, redirectedText, writePlainReport};

// The chosen sink's writers, and a redirected standard output's own state:
// the bytes collected until the next flush point, and the column of the
// line being written (from 1), which the fit rule of a text reads. Until
// the model is set up, text goes to standard output.
struct Sink {
    const SinkWriters* writers = &redirectedWriters;
    std::string pending;
    unsigned column = 1;
};

Sink sink;
FailureHandler failureHandler = nullptr;

platform::Cell* rowCells(int row) { return consoleState.screen.cells[row - 1]; }

void blankRow(int row) {
    platform::Cell* cells = rowCells(row);
    for (int column = 0; column < consoleState.width; ++column) cells[column] = {32, consoleState.textAttribute};
}

// Sends the bytes for a redirected standard output; the host's errno when
// it refused them, else 0. Either way they are gone.
int sendRedirected() {
    std::string& pending = sink.pending;
    if (pending.empty()) return 0;
    const int error = platform::writeAll(1, pending.data(), pending.size());
    pending.clear();
    return error;
}

// During the run a refused write ends it.
void flushRedirected() {
    if (const int error = sendRedirected()) fail({FailureKind::outputRefused, error});
}

void redirectedChar(std::uint8_t byte) {
    if (byte == lineFeed || byte == carriageReturn) {
        sink.pending.append("\r\n");
    } else if (byte != 0) {
        sink.pending.push_back(static_cast<char>(byte));
    }
    if (byte == lineFeed || byte == homeByte || byte == formFeed || byte == carriageReturn) {
        sink.column = 1;
    } else if (byte == tab) {
        sink.column = ((sink.column + tabWidth) & ~7u) + 1;
    } else if (byte != 0) {
        ++sink.column;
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

// The one fit rule of both sinks: a text that does not fit in what is left
// of the line, from a column past the first, starts a new line.
bool startsNewLine(unsigned column, std::size_t length) {
    return column > 1 && column - 1 + length > consoleState.width;
}

void displayChar(std::uint8_t byte) {
    if (isControlByte(byte)) {
        controlByte(byte);
    } else {
        writeCell(byte);
    }
}

void displayText(std::string_view text) {
    ConsoleState& s = consoleState;
    const std::size_t length = text.size();
    if (startsNewLine(s.cursorColumn, length)) lineEnd();
    if (s.cursorColumn - 1 + length <= s.width && actsOnNothing(text)) {
        // Fits on the row and acts on nothing: placed in one step.
        platform::Cell* cells = rowCells(s.cursorRow) + (s.cursorColumn - 1);
        for (std::size_t i = 0; i < length; ++i) cells[i] = {static_cast<std::uint8_t>(text[i]), s.textAttribute};
        s.cursorColumn = static_cast<std::uint8_t>(s.cursorColumn + length);
        return;
    }
    for (const char byte : text) displayChar(static_cast<std::uint8_t>(byte));
}

void redirectedText(std::string_view text) {
    const std::size_t length = text.size();
    if (startsNewLine(sink.column, length)) redirectedChar(carriageReturn);
    if (actsOnNothing(text)) {
        // Nothing to drop or translate: the bytes go out as they are.
        sink.pending.append(text);
        sink.column += static_cast<unsigned>(length);
        return;
    }
    for (const char byte : text) redirectedChar(static_cast<std::uint8_t>(byte));
}

// Writes report text into the model's cells, its line ends scrolling the
// text window as the terminal scrolls.
void writeIntoModel(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            lineEnd();
            ++i;
        } else {
            putGlyph(static_cast<std::uint8_t>(bytes[i]));
        }
    }
    flushDisplay();
}

// Text that standard output refused goes to standard error; through the
// model when that is the display, so that the end of the run does not draw
// over it.
void writeErrorOutput(std::string_view bytes) {
    if (platform::displayTouched() && platform::reachesDisplay(2)) {
        writeIntoModel(bytes);
        return;
    }
    platform::writeAll(2, bytes.data(), bytes.size());
}

// The last of the screen and the restore of both the display and the
// terminal layer, in one write; then the keyboard's modes.
void handBackTerminal() {
    char bytes[2 * platform::restoreCapacity];
    std::size_t length = platform::terminalRestoreBytes(bytes, sizeof bytes);
    length += platform::displayRestoreBytes(bytes + length, sizeof bytes - length, consoleState.cursorRow,
                                            displayCursorColumn());
    platform::displayFlush(bytes, length);
    platform::releaseTerminal();
}

// Report text straight to standard output, after what was collected for
// it; the model follows its line ends. The report is part of the end: a
// refusal here ends nothing more.
void writePlainReport(std::string_view bytes) {
    int error = sendRedirected();
    flushDisplay();
    if (error == 0) error = platform::writeAll(1, bytes.data(), bytes.size());
    if (error != 0) {
        // A reader that has gone takes nothing more; any other failure
        // leaves the text to standard error.
        if (error != EPIPE) writeErrorOutput(bytes);
        return;
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
        if (bytes[i] == '\r' && bytes[i + 1] == '\n') advanceRow();
    }
}

void displayReport(std::string_view bytes) {
    if (platform::displayTouched()) {
        writeIntoModel(bytes);
        return;
    }
    platform::displayBeforePlainText();
    writePlainReport(bytes);
}

}  // namespace

void setFailureHandler(FailureHandler handler) { failureHandler = handler; }

void fail(Failure failure) {
    if (failureHandler != nullptr) failureHandler(failure);
    // Without a run frame nothing can end the run in order.
    std::abort();
}

void writeReportText(std::string_view bytes) { sink.writers->writeReport(bytes); }

unsigned redirectedColumn() { return sink.column; }

void setRedirectedColumn(unsigned column) { sink.column = column; }

void initConsoleModel(int width, int height, int cursorRow, int cursorColumn) {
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
    s.textAttribute = platform::normalAttribute;
    for (int row = 1; row <= platform::maxRows; ++row) {
        for (platform::Cell& cell : s.screen.cells[row - 1]) cell = {32, platform::normalAttribute};
    }
    keyLabelsShown = false;
    chooseStreams();
    sink.writers = streams.text == TextSink::display ? &displayWriters : &redirectedWriters;
    sink.pending.clear();
    sink.column = 1;
}

void initConsole() {
    const platform::TerminalInfo& t = platform::terminal;
    const int width = t.setup.columns == 40 ? 40 : 80;
    const int height = t.setup.rows == 43 || t.setup.rows == 50 ? t.setup.rows : 25;
    initConsoleModel(width, height, t.cursorRow, t.cursorColumn);
}

void clearScreen() { clearCells(); }

void setCursorRow(int row) {
    ConsoleState& s = consoleState;
    const bool inWindow = row >= s.windowTop && row <= s.windowBottom;
    const bool bottomRow = row == s.height && !keyLabelsShown;
    if (!inWindow && !bottomRow) raiseError(errors::illegalFunctionCall);
    s.cursorRow = static_cast<std::uint8_t>(row);
}

void printText(std::string_view text) { sink.writers->writeText(text); }

void printLine(std::string_view text) {
    sink.writers->writeText(text);
    sink.writers->putChar(carriageReturn);
}

std::string blanks(int count) {
    if (count < 0) raiseError(errors::illegalFunctionCall);
    if (static_cast<std::size_t>(count) > platform::maxTextLength) raiseError(errors::outOfStringSpace);
    return std::string(static_cast<std::size_t>(count), ' ');
}

void putChar(std::uint8_t byte) { sink.writers->putChar(byte); }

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
    // The end of the run: a refused write is ignored.
    (void)sendRedirected();
    // The last changes go out together with the restore.
    platform::displaySync(consoleState.screen);
    handBackTerminal();
}


int displayCursorColumn() { return consoleState.cursorColumn > consoleState.width ? consoleState.width : consoleState.cursorColumn; }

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
    flushDisplay();
}

void flushDisplay() {
    platform::displaySync(consoleState.screen);
    // The signal handlers' restore is made ready before the bytes go out, so
    // that a signal sent as soon as they are seen finds it.
    char restore[platform::restoreCapacity];
    platform::prepareRestore(restore, platform::displayRestoreBytes(restore, sizeof restore, consoleState.cursorRow,
                                                                    displayCursorColumn()));
    platform::displayFlush();
}

bool serviceRedraw() {
    if (!platform::takeRedrawRequest()) return false;
    platform::displayRedrawAll(consoleState.screen);
    platform::displayFlush();
    return true;
}

// The line editor's cursor moves, made in the model as every other write is.

void moveCursorBack(int cells) {
    ConsoleState& s = consoleState;
    for (int i = 0; i < cells; ++i) {
        if (s.cursorColumn > 1) {
            --s.cursorColumn;
        } else if (s.cursorRow > 1) {
            --s.cursorRow;
            s.cursorColumn = s.width;
        }
    }
}

bool cursorWrapPending() { return consoleState.cursorColumn > consoleState.width; }

CursorPlace cursorPlace() { return {consoleState.cursorRow, consoleState.cursorColumn}; }

void placeCursor(CursorPlace place) {
    consoleState.cursorRow = place.row;
    consoleState.cursorColumn = place.column;
}

}  // namespace console
