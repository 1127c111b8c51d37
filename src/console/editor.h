// SPDX-License-Identifier: GPL-2.0-or-later
// The line editor: one line typed and edited at the cursor, with the
// editor's keys, its pending batch and its redraw.
#pragma once

#include <cstdint>
#include <string>

namespace console {

constexpr int maxLineLength = 255;
constexpr int maxPendingChars = 16;
// The character code from the keyboard that is taken as no key: the editor
// drops it and the page stop's poll gives no text for it.
constexpr std::uint8_t untypable = 253;

struct EditState {
    std::uint8_t lineText[maxLineLength];
    std::uint8_t lineLength;
    std::uint8_t cursorIndex;
    bool insertMode;
    std::uint8_t pendingChars[maxPendingChars];
    std::uint8_t pendingCount;
    // Whether the line shows on the screen (not when both standard input and
    // output are redirected), decided once as the line starts.
    bool echo;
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

// The accepted line, edited at the cursor.
std::string editLine();

// The editor's steps, for a caller that brings its own keys: starts a line
// at the cursor, and applies one key. applyKey returns true on accept.
void startLine(EditState& edit);
bool applyKey(EditState& edit, EditKey key);
// Enters the pending batch into the line.
void enterBatch(EditState& edit);

}  // namespace console
