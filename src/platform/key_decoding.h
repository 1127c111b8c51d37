// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder's shared parts, for its own files only: the bytes and limits
// of the sequences, the results, and the parsers each file offers the others.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/key_tables.h"
#include "platform/keys.h"

namespace platform::decoding {

constexpr std::uint8_t escByte = 27;
constexpr std::uint8_t csiIntroducer = '[';
constexpr std::uint8_t ss3Introducer = 'O';
// String introducers after ESC: device control, operating system command,
// application program command, privacy message, start of string.
constexpr std::uint8_t dcsIntroducer = 'P';
constexpr std::uint8_t oscIntroducer = ']';
constexpr std::uint8_t apcIntroducer = '_';
constexpr std::uint8_t pmIntroducer = '^';
constexpr std::uint8_t sosIntroducer = 'X';
constexpr std::uint8_t stringTerminatorEnd = '\\';  // ST is ESC backslash
constexpr std::uint8_t bellByte = 7;                // also ends an OSC string
constexpr std::uint8_t deleteByte = 127;
constexpr std::uint8_t backspaceByte = 8;
constexpr std::uint8_t enterByte = 13;
constexpr std::uint8_t tabByte = 9;
constexpr std::uint8_t lineFeedByte = 10;  // Ctrl+Enter on the PC

// A sequence or string is held up to this many bytes; past it the rest is
// swallowed without being stored, so a caller never holds more than this.
constexpr std::size_t maxSequenceLength = 32;
constexpr std::size_t maxParameters = 4;
constexpr std::uint32_t parameterCap = 0x200000;  // above every code point

constexpr std::uint32_t lastCodePoint = 0x10FFFF;
constexpr std::uint32_t firstSurrogate = 0xD800;
constexpr std::uint32_t lastSurrogate = 0xDFFF;
// kitty numbers its functional keys (lock keys, keypad, media, modifiers)
// in this private-use block.
constexpr std::uint32_t kittyFunctionalFirst = 57344;
constexpr std::uint32_t kittyFunctionalLast = 63743;

constexpr TerminalAnswer noAnswer{AnswerKind::none, 0, 0, 0};
constexpr SkipState noSkip{SkipKind::none, 0};

inline DecodedKey keyResult(std::size_t consumed, std::uint8_t charCode, std::uint8_t scanCode) {
    return {consumed, decoded::Key{{charCode, scanCode}}};
}
inline DecodedKey ignoredResult(std::size_t consumed) { return {consumed, decoded::Ignored{}}; }
inline DecodedKey unknownResult(std::size_t consumed) { return {consumed, decoded::Unknown{}}; }
inline DecodedKey incompleteResult() { return {0, decoded::Incomplete{}}; }
inline DecodedKey unmappedResult(std::size_t consumed) { return {consumed, decoded::Unmapped{}}; }
inline DecodedKey answerResult(std::size_t consumed, const TerminalAnswer& answer) {
    return {consumed, decoded::Answer{answer}};
}
inline DecodedKey skippingResult(std::size_t consumed, SkipKind kind, std::uint8_t marker) {
    return {consumed, decoded::Skipping{{kind, marker}}};
}

// The byte classes of ECMA-48 control sequences.
inline bool isParameterByte(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
inline bool isIntermediateByte(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
inline bool isFinalByte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
inline bool isPrivateMarker(std::uint8_t c) { return c >= 0x3C && c <= 0x3F; }
inline bool isStringIntroducer(std::uint8_t c) {
    return c == dcsIntroducer || c == oscIntroducer || c == apcIntroducer || c == pmIntroducer ||
           c == sosIntroducer;
}

// The parsers, each from the ESC at bytes[0], with decodeKey's arguments.
// CSI (bytes[1] is '[') and SS3 (bytes[1] is 'O'), in key_sequences.cpp.
DecodedKey decodeCsi(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                     const DecodeOptions& options);
DecodedKey decodeSs3(const std::uint8_t* bytes, std::size_t length, bool moreMayCome);
// Strings (bytes[1] is a string introducer), in key_strings.cpp: the whole
// string when the bytes open one, else the key ESC and bytes[1] stand for.
DecodedKey decodeStringOrAltKey(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                                const DecodeOptions& options);
// Everything after an ESC, in keys.cpp.
DecodedKey decodeEscape(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        const DecodeOptions& options);
// ESC followed by a character: Alt with it, in keys.cpp.
DecodedKey altCharacterResult(const std::uint8_t* bytes, std::size_t length, bool moreMayCome);

}  // namespace platform::decoding
