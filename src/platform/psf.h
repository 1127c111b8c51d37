// SPDX-License-Identifier: GPL-2.0-or-later
// PC screen font files (as setfont loads them), read into and written from
// a console font as the kernel hands it over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace platform {

// One entry of a console's Unicode map: a code point and its font cell.
// Laid out as the kernel's own pair, so that a map goes to it as it is.
struct FontMapEntry {
    std::uint16_t unicode;
    std::uint16_t position;
};

// A console font as the kernel hands it over: glyphs of width x height,
// each glyph 32 rows of (width + 7) / 8 bytes whatever its height.
struct ConsoleFont {
    unsigned width = 0;
    unsigned height = 0;
    unsigned count = 0;
    std::vector<std::uint8_t> glyphs;
    std::vector<FontMapEntry> map;
};

// The rows a glyph takes in the kernel's layout, and the most bytes a font
// of 512 glyphs of 32x32 takes.
constexpr unsigned kernelGlyphRows = 32;
constexpr std::size_t kernelFontCapacity = std::size_t{512} * 32 * 4;
// The most glyphs a font holds, and the widest and tallest glyph.
constexpr unsigned largestGlyphCount = 512;
constexpr unsigned largestGlyphSide = 32;

// The bytes of one row of a glyph width pixels wide.
inline unsigned rowBytes(unsigned width) { return (width + 7) / 8; }

// Reads a PC screen font, version 1 or 2 (as setfont loads it), into
// font: its glyphs laid out as the kernel takes them and the first code
// point of each entry of its Unicode table that has one of 16 bits.
// False, font unspecified, when the bytes are no such font or one larger
// than 512 glyphs of 32x32.
bool readScreenFont(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font);

// The font and its map as a PC screen font file that setfont loads:
// version 1 where the glyphs are 8 wide and 256 or 512, else version 2.
std::vector<std::uint8_t> writeScreenFont(const ConsoleFont& font);

// The whole of a font file, through zlib, which reads a compressed file and
// a plain one alike; false where it cannot be read or is larger than 1 MiB.
bool readFontFile(const char* path, std::vector<std::uint8_t>& bytes);

}  // namespace platform
