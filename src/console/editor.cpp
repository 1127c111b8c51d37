// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor: typed characters gather in the pending batch and enter
// the line together; every change redraws from its first changed position.
// The line shows on the screen as the line starts decides (EditState::echo):
// every write and cursor move of the editor goes through showGlyph and
// showBack, which do nothing for a line that is not shown.
#include "console/editor.h"

#include <cstring>

#include "console/key_wait.h"
#include "console/screen.h"
#include "console/failure.h"
#include "console/streams.h"
#include "platform/run_errors.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace console {
namespace {

constexpr std::uint8_t bellByte = 7;
constexpr std::uint8_t blank = 32;
constexpr int tabStop = 8;

bool isWordByte(std::uint8_t byte) {
    return (byte >= '0' && byte <= '9') || (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z');
}

// The echo of the line: a glyph at the cursor, and the cursor moved back.
void showGlyph(const EditState& edit, std::uint8_t byte) {
    if (edit.echo) putGlyph(byte);
}

void showBack(const EditState& edit, int cells) {
    if (edit.echo) moveCursorBack(cells);
}

// Makes a pending wrap at once, so the cursor never waits in the column past the last.
void settleWrap(const EditState& edit, int position) {
    if (!edit.echo || !cursorWrapPending()) return;
    showGlyph(edit, position < edit.lineLength ? edit.lineText[position] : blank);
    showBack(edit, 1);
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
    showBack(edit, change.cursorBefore - change.firstChanged);
    for (int i = change.firstChanged; i < change.lengthAfter; ++i) showGlyph(edit, edit.lineText[i]);
    if (change.lengthBefore > change.lengthAfter) {
        for (int i = change.lengthAfter; i < change.lengthBefore; ++i) showGlyph(edit, blank);
        showBack(edit, change.lengthBefore - change.lengthAfter);
    }
    if (change.cursorAfter < change.lengthAfter) {
        showBack(edit, change.lengthAfter - change.cursorAfter);
    } else {
        settleWrap(edit, change.cursorAfter);
    }
}

void stepRight(EditState& edit) {
    showGlyph(edit, edit.lineText[edit.cursorIndex]);
    ++edit.cursorIndex;
    settleWrap(edit, edit.cursorIndex);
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

// The next key from a redirected standard input: one byte.
EditKey readInputKey(EditState& edit) {
    for (;;) {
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
    }
}

// The next key from the keyboard.
EditKey readKeyboardKey(const EditState& edit) {
    for (;;) {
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

EditKey readKey(EditState& edit) {
    switch (streams.keys) {
    case KeySource::redirectedInput: return readInputKey(edit);
    case KeySource::keyboard: break;
    }
    return readKeyboardKey(edit);
}

// Keys typed ahead gather in one batch, entered once no further key waits
// on the keyboard. A redirected input's bytes fill whole batches: each is
// entered when it is full or a key that is no character comes.
bool batchEnds() {
    switch (streams.keys) {
    case KeySource::redirectedInput: return false;
    case KeySource::keyboard: break;
    }
    return !platform::keyWaiting();
}

}  // namespace

void startLine(EditState& edit) {
    std::memset(&edit, 0, sizeof edit);
    edit.echo = lineShowsOnScreen();
    // A prompt that ended in the last column: the wrap is made at once.
    settleWrap(edit, 0);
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
    const CursorPlace pressedAt = cursorPlace();
    moveTo(edit, edit.lineLength);
    if (edit.echo) placeCursor(pressedAt);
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
    showBack(edit, 1);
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
    showBack(edit, cursor - i);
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
        if (batchEnds()) enterBatch(edit);
        if (applyKey(edit, readKey(edit))) {
            return std::string(reinterpret_cast<const char*>(edit.lineText), edit.lineLength);
        }
    }
}

}  // namespace console
