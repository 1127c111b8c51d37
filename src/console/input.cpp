// SPDX-License-Identifier: GPL-2.0-or-later
// The prompted item input and the key poll.
#include "console/input.h"

#include <cstdint>

#include "console/failure.h"
#include "console/screen.h"
#include "console/streams.h"
#include "platform/run_errors.h"
#include "platform/keyboard.h"
#include "platform/pc_keys.h"
#include "platform/text_value.h"

namespace console {

std::size_t itemStoreRoom = platform::maxTextLength;

namespace {

// The key text of a key press that has no PC key (a character the code page
// lacks, a sequence with no PC meaning): byte 0 and scan code 0, which no PC
// key gives as text (Ctrl+Break, the pair 0, 0, gives none).
constexpr char noPcKeyText[] = {'\0', '\0'};
constexpr std::uint8_t carriageReturn = 13;
constexpr char redoText[] = "Redo from start";

void writeBytes(std::string_view text) {
    for (const char byte : text) putChar(static_cast<std::uint8_t>(byte));
}

}  // namespace

std::string inputItem(std::string_view prompt) {
    for (;;) {
        writeBytes(prompt);
        const std::string line = editLine();
        // The display showed the line as it was edited; a redirected
        // standard output takes it whole now.
        const bool redirected = streams.text == TextSink::redirectedOutput;
        if (redirected) writeBytes(line);
        putChar(carriageReturn);
        // With standard output redirected the line end went there; the
        // screen that showed the line takes its own.
        if (redirected && lineShowsOnScreen()) lineEnd();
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

namespace {

// The next byte of a redirected standard input, waited for.
std::string pollInputByte() {
    waitForKey(WaitCursor::hidden);
    const int byte = platform::readInputByte();
    if (byte < 0) fail({FailureKind::inputEnded, 0});
    return std::string(1, static_cast<char>(byte));
}

// The key waiting on the keyboard, if any.
std::string pollKeyboard() {
    for (;;) {
        if (!platform::keyWaiting()) return std::string();
        const platform::KeyPress press = platform::takeKey();
        // Every key press continues a page stop, also one with no PC key.
        if (press.kind != platform::PressKind::key) return std::string(noPcKeyText, 2);
        const platform::KeyPair pair = press.pair;
        if (platform::isCtrlBreak(pair)) continue;  // Ctrl+Break does nothing here
        if (platform::isExtendedKey(pair.charCode)) {
            if (!platform::hasPollText(pair.scanCode)) return std::string();
            return std::string{'\0', static_cast<char>(pair.scanCode)};
        }
        if (pair.charCode == untypable) return std::string();
        return std::string(1, static_cast<char>(pair.charCode));
    }
}

}  // namespace

std::string pollKey() {
    switch (streams.keys) {
    case KeySource::redirectedInput: return pollInputByte();
    case KeySource::keyboard: break;
    }
    return pollKeyboard();
}

void noteTypedKeys() {
    // A redirected standard input is read one byte at each stop, never ahead.
    if (streams.keys == KeySource::keyboard) platform::gatherTypedBytes();
}

}  // namespace console
