// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's answers to the tool's own queries (cursor position,
// device attributes, kitty keyboard flags, cursor style), recognised
// whenever they come, and taken apart from typed keys at start-up.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "platform/key_answers.h"

#include "platform/key_decoding.h"

namespace platform {
namespace {

using namespace decoding;

// Reads a decimal number of at most maxDigits digits from bytes[i ..]; false
// when there is none.
bool readNumber(const std::uint8_t* bytes, std::size_t end, std::size_t& i, int maxDigits, int& value) {
    // Failure may leave i and value partly advanced, so callers give up on the whole reply when
    // this returns false.
    value = 0;
    int digits = 0;
    while (i < end && bytes[i] >= '0' && bytes[i] <= '9') {
        // The limit is tested before the digit is added: with maxDigits 5, "123456" fails at the
        // 6, and value never passes 99999.
        if (++digits > maxDigits) return false;
        value = value * 10 + (bytes[i] - '0');
        ++i;
    }
    return digits > 0;
}

// Only digits and semicolons between begin and end.
bool plainParameters(const std::uint8_t* bytes, std::size_t begin, std::size_t end) {
    // An empty range passes, so CSI ? c with no parameters still counts as a reply.
    for (std::size_t i = begin; i < end; ++i) {
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return false;
    }
    return true;
}

constexpr int maxPositionDigits = 5;
constexpr int maxStyleDigits = 3;
// Three digits can reach 999, so the style needs this bound besides the digit limit.
constexpr int maxCursorStyle = 255;

// Needs length of at least 3 and bytes[1] to be the CSI introducer, both checked by parseAnswer.
TerminalAnswer csiAnswer(const std::uint8_t* bytes, std::size_t length, bool cursorReportOutstanding) {
    const std::uint8_t finalByte = bytes[length - 1];
    const std::size_t end = length - 1;
    if (length > 2 && bytes[2] == '?') {
        if (!plainParameters(bytes, 3, end)) return noAnswer;
        if (finalByte == 'c') return {AnswerKind::deviceAttributes, 0, 0, 0};
        // The flags' value is not kept: even CSI ? 0 u shows that the terminal speaks the
        // protocol.
        if (finalByte == 'u') return {AnswerKind::kittyFlags, 0, 0, 0};
        return noAnswer;
    }
    // xterm sends Shift+F3 as CSI 1;2 R, the same form as a cursor report, so R is a reply only
    // while one is awaited.
    if (finalByte != 'R' || !cursorReportOutstanding) return noAnswer;
    std::size_t i = 2;
    int row;
    int column;
    // For ESC [ 12;40R, end is 7: the row is read from 2 to 4, the semicolon is at 4, and the
    // column runs from 5 to 7.
    if (!readNumber(bytes, end, i, maxPositionDigits, row) || i == end || bytes[i] != ';') return noAnswer;
    ++i;
    if (!readNumber(bytes, end, i, maxPositionDigits, column) || i != end) return noAnswer;
    // Rows and columns count from 1, so a zero is no position.
    if (row < 1 || column < 1) return noAnswer;
    return {AnswerKind::cursorPosition, row, column, 0};
}

// DECRQSS for the cursor style: DCS 1 $ r n SP q ST, or DCS 0 $ r ... ST.
TerminalAnswer dcsAnswer(const std::uint8_t* bytes, std::size_t length) {
    // Seven bytes are the least that hold ESC P, the digit, $ r and ST without overlap.
    if (length < 7 || bytes[3] != '$' || bytes[4] != 'r') return noAnswer;
    const std::size_t end = length - 2;  // before ST
    if (bytes[2] == '0') return {AnswerKind::cursorStyle, 0, 0, -1};
    if (bytes[2] != '1') return noAnswer;
    std::size_t i = 5;
    int style = 0;
    // No number is the default, 0.
    if (i < end && bytes[i] != ' ' && !readNumber(bytes, end, i, maxStyleDigits, style)) return noAnswer;
    // For style 2, end is 8 and i is 6 after the number, leaving just the space and q. Testing the
    // distance first keeps bytes[i + 1] ahead of ST.
    if (end - i != 2 || bytes[i] != ' ' || bytes[i + 1] != 'q' || style > maxCursorStyle) return noAnswer;
    return {AnswerKind::cursorStyle, 0, 0, style};
}

void noteAnswer(StartupAnswers& answers, const TerminalAnswer& answer) {
    switch (answer.kind) {
    case AnswerKind::cursorPosition:
        answers.cursorKnown = true;
        answers.cursorRow = answer.row;
        answers.cursorColumn = answer.column;
        break;
    case AnswerKind::kittyFlags: answers.kittyKeyboard = true; break;
    case AnswerKind::cursorStyle:
        answers.cursorStyleKnown = true;
        answers.cursorStyle = answer.cursorStyle;
        break;
    // Setting done ends the loop in takeAnswers, so bytes behind this reply stay unused.
    case AnswerKind::deviceAttributes: answers.done = true; break;
    case AnswerKind::none: break;
    }
}

}  // namespace

TerminalAnswer parseAnswer(const std::uint8_t* bytes, std::size_t length, bool cursorReportOutstanding) {
    if (length < 3 || bytes[0] != escByte) return noAnswer;
    if (bytes[1] == csiIntroducer) return csiAnswer(bytes, length, cursorReportOutstanding);
    if (bytes[1] == dcsIntroducer && bytes[length - 2] == escByte &&
        bytes[length - 1] == stringTerminatorEnd) {
        return dcsAnswer(bytes, length);
    }
    return noAnswer;
}

std::size_t takeAnswers(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        StartupAnswers& answers, std::uint8_t* typed, std::size_t& typedLength) {
    std::size_t used = 0;
    // A skip left in answers by an earlier call is resumed before anything is decoded afresh.
    while (used < length && !answers.done) {
        const std::uint8_t* rest = bytes + used;
        const std::size_t left = length - used;
        // Remembered before this step can change the skip, so that the tail of a swallowed
        // sequence is not copied as typed.
        const bool wasSkipping = answers.skip.kind != SkipKind::none;
        DecodedKey decoded{0, decoded::Incomplete{}};
        if (wasSkipping) {
            decoded = continueSkip(answers.skip, rest, left, moreMayCome);
            // Without progress the loop would spin on the same bytes; they wait for the next call.
            if (decoded.kind() == DecodeKind::skipping && decoded.consumed == 0) break;
        } else {
            DecodeOptions options;
            // After the first report, a later CSI R is decoded as a key again.
            options.cursorReportOutstanding = !answers.cursorKnown;
            decoded = decodeKey(rest, left, moreMayCome, options);
            // Nothing is consumed here, so the caller must offer these bytes again with more
            // behind them.
            if (decoded.kind() == DecodeKind::incomplete) break;
            if (const SkipState* skip = decoded.skip()) answers.skip = *skip;
        }
        if (const TerminalAnswer* answer = decoded.answer()) {
            noteAnswer(answers, *answer);
        } else if (!wasSkipping && decoded.kind() != DecodeKind::skipping) {
            // Keys, and what the keyboard will drop again, go on as typed.
            std::memcpy(typed + typedLength, rest, decoded.consumed);
            typedLength += decoded.consumed;
        }
        used += decoded.consumed;
    }
    return used;
}

}  // namespace platform
