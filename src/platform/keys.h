// Decoding of the bytes a terminal sends into PC keyboard keys: pairs of
// character code and scan code.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// A key as the PC keyboard reports it. charCode 0 marks an extended key,
// told apart by its scanCode.
struct KeyPair {
    std::uint8_t charCode;
    std::uint8_t scanCode;
};

// PC keyboard scan codes of the keys the terminal sequences stand for.
namespace scan {
constexpr std::uint8_t escape = 1;
constexpr std::uint8_t backspace = 14;
constexpr std::uint8_t tab = 15;  // also Shift+Tab, as (0, 15)
constexpr std::uint8_t enter = 28;
constexpr std::uint8_t ctrl2 = 3;  // Ctrl+2 (and Ctrl+Space): (0, 3)
constexpr std::uint8_t f1 = 59;          // F1 to F10: 59 to 68
constexpr std::uint8_t f10 = 68;
constexpr std::uint8_t shiftF1 = 84;     // Shift+F1 to Shift+F10: 84 to 93
constexpr std::uint8_t ctrlF1 = 94;      // Ctrl+F1 to Ctrl+F10: 94 to 103
constexpr std::uint8_t altF1 = 104;      // Alt+F1 to Alt+F10: 104 to 113
constexpr std::uint8_t f11 = 133;        // F12 = 134
constexpr std::uint8_t shiftF11 = 135;   // Shift+F12 = 136
constexpr std::uint8_t ctrlF11 = 137;    // Ctrl+F12 = 138
constexpr std::uint8_t altF11 = 139;     // Alt+F12 = 140
constexpr std::uint8_t alt1 = 120;       // Alt+1 to Alt+9, Alt+0, Alt+-, Alt+=: 120 to 131
constexpr std::uint8_t altEquals = 131;
// Alt with a letter gives the letter key's scan code: the keyboard's three
// rows of letters, Q to P, A to L and Z to M.
constexpr std::uint8_t altQ = 16;
constexpr std::uint8_t altP = 25;
constexpr std::uint8_t altA = 30;
constexpr std::uint8_t altL = 38;
constexpr std::uint8_t altZ = 44;
constexpr std::uint8_t altM = 50;
constexpr std::uint8_t home = 71;
constexpr std::uint8_t up = 72;
constexpr std::uint8_t pageUp = 73;
constexpr std::uint8_t left = 75;
constexpr std::uint8_t right = 77;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t down = 80;
constexpr std::uint8_t pageDown = 81;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t del = 83;
constexpr std::uint8_t ctrlPrintScreen = 114;
constexpr std::uint8_t ctrlLeft = 115;
constexpr std::uint8_t ctrlRight = 116;
constexpr std::uint8_t ctrlEnd = 117;
constexpr std::uint8_t ctrlPageDown = 118;
constexpr std::uint8_t ctrlHome = 119;
constexpr std::uint8_t ctrlPageUp = 132;
// Keys of the enhanced keyboard that the key poll has no text for; the editor and
// the key poll drop them, but they are decoded so that they never leak.
constexpr std::uint8_t ctrlUp = 141;
constexpr std::uint8_t ctrlDown = 145;
constexpr std::uint8_t ctrlInsert = 146;
constexpr std::uint8_t ctrlDelete = 147;
constexpr std::uint8_t altHome = 151;
constexpr std::uint8_t altUp = 152;
constexpr std::uint8_t altPageUp = 153;
constexpr std::uint8_t altLeft = 155;
constexpr std::uint8_t altRight = 157;
constexpr std::uint8_t altEnd = 159;
constexpr std::uint8_t altDown = 160;
constexpr std::uint8_t altPageDown = 161;
constexpr std::uint8_t altInsert = 162;
constexpr std::uint8_t altDelete = 163;
}  // namespace scan

enum class DecodeKind {
    key,         // a key was decoded; consumed > 0
    incomplete,  // the bytes may be the start of a sequence or character; consumed == 0
    ignored,     // the bytes come from no key press (paste marker, focus or
                 // mouse report, a reply to another program, a string, broken
                 // bytes); consumed > 0 of them are dropped
    unknown,     // a key press that has no PC key (an unknown sequence, a
                 // modifier the PC lacks); consumed > 0
    unmapped,    // a typed character that code page 437 lacks; consumed > 0
    answer,      // the terminal's reply to one of the tool's own queries,
                 // given in answer; consumed > 0
    skipping,    // inside a sequence or string longer than is held: all
                 // consumed bytes belong to it; continueSkip goes on with skip
};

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

struct DecodedKey {
    DecodeKind kind;
    std::size_t consumed;
    KeyPair key;
    TerminalAnswer answer;  // for DecodeKind::answer
    SkipState skip;         // for DecodeKind::skipping
};

struct DecodeOptions {
    // The tool asked for the cursor position and has no answer yet: only
    // then is CSI row;column R that answer (CSI 1;2 R is also Shift+F3).
    bool cursorReportOutstanding = false;
    // The kitty keyboard protocol is on (the terminal answered its query and
    // the flags were pushed): CSI P, Q and S are its F1, F2 and F4, not st's
    // Del and its neighbours.
    bool kittyKeyboard = false;
};

// Decodes the first key in bytes[0 .. length). moreMayCome tells whether
// further bytes may still arrive soon: with it, a lone ESC or a sequence
// cut short gives incomplete; without it, a lone ESC is the Escape key
// (27, 1) and a cut-short sequence is dropped whole. length 0 gives
// incomplete. Typed UTF-8 becomes the code page 437 byte of its character.
DecodedKey decodeKey(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                     const DecodeOptions& options);

// Goes on swallowing a sequence or string that decodeKey reported as
// skipping; skip becomes none at its end. Gives skipping (consumed bytes
// belong to it, still inside; 0 when a string's ESC waits for the byte
// after it), ignored (its end was consumed), or answer (it was the tool's
// device attributes reply). A byte that cannot belong to a control
// sequence, or an ESC that does not start ST, ends it unconsumed.
DecodedKey continueSkip(SkipState& skip, const std::uint8_t* bytes, std::size_t length,
                        bool moreMayCome);

// Whether a whole control sequence or string, ESC through its final byte
// or terminator, is the reply to one of the tool's queries.
TerminalAnswer parseAnswer(const std::uint8_t* bytes, std::size_t length,
                           bool cursorReportOutstanding);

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

// Takes the replies out of bytes[0 .. length), read while the start-up
// queries are answered; every other byte is typed input and is copied to
// typed (room for length bytes) in order, typedLength growing. Returns the
// bytes used; the rest is a sequence still arriving, or follows the device
// attributes reply (typed input too). moreMayCome as for decodeKey.
std::size_t takeAnswers(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        StartupAnswers& answers, std::uint8_t* typed, std::size_t& typedLength);

}  // namespace platform
