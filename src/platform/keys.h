// SPDX-License-Identifier: GPL-2.0-or-later
// Decoding of the bytes a terminal sends into PC keyboard keys: pairs of
// character code and scan code, and the terminal's answers to the tool
// (whose own types are platform/key_answers.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <variant>

#include "platform/key_answers.h"
#include "platform/pc_keys.h"

namespace platform {

// What decodeKey found at the head of the bytes, in the order of the
// alternatives of DecodedKey::value.
enum class DecodeKind {
    key,         // a key was decoded; consumed > 0
    incomplete,  // the bytes may be the start of a sequence or character; consumed == 0
    ignored,     // the bytes come from no key press (paste marker, focus or
                 // mouse report, a reply to another program, a string, broken
                 // bytes); consumed > 0 of them are dropped
    unknown,     // a key press that has no PC key (an unknown sequence, a
                 // modifier the PC lacks); consumed > 0
    unmapped,    // a typed character that code page 437 lacks; consumed > 0
    answer,      // the terminal's reply to one of the tool's own queries; consumed > 0
    skipping,    // inside a sequence or string longer than is held: all
                 // consumed bytes belong to it; continueSkip goes on with its state
};

// The alternatives of a decoded head; each holds what belongs to its kind only.
namespace decoded {
struct Key {
    KeyPair pair;
};
struct Incomplete {};
struct Ignored {};
struct Unknown {};
struct Unmapped {};
struct Answer {
    TerminalAnswer answer;
};
struct Skipping {
    SkipState skip;
};
}  // namespace decoded

struct DecodedKey {
    std::size_t consumed;
    std::variant<decoded::Key, decoded::Incomplete, decoded::Ignored, decoded::Unknown, decoded::Unmapped,
                 decoded::Answer, decoded::Skipping>
        value;

    DecodeKind kind() const { return static_cast<DecodeKind>(value.index()); }
    // The decoded key, the answer, the long sequence's state: null for every other kind.
    const KeyPair* key() const {
        const auto* found = std::get_if<decoded::Key>(&value);
        return found != nullptr ? &found->pair : nullptr;
    }
    const TerminalAnswer* answer() const {
        const auto* found = std::get_if<decoded::Answer>(&value);
        return found != nullptr ? &found->answer : nullptr;
    }
    const SkipState* skip() const {
        const auto* found = std::get_if<decoded::Skipping>(&value);
        return found != nullptr ? &found->skip : nullptr;
    }
};

// kind() reads the alternative's index as its DecodeKind: the two orders agree.
template <DecodeKind kind, typename Alternative>
constexpr bool kindIs =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(kind), decltype(DecodedKey::value)>,
                   Alternative>;
static_assert(kindIs<DecodeKind::key, decoded::Key> && kindIs<DecodeKind::incomplete, decoded::Incomplete> &&
              kindIs<DecodeKind::ignored, decoded::Ignored> && kindIs<DecodeKind::unknown, decoded::Unknown> &&
              kindIs<DecodeKind::unmapped, decoded::Unmapped> && kindIs<DecodeKind::answer, decoded::Answer> &&
              kindIs<DecodeKind::skipping, decoded::Skipping>);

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
// ESC followed by a whole CSI or SS3 key is that key with Alt, so ESC ESC
// waits for the byte after it as a lone ESC does.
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

}  // namespace platform
