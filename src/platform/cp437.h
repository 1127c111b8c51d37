// SPDX-License-Identifier: GPL-2.0-or-later
// Code page 437: the character set of the PC text screen and of the
// directory file's bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The Unicode code point each byte shows as on the PC screen. Byte 0 shows
// blank and maps to U+0000; byte 255 is the no-break space.
extern const char32_t cp437ToUnicode[256];

// The code page 437 byte for a Unicode code point, or -1 when the code page
// has no such character. ASCII maps to itself (0x00 to 0x7F), the glyphs of
// the control bytes map back to those bytes (U+263A gives 1), and a few
// look-alikes are accepted (Greek small beta gives 0xE1, micro sign 0xE6).
int unicodeToCp437(char32_t codePoint);

// Appends the UTF-8 form of a code point to out; returns the byte count (1-4).
std::size_t encodeUtf8(char32_t codePoint, char* out);

// Decodes one UTF-8 character from bytes. Returns the number of bytes it
// takes (1-4) and sets codePoint; 0 when the bytes end inside a character
// that is valid so far; -1 when the first byte starts no valid character
// (the caller then skips that one byte).
int decodeUtf8(const std::uint8_t* bytes, std::size_t length, char32_t& codePoint);

}  // namespace platform
