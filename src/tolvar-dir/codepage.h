// SPDX-License-Identifier: GPL-2.0-or-later
// Conversion of directory fields between UTF-8 text and code page 437 bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/record_layout.h"

namespace dirtool {

// The record layout in the sizes tolvar-dir counts in.
constexpr std::size_t nameWidth = platform::recordNameWidth;
constexpr std::size_t numberWidth = platform::recordNumberWidth;
constexpr std::size_t recordSize = platform::recordLength;

// The lookup's single-precision record counter cannot pass this many records.
constexpr std::size_t maxRecords = platform::maxRecords;

// Byte 0 has no character of its own in code page 437 and U+0000 is unsafe
// in text, so exported text writes it as SYMBOL FOR NULL and import reads
// that symbol back as byte 0.
constexpr char32_t zeroByteSymbol = 0x2400;

constexpr std::uint8_t blank = 0x20;

// How import treats a field that does not fit as it is.
struct FieldRules {
    bool truncate = false;
    int replacementByte = -1;  // stands for characters the code page lacks; -1 refuses them
    bool transliterate = false;  // a character the code page lacks is stored as its nearest form
};

enum class FieldFault { none, badUtf8, missingCharacter, tooLong };

struct EncodedField {
    std::string bytes;  // exactly the field width when fault is none
    FieldFault fault = FieldFault::none;
    char32_t missing = 0;          // missingCharacter: the character refused
    std::uint8_t badByte = 0;      // badUtf8: the byte that starts no character
    std::size_t length = 0;        // tooLong: the field's length in characters
    int firstControlByte = -1;     // a control or zero byte the field now holds, or -1
    std::size_t used = 0;          // characters stored, before the padding
    bool truncated = false;        // --truncate cut characters off
    std::size_t replaced = 0;      // characters --replace-with stood in for
    char32_t firstReplaced = 0;
    std::size_t transliterated = 0;  // characters --transliterate stored as their nearest form
    char32_t firstTransliterated = 0;
    std::string firstNearestForm;    // its bytes
};

// The code page 437 byte a character is stored as, or -1. Control
// characters count as missing: the code page shows their bytes as glyphs
// (byte 1 as U+263A), and those glyphs are how text writes such bytes.
int codePageByte(char32_t codePoint);

// Byte 0, bytes 1 to 31 and byte 127: the lookup does not show these as
// characters when its output is redirected.
bool isControlByte(std::uint8_t byte);

// What the search does with each control or zero byte of a field when it
// lists it, e.g. "control byte 0x07 at column 5, which rings the bell when
// the search lists it"; runs of one byte are told once. Empty when the field
// holds none.
std::string controlBytesText(std::string_view bytes);

// The code page 437 bytes of the character's nearest form (Ł as "L", Œ as
// "OE"), or false when it has none nearer (or is a control character).
bool nearestCodePageForm(char32_t codePoint, std::string& bytes);

// The field's text as width bytes, padded with blanks.
EncodedField encodeField(std::string_view utf8, std::size_t width, const FieldRules& rules);

// The field's bytes as UTF-8, trailing blanks left out.
std::string decodeField(std::string_view bytes);
// The same, appended to text (no new string for each field of a long listing).
void appendDecodedField(std::string& text, std::string_view bytes);

// A byte as messages name it: "0x07".
std::string hexText(std::uint8_t byte);

// The UTF-8 form of one character, for messages.
std::string utf8Text(char32_t codePoint);

// A character as a message shows it: "é" (U+00E9); a control character as
// U+0007 alone, since printed as itself it would garble the message.
std::string characterName(char32_t codePoint);

}  // namespace dirtool
