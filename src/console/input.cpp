#include "console/input.h"

#include <cstring>

#include "console/failure.h"
#include "console/screen.h"
#include "platform/display.h"
#include "platform/keyboard.h"
#include "platform/keys.h"
#include "platform/run_errors.h"
#include "platform/terminal.h"
#include "platform/text_value.h"

namespace console {

std::size_t itemStoreRoom = platform::maxTextLength;

namespace {

constexpr std::uint8_t bellByte = 7;
// The key text of a key press that has no PC key (a character the code page
// lacks, a sequence with no PC meaning): byte 0 and scan code 0, which no PC
// key gives as text (Ctrl+Break, the pair 0, 0, gives none).
constexpr char noPcKeyText[] = {'\0', '\0'};
constexpr std::uint8_t carriageReturn = 13;
constexpr std::uint8_t blank = 32;
constexpr std::uint8_t doubleQuote = 34;
constexpr std::uint8_t comma = 44;
constexpr std::uint8_t untypable = 253;
// Byte 0 cannot stand in a line: from a redirected input it is entered as 254.
constexpr std::uint8_t zeroStandIn = 254;
constexpr int tabStop = 8;
constexpr char redoText[] = "Redo from start";

// Whether the edited line shows on the screen: not when both standard
// input and standard output are redirected.
bool echoOn() { return platform::terminal.inputIsTerminal || platform::terminal.outputIsTerminal; }

bool inputRedirected() { return !platform::terminal.inputIsTerminal; }

// The PC's enhanced keyboard marks its extended keys with character code 0,
// 224 or 240 (so those two characters cannot be typed from it).
constexpr std::uint8_t enhancedMarker = 224;
constexpr std::uint8_t enhancedMarkerAlt = 240;

bool isExtended(std::uint8_t charCode) {
    return charCode == 0 || charCode == enhancedMarker || charCode == enhancedMarkerAlt;
}

bool isWordByte(std::uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

bool inRange(std::uint8_t value, std::uint8_t first, std::uint8_t last) { return value >= first && value <= last; }

// F1 to F12 without a modifier.
bool isPlainFunctionKey(std::uint8_t scan) {
    using namespace platform::scan;
    return inRange(scan, f1, f10) || inRange(scan, f11, shiftF11 - 1);
}

// The extended keys that have a two-byte text at a page stop.
bool pollableScan(std::uint8_t scan) {
    using namespace platform::scan;
    const bool functionKey = isPlainFunctionKey(scan) || inRange(scan, shiftF1, altF1 + 9) ||
                             inRange(scan, shiftF11, altF11 + 1);
    const bool altKey = inRange(scan, altQ, altP) || inRange(scan, altA, altL) || inRange(scan, altZ, altM) ||
                        inRange(scan, alt1, altEquals);
    const bool cursorKey = scan == home || scan == up || scan == pageUp || scan == left || scan == right ||
                           scan == end || scan == down || scan == pageDown || scan == insert || scan == del;
    const bool ctrlKey = inRange(scan, ctrlPrintScreen, ctrlHome) || scan == ctrlPageUp || scan == ctrl2;
    return functionKey || altKey || cursorKey || ctrlKey || scan == tab;
}

// The editor's own keys act; of the other keys with a page stop text, F1 to
// F12 do nothing and the rest ring the bell; every other key is dropped.
EditKey classifyExtended(std::uint8_t scan) {
    using namespace platform::scan;
    switch (scan) {
    case home: return {EditAction::home, 0};
    case end: return {EditAction::end, 0};
    case left: return {EditAction::left, 0};
    case right: return {EditAction::right, 0};
    case ctrlLeft: return {EditAction::wordLeft, 0};
    case ctrlRight: return {EditAction::wordRight, 0};
    case ctrlEnd: return {EditAction::eraseToEnd, 0};
    case insert: return {EditAction::insert, 0};
    case del: return {EditAction::deleteChar, 0};
    default: break;
    }
    if (isPlainFunctionKey(scan)) return {EditAction::silent, 0};
    if (pollableScan(scan)) return {EditAction::bell, 0};
    return {EditAction::dropped, 0};
}

EditKey classifyCharacter(std::uint8_t code) {
    switch (code) {
    case 2: return {EditAction::wordLeft, 0};
    case 3: return {EditAction::breakKey, 0};
    case 5: return {EditAction::eraseToEnd, 0};
    case 6: return {EditAction::wordRight, 0};
    case 7: return {EditAction::bell, 0};
    case 8: return {EditAction::backspace, 0};
    case 9: return {EditAction::tab, 0};
    case 10: return {EditAction::noOperation, 0};
    case 11: return {EditAction::home, 0};
    case 12: return {EditAction::bell, 0};
    case 13: return {EditAction::accept, 0};
    case 14: return {EditAction::end, 0};
    case 18: return {EditAction::insert, 0};
    case 20: return {EditAction::labelRow, 0};
    case 21:
    case 27: return {EditAction::eraseLine, 0};
    case 28: return {EditAction::right, 0};
    case 29: return {EditAction::left, 0};
    case 30:
    case 31: return {EditAction::bell, 0};
    default: return {EditAction::character, code};
    }
}

// Moves the cursor back one cell; from column 1 to the last column of the row above.
void moveBack(int cells) {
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

// Makes a pending wrap at once, so the cursor never waits in the column past the last.
void settleWrap(const EditState& edit, int position) {
    if (consoleState.cursorColumn <= consoleState.width) return;
    putGlyph(position < edit.lineLength ? edit.lineText[position] : blank);
    moveBack(1);
}

// One change to the line, as the redraw needs to know it.
struct LineChange {
    int cursorBefore;   // the line position the screen's cursor stands on
    int firstChanged;   // the first position whose byte may have changed
    int lengthBefore;
    int lengthAfter;
    int cursorAfter;
};

// Writes only from the first changed position to the end of the line, plus
// blanks over what a shorter line left behind.
void redraw(const EditState& edit, const LineChange& change) {
    if (!echoOn()) return;
    moveBack(change.cursorBefore - change.firstChanged);
    for (int i = change.firstChanged; i < change.lengthAfter; ++i) putGlyph(edit.lineText[i]);
    if (change.lengthBefore > change.lengthAfter) {
        for (int i = change.lengthAfter; i < change.lengthBefore; ++i) putGlyph(blank);
        moveBack(change.lengthBefore - change.lengthAfter);
    }
    if (change.cursorAfter < change.lengthAfter) {
        moveBack(change.lengthAfter - change.cursorAfter);
    } else {
        settleWrap(edit, change.cursorAfter);
    }
}

void stepRight(EditState& edit) {
    if (echoOn()) putGlyph(edit.lineText[edit.cursorIndex]);
    ++edit.cursorIndex;
    if (echoOn()) settleWrap(edit, edit.cursorIndex);
}

void moveTo(EditState& edit, int target) {
    const int cursor = edit.cursorIndex;
    const int length = edit.lineLength;
    edit.cursorIndex = static_cast<std::uint8_t>(target);
    redraw(edit, {.cursorBefore = cursor, .firstChanged = cursor, .lengthBefore = length,
                  .lengthAfter = length, .cursorAfter = target});
}

void removeAt(EditState& edit, int position) {
    std::memmove(edit.lineText + position, edit.lineText + position + 1,
                 static_cast<std::size_t>(edit.lineLength - position - 1));
    --edit.lineLength;
}

void showCursor(WaitCursor cursor) {
    const ConsoleState& s = consoleState;
    platform::displayShowCursor(s.screen, s.cursorRow, displayCursorColumn(),
                                cursor == WaitCursor::insert ? platform::CursorShape::insert
                                                             : platform::CursorShape::overwrite);
    flushOutput();
}

EditKey readKey(EditState& edit) {
    for (;;) {
        if (inputRedirected()) {
            waitForKey(WaitCursor::hidden);
            const int byte = platform::readInputByte();
            if (byte < 0) {
                // As the End key: what was typed is entered first.
                enterBatch(edit);
                moveTo(edit, edit.lineLength);
                raiseError(platform::runErrors::inputPastEndOfFile);
            }
            const EditKey key = classifyInputByte(static_cast<std::uint8_t>(byte));
            if (key.action != EditAction::dropped) return key;
            continue;
        }
        waitForKey(edit.insertMode ? WaitCursor::insert : WaitCursor::overwrite);
        const platform::KeyPress press = platform::takeKey();
        // A character the code page lacks cannot be typed; a key the PC
        // lacks does nothing.
        if (press.kind == platform::PressKind::unmapped) return {EditAction::bell, 0};
        if (press.kind == platform::PressKind::unknown) continue;
        const platform::KeyPair pair = press.pair;
        const EditKey key = classifyKey(pair.charCode, pair.scanCode);
        if (key.action != EditAction::dropped) return key;
    }
}

void writeBytes(std::string_view text) {
    for (const char byte : text) putChar(static_cast<std::uint8_t>(byte));
}

}  // namespace

EditKey classifyKey(std::uint8_t charCode, std::uint8_t scanCode) {
    if (charCode == 0 && scanCode == 0) return {EditAction::breakKey, 0};  // Ctrl+Break
    if (isExtended(charCode)) return classifyExtended(scanCode);
    if (charCode == untypable) return {EditAction::dropped, 0};
    return classifyCharacter(charCode);
}

EditKey classifyInputByte(std::uint8_t byte) {
    if (byte == 0) return {EditAction::character, zeroStandIn};
    return classifyCharacter(byte);
}

bool parseItem(std::string_view line, std::string& item) {
    const auto isBlank = [](char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; };
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    if (i < n && static_cast<std::uint8_t>(line[i]) == doubleQuote) {
        const std::size_t close = line.find(static_cast<char>(doubleQuote), i + 1);
        if (close == std::string_view::npos) {
            item.assign(line.substr(i + 1));
            return true;
        }
        item.assign(line.substr(i + 1, close - i - 1));
        i = close + 1;
    } else {
        std::size_t stop = line.find(static_cast<char>(comma), i);
        if (stop == std::string_view::npos) stop = n;
        std::size_t last = stop;
        while (last > i && line[last - 1] == ' ') --last;
        item.assign(line.substr(i, last - i));
        i = stop;
    }
    while (i < n && isBlank(line[i])) ++i;
    return i == n;
}

void startLine(EditState& edit) {
    std::memset(&edit, 0, sizeof edit);
    if (echoOn() && consoleState.cursorColumn > consoleState.width) {
        putGlyph(blank);
        moveBack(1);
    }
}

// Characters that arrive while further keys already wait are entered
// together, up to maxPendingChars of them, with one redraw: typed-ahead or
// redirected text costs one screen update per batch, not one per byte. A
// batch is one step of the line: if it would make the line longer than
// maxLineLength it is refused whole, with one bell, and the line stays as it
// was; it is never entered in part.
void enterBatch(EditState& edit) {
    const int batchLength = edit.pendingCount;
    if (batchLength == 0) return;
    edit.pendingCount = 0;
    const int lengthBefore = edit.lineLength;
    const int cursor = edit.cursorIndex;
    // Overwriting grows the line only by what goes past its end.
    int lengthAfter = lengthBefore;
    if (edit.insertMode) {
        lengthAfter = lengthBefore + batchLength;
    } else if (cursor + batchLength > lengthBefore) {
        lengthAfter = cursor + batchLength;
    }
    if (lengthAfter > maxLineLength) {
        putChar(bellByte);
        return;
    }
    if (edit.insertMode) {
        std::memmove(edit.lineText + cursor + batchLength, edit.lineText + cursor,
                     static_cast<std::size_t>(lengthBefore - cursor));
    }
    std::memcpy(edit.lineText + cursor, edit.pendingChars, static_cast<std::size_t>(batchLength));
    edit.lineLength = static_cast<std::uint8_t>(lengthAfter);
    edit.cursorIndex = static_cast<std::uint8_t>(cursor + batchLength);
    redraw(edit, {.cursorBefore = cursor, .firstChanged = cursor, .lengthBefore = lengthBefore,
                  .lengthAfter = lengthAfter, .cursorAfter = cursor + batchLength});
}

namespace {

// A full batch is entered before the next character joins the pending ones.
void addCharacter(EditState& edit, std::uint8_t character) {
    if (edit.pendingCount == maxPendingChars) enterBatch(edit);
    edit.pendingChars[edit.pendingCount++] = character;
}

// Insert mode lasts only while the user edits in one place: every key that
// moves the cursor (Home, End, Left, Right, the word keys), erases the line
// or its end, ends the line (accept, break) and Ctrl+J switch it off before
// they act. Backspace, Del and Tab, which change bytes where the cursor
// stands, the insert key itself, the label row and the bell keys leave it.
bool endsInsertMode(EditAction action) {
    switch (action) {
    case EditAction::accept:
    case EditAction::breakKey:
    case EditAction::eraseLine:
    case EditAction::eraseToEnd:
    case EditAction::home:
    case EditAction::end:
    case EditAction::left:
    case EditAction::right:
    case EditAction::wordLeft:
    case EditAction::wordRight:
    case EditAction::noOperation:
        return true;
    default:
        return false;
    }
}

// The whole line is drawn as by End; the cursor then goes back to where the
// key was pressed, so the line end that follows lands below that row.
void acceptLine(EditState& edit) {
    const std::uint8_t row = consoleState.cursorRow;
    const std::uint8_t column = consoleState.cursorColumn;
    moveTo(edit, edit.lineLength);
    if (echoOn()) {
        consoleState.cursorRow = row;
        consoleState.cursorColumn = column;
    }
    platform::displayHideCursor();
}

// "*Break*" is written behind the last byte of the line.
[[noreturn]] void breakLine(EditState& edit) {
    moveTo(edit, edit.lineLength);
    flushOutput();
    fail({FailureKind::breakKey, 0});
}

void eraseLine(EditState& edit) {
    const int cursor = edit.cursorIndex;
    const int length = edit.lineLength;
    edit.lineLength = 0;
    edit.cursorIndex = 0;
    redraw(edit, {.cursorBefore = cursor, .firstChanged = 0, .lengthBefore = length,
                  .lengthAfter = 0, .cursorAfter = 0});
}

void eraseToEnd(EditState& edit) {
    const int cursor = edit.cursorIndex;
    const int length = edit.lineLength;
    edit.lineLength = static_cast<std::uint8_t>(cursor);
    redraw(edit, {.cursorBefore = cursor, .firstChanged = cursor, .lengthBefore = length,
                  .lengthAfter = cursor, .cursorAfter = cursor});
}

void moveLeft(EditState& edit) {
    if (edit.cursorIndex == 0) return;
    if (echoOn()) moveBack(1);
    --edit.cursorIndex;
}

void moveRight(EditState& edit) {
    if (edit.cursorIndex < edit.lineLength) {
        stepRight(edit);
    } else {
        // Right at the end of the line types a blank.
        addCharacter(edit, blank);
    }
}

// Back over the separators, then over the word: the cursor stops on its first byte.
void wordLeft(EditState& edit) {
    const int cursor = edit.cursorIndex;
    int i = cursor;
    while (i > 0 && !isWordByte(edit.lineText[i - 1])) --i;
    while (i > 0 && isWordByte(edit.lineText[i - 1])) --i;
    if (echoOn()) moveBack(cursor - i);
    edit.cursorIndex = static_cast<std::uint8_t>(i);
}

// On over the word, then over the separators: the cursor stops on the next word.
void wordRight(EditState& edit) {
    const int length = edit.lineLength;
    int i = edit.cursorIndex;
    while (i < length && isWordByte(edit.lineText[i])) ++i;
    while (i < length && !isWordByte(edit.lineText[i])) ++i;
    while (edit.cursorIndex < i) stepRight(edit);
}

// At position 0 of a line that is not empty, the byte under the cursor goes.
void backspace(EditState& edit) {
    const int cursor = edit.cursorIndex;
    const int length = edit.lineLength;
    if (cursor > 0) {
        removeAt(edit, cursor - 1);
        edit.cursorIndex = static_cast<std::uint8_t>(cursor - 1);
        redraw(edit, {.cursorBefore = cursor, .firstChanged = cursor - 1, .lengthBefore = length,
                      .lengthAfter = length - 1, .cursorAfter = cursor - 1});
    } else if (length > 0) {
        removeAt(edit, 0);
        redraw(edit, {.cursorBefore = 0, .firstChanged = 0, .lengthBefore = length,
                      .lengthAfter = length - 1, .cursorAfter = 0});
    }
}

void deleteChar(EditState& edit) {
    const int cursor = edit.cursorIndex;
    const int length = edit.lineLength;
    if (cursor == length) return;
    removeAt(edit, cursor);
    redraw(edit, {.cursorBefore = cursor, .firstChanged = cursor, .lengthBefore = length,
                  .lengthAfter = length - 1, .cursorAfter = cursor});
}

// The blanks to the next tab stop go in as one batch, under the current mode.
void enterTab(EditState& edit) {
    const int count = tabStop - edit.cursorIndex % tabStop;
    for (int i = 0; i < count; ++i) edit.pendingChars[edit.pendingCount++] = blank;
    enterBatch(edit);
}

void switchLabelRow() {
    keyLabelsShown = !keyLabelsShown;
    drawLabelRow();
}

}  // namespace

bool applyKey(EditState& edit, EditKey key) {
    if (key.action == EditAction::character) {
        addCharacter(edit, key.character);
        return false;
    }
    if (key.action == EditAction::dropped) return false;
    enterBatch(edit);
    if (endsInsertMode(key.action)) edit.insertMode = false;
    switch (key.action) {
    case EditAction::accept:
        acceptLine(edit);
        return true;
    case EditAction::breakKey: breakLine(edit);
    case EditAction::eraseLine: eraseLine(edit); break;
    case EditAction::eraseToEnd: eraseToEnd(edit); break;
    case EditAction::home: moveTo(edit, 0); break;
    case EditAction::end: moveTo(edit, edit.lineLength); break;
    case EditAction::left: moveLeft(edit); break;
    case EditAction::right: moveRight(edit); break;
    case EditAction::wordLeft: wordLeft(edit); break;
    case EditAction::wordRight: wordRight(edit); break;
    case EditAction::backspace: backspace(edit); break;
    case EditAction::deleteChar: deleteChar(edit); break;
    case EditAction::tab: enterTab(edit); break;
    case EditAction::insert: edit.insertMode = !edit.insertMode; break;
    case EditAction::labelRow: switchLabelRow(); break;
    case EditAction::bell: putChar(bellByte); break;
    // Nothing happens for these beyond entering the batch (and, for no
    // operation, insert mode off); character and dropped returned above.
    case EditAction::noOperation:
    case EditAction::silent:
    case EditAction::character:
    case EditAction::dropped: break;
    }
    return false;
}

std::string editLine() {
    EditState edit;
    startLine(edit);
    for (;;) {
        if (!inputRedirected() && !platform::keyWaiting()) enterBatch(edit);
        if (applyKey(edit, readKey(edit))) {
            return std::string(reinterpret_cast<const char*>(edit.lineText), edit.lineLength);
        }
    }
}

std::string inputItem(std::string_view prompt) {
    for (;;) {
        writeBytes(prompt);
        const std::string line = editLine();
        if (!platform::terminal.outputIsTerminal) writeBytes(line);
        putChar(carriageReturn);
        // With standard output redirected the line end went there; the
        // screen that showed the line takes its own.
        if (!platform::terminal.outputIsTerminal && echoOn()) lineEnd();
        std::string item;
        if (parseItem(line, item)) {
            if (item.size() <= itemStoreRoom) return item;
            putChar(carriageReturn);
            writeBytes(platform::runErrors::errorText(platform::runErrors::outOfStringSpace));
        }
        putChar(carriageReturn);
        writeBytes(redoText);
        putChar(carriageReturn);
    }
}

std::string pollKey() {
    if (inputRedirected()) {
        waitForKey(WaitCursor::hidden);
        const int byte = platform::readInputByte();
        if (byte < 0) fail({FailureKind::inputEnded, 0});
        return std::string(1, static_cast<char>(byte));
    }
    for (;;) {
        if (!platform::keyWaiting()) return std::string();
        const platform::KeyPress press = platform::takeKey();
        // Every key press continues a page stop, also one with no PC key.
        if (press.kind != platform::PressKind::key) return std::string(noPcKeyText, 2);
        const platform::KeyPair pair = press.pair;
        if (pair.charCode == 0 && pair.scanCode == 0) continue;  // Ctrl+Break does nothing here
        if (isExtended(pair.charCode)) {
            if (!pollableScan(pair.scanCode)) return std::string();
            return std::string{'\0', static_cast<char>(pair.scanCode)};
        }
        if (pair.charCode == untypable) return std::string();
        return std::string(1, static_cast<char>(pair.charCode));
    }
}

void waitForKey(WaitCursor cursor) {
    if (inputRedirected()) {
        // The read of the next byte waits; what was written shows first.
        flushOutput();
        return;
    }
    // The editor sends its echo only when no key is waiting, so that keys
    // typed ahead are entered in batches; the other waits send at once.
    if (cursor == WaitCursor::hidden) {
        flushOutput();
        serviceRedraw();
    }
    if (platform::keyWaiting()) return;
    if (cursor != WaitCursor::hidden) showCursor(cursor);
    do {
        // A redraw hides the cursor like any drawing; the wait goes on with it shown.
        if (serviceRedraw() && cursor != WaitCursor::hidden) showCursor(cursor);
        platform::waitForInput();
    } while (!platform::keyWaiting());
    // A resize or resume that came with the key is drawn before the key acts.
    serviceRedraw();
    if (cursor != WaitCursor::hidden) platform::displayHideCursor();
}

void takeAnyKey() {
    waitForKey(WaitCursor::hidden);
    platform::takeKey();
}

}  // namespace console
