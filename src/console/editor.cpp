// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor: typed characters gather in the pending batch and enter
// the line together. Each key changes the line's state alone; the redraw
// follows from the states before and after it (its first changed position
// and the cursor's move).
// The line shows on the screen as the line starts decides (EditState::echo):
// every write and cursor move of the editor goes through showGlyph and
// showBack, which do nothing for a line that is not shown.
#include "console/editor.h"

#include <algorithm>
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

// The first position whose byte differs between the lines before and after
// a key; the longer length when neither line changed.
int firstDifference(const EditState& before, const EditState& after) {
    const int common = std::min(before.lineLength, after.lineLength);
    int i = 0;
    while (i < common && before.lineText[i] == after.lineText[i]) ++i;
    if (i < common || before.lineLength != after.lineLength) return i;
    return before.lineLength;
}

// Brings the screen from the line before a key to the line after it; the
// screen's cursor stands on before's cursor. A changed line is written from
// its first changed position (or the cursor, where that comes first) to its
// end, with blanks over what a shorter line left behind; an unchanged one
// only has its cursor moved: back over the cells, or on over its glyphs.
void redraw(const EditState& before, const EditState& after) {
    const int from = before.cursorIndex;
    const int to = after.cursorIndex;
    const int lengthBefore = before.lineLength;
    const int lengthAfter = after.lineLength;
    const int first = firstDifference(before, after);
    if (first == std::max(lengthBefore, lengthAfter)) {
        if (to < from) {
            showBack(after, from - to);
            return;
        }
        for (int i = from; i < to; ++i) showGlyph(after, after.lineText[i]);
        settleWrap(after, to);
        return;
    }
    const int start = std::min(first, from);
    showBack(after, from - start);
    for (int i = start; i < lengthAfter; ++i) showGlyph(after, after.lineText[i]);
    if (lengthBefore > lengthAfter) {
        for (int i = lengthAfter; i < lengthBefore; ++i) showGlyph(after, blank);
        showBack(after, lengthBefore - lengthAfter);
    }
    if (to < lengthAfter) {
        showBack(after, lengthAfter - to);
    } else {
        settleWrap(after, to);
    }
}

// A step of the line made between two looks at it: the redraw follows from
// the two states.
template <typename Change>
void step(EditState& edit, Change&& change) {
    const EditState before = edit;
    change(edit);
    redraw(before, edit);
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
            step(edit, [](EditState& e) { e.cursorIndex = e.lineLength; });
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

namespace {

// Enters the pending batch into the line's state: the redraw is the
// caller's step. A batch that would make the line longer than
// maxLineLength is refused whole, with one bell, and the line stays as it
// was.
void insertBatch(EditState& edit) {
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
}

}  // namespace

// Characters that arrive while further keys already wait are entered
// together, up to maxPendingChars of them, with one redraw: typed-ahead or
// redirected text costs one screen update per batch, not one per byte. A
// batch is one step of the line; it is never entered in part.
void enterBatch(EditState& edit) {
    if (edit.pendingCount == 0) return;
    step(edit, insertBatch);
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

// Back over the separators, then over the word: the cursor stops on its first byte.
int wordLeftOf(const EditState& edit) {
    int i = edit.cursorIndex;
    while (i > 0 && !isWordByte(edit.lineText[i - 1])) --i;
    while (i > 0 && isWordByte(edit.lineText[i - 1])) --i;
    return i;
}

// On over the word, then over the separators: the cursor stops on the next word.
int wordRightOf(const EditState& edit) {
    const int length = edit.lineLength;
    int i = edit.cursorIndex;
    while (i < length && isWordByte(edit.lineText[i])) ++i;
    while (i < length && !isWordByte(edit.lineText[i])) ++i;
    return i;
}

void moveRight(EditState& edit) {
    if (edit.cursorIndex < edit.lineLength) {
        ++edit.cursorIndex;
    } else {
        // Right at the end of the line types a blank; the pending batch was
        // entered before the key, so it joins an empty one.
        edit.pendingChars[edit.pendingCount++] = blank;
    }
}

// At position 0 of a line that is not empty, the byte under the cursor goes.
void backspace(EditState& edit) {
    if (edit.cursorIndex > 0) {
        removeAt(edit, edit.cursorIndex - 1);
        --edit.cursorIndex;
    } else if (edit.lineLength > 0) {
        removeAt(edit, 0);
    }
}

void deleteChar(EditState& edit) {
    if (edit.cursorIndex < edit.lineLength) removeAt(edit, edit.cursorIndex);
}

// The blanks to the next tab stop go in as one batch, under the current mode.
void enterTab(EditState& edit) {
    const int count = tabStop - edit.cursorIndex % tabStop;
    for (int i = 0; i < count; ++i) edit.pendingChars[edit.pendingCount++] = blank;
    insertBatch(edit);
}

void switchLabelRow() {
    keyLabelsShown = !keyLabelsShown;
    drawLabelRow();
}

void setCursor(EditState& edit, int position) { edit.cursorIndex = static_cast<std::uint8_t>(position); }

// What a key that is no character does to the line's state; the redraw
// follows from the states before and after. Accept and break leave the
// cursor at the end of the line, as End does.
void changeLine(EditState& edit, EditAction action) {
    switch (action) {
    case EditAction::accept:
    case EditAction::breakKey:
    case EditAction::end: setCursor(edit, edit.lineLength); break;
    case EditAction::eraseLine:
        edit.lineLength = 0;
        edit.cursorIndex = 0;
        break;
    case EditAction::eraseToEnd: edit.lineLength = edit.cursorIndex; break;
    case EditAction::home: setCursor(edit, 0); break;
    case EditAction::left:
        if (edit.cursorIndex > 0) --edit.cursorIndex;
        break;
    case EditAction::right: moveRight(edit); break;
    case EditAction::wordLeft: setCursor(edit, wordLeftOf(edit)); break;
    case EditAction::wordRight: setCursor(edit, wordRightOf(edit)); break;
    case EditAction::backspace: backspace(edit); break;
    case EditAction::deleteChar: deleteChar(edit); break;
    case EditAction::tab: enterTab(edit); break;
    case EditAction::insert: edit.insertMode = !edit.insertMode; break;
    case EditAction::labelRow: switchLabelRow(); break;
    case EditAction::bell: putChar(bellByte); break;
    // Nothing happens for these beyond entering the batch (and, for no
    // operation, insert mode off); applyKey takes character and dropped
    // before it comes here.
    case EditAction::noOperation:
    case EditAction::silent:
    case EditAction::character:
    case EditAction::dropped: break;
    }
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
    const CursorPlace pressedAt = cursorPlace();
    step(edit, [&key](EditState& e) { changeLine(e, key.action); });
    if (key.action == EditAction::accept) {
        // The whole line was drawn as by End; the cursor goes back to where
        // the key was pressed, so the line end that follows lands below that row.
        if (edit.echo) placeCursor(pressedAt);
        platform::displayHideCursor();
        return true;
    }
    if (key.action == EditAction::breakKey) {
        // "*Break*" is written behind the last byte of the line.
        flushOutput();
        fail({FailureKind::breakKey, 0});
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
