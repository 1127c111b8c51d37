// Keyboard input: the prompted item with its line editor, and the key poll.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace console {

constexpr int maxLineLength = 255;
constexpr int maxPendingChars = 16;

struct EditState {
    std::uint8_t lineText[maxLineLength];
    std::uint8_t lineLength;
    std::uint8_t cursorIndex;
    bool insertMode;
    std::uint8_t pendingChars[maxPendingChars];
    std::uint8_t pendingCount;
};

// What a key does in the line editor.
enum class EditAction {
    character, accept, breakKey, eraseLine, eraseToEnd, home, end, left, right,
    wordLeft, wordRight, noOperation, backspace, deleteChar, tab, insert,
    labelRow, bell, silent, dropped,
};

struct EditKey {
    EditAction action;
    std::uint8_t character;
};

// The editor's action for a key from the keyboard service.
EditKey classifyKey(std::uint8_t charCode, std::uint8_t scanCode);
// The editor's action for a byte of a redirected standard input.
EditKey classifyInputByte(std::uint8_t byte);

// The item rules: the one text item a line holds. False when the line
// breaks the rules.
bool parseItem(std::string_view line, std::string& item);

// Writes the prompt, edits a line and returns the item once a line obeys
// the item rules; a refused line is asked for again.
std::string inputItem(std::string_view prompt);
// The accepted line, edited at the cursor.
std::string editLine();
// The key at a page stop: empty when none is waiting, one byte for a
// character key, byte 0 and the scan code for an extended key.
std::string pollKey();
// How the cursor shows while a key is awaited: hidden, or in the editor's
// shape for the mode.
enum class WaitCursor { hidden, overwrite, insert };

// The one wait for a key, for the editor, the page stop and the pause:
// returns once a key may be taken, costing nothing while it waits. It sends
// what was written, draws the display again after a resize or a resume, and
// shows the cursor meanwhile when asked. With a redirected standard input
// the read of the next byte is the wait.
void waitForKey(WaitCursor cursor = WaitCursor::hidden);
// Waits for any key and takes it: the pause after a report.
void takeAnyKey();

// The editor's steps, for a caller that brings its own keys: starts a line
// at the cursor, and applies one key. applyKey returns true on accept.
void startLine(EditState& edit);
bool applyKey(EditState& edit, EditKey key);
// Enters the pending batch into the line.
void enterBatch(EditState& edit);

// Room left in the store of texts for an entered item; an item longer
// than this is refused with "Out of string space" and asked for again.
extern std::size_t itemStoreRoom;

}  // namespace console
