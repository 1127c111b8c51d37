// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's answers to the tool's queries, as the key decoder finds
// them among the keys and the terminal layer takes them: their types, and
// the readers of the answers at start-up (key_answers.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The replies the tool asks for.
enum class AnswerKind : std::uint8_t {
    none,
    cursorPosition,    // CSI row;column R
    deviceAttributes,  // CSI ? ... c, which ends every batch of queries
    kittyFlags,        // CSI ? flags u
    cursorStyle,       // DCS 1 $ r n SP q ST (valid) or DCS 0 $ r ... ST (invalid)
};

struct TerminalAnswer {
    AnswerKind kind;
    int row;          // cursorPosition
    int column;
    int cursorStyle;  // cursorStyle: the DECSCUSR number, -1 when the reply said invalid
};

// What a sequence or string too long to hold is, so that it can be
// swallowed through its end without storing it.
enum class SkipKind : std::uint8_t {
    none,
    controlSequence,  // CSI or SS3: parameter and intermediate bytes, then a final byte
    string,           // DCS, APC, PM, SOS: through ST (ESC backslash)
    commandString,    // OSC: through ST or BEL
};

struct SkipState {
    SkipKind kind;
    std::uint8_t marker;  // a control sequence's private marker (< = > ?), else 0
};

// What the terminal said to the start-up queries.
struct StartupAnswers {
    bool cursorKnown;
    int cursorRow;
    int cursorColumn;
    bool kittyKeyboard;
    bool cursorStyleKnown;  // a cursor style reply came
    int cursorStyle;        // its number, -1 when it said invalid
    bool done;              // the device attributes reply came: all answers are in
    SkipState skip;         // a long reply being swallowed
};

// Whether a whole control sequence or string, ESC through its final byte
// or terminator, is the reply to one of the tool's queries.
TerminalAnswer parseAnswer(const std::uint8_t* bytes, std::size_t length,
                           bool cursorReportOutstanding);

// Takes the replies out of bytes[0 .. length), read while the start-up
// queries are answered; every other byte is typed input and is copied to
// typed (room for length bytes) in order, typedLength growing. Returns the
// bytes used; the rest is a sequence still arriving, or follows the device
// attributes reply (typed input too). moreMayCome as for decodeKey.
std::size_t takeAnswers(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        StartupAnswers& answers, std::uint8_t* typed, std::size_t& typedLength);

}  // namespace platform
