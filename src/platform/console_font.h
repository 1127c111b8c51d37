// SPDX-License-Identifier: GPL-2.0-or-later
// A code page 437 font on the Linux virtual console for the run, on
// request (TOLVAR_CONSOLE_FONT=cp437): the user's font and Unicode map are
// saved, the run's font and a map of the 255 glyphs to their own cells
// loaded, and the saved ones given back at every end, also from signal
// handlers. A file the user can load with setfont keeps the saved font
// for an end the run never sees.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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

// Reads a PC screen font, version 1 or 2 (as setfont loads it), into
// font: its glyphs laid out as the kernel takes them and the first code
// point of each entry of its Unicode table that has one of 16 bits.
// False, font unspecified, when the bytes are no such font or one larger
// than 512 glyphs of 32x32.
bool readScreenFont(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font);

// The font and its map as a PC screen font file that setfont loads:
// version 1 where the glyphs are 8 wide and 256 or 512, else version 2.
std::vector<std::uint8_t> writeScreenFont(const ConsoleFont& font);

// The map of the run: each byte 1-255 from the code point it shows as to
// its own cell.
std::vector<FontMapEntry> cp437FontMap();

// Whether position p of font holds, among its code points, the one that
// byte p shows as, for every byte 1-255: a code page 437 font.
bool isCp437Font(const ConsoleFont& font);

// The kernel's built-in code page 437 font of the given cell size, or
// nullptr where it has none.
const char* kernelFontFor(unsigned width, unsigned height);

// The recovery file's path for virtual console number vt under the given
// folders (either may be null or empty); empty where none can be named.
std::string recoveryFilePath(const char* runtimeDir, const char* home, int vt);

// At the start, on fd (the display): where TOLVAR_CONSOLE_FONT asks for it
// and fd is a virtual console in text mode, a recovery file for it given
// back, the font and map saved, the recovery file written and the run's font
// loaded. Anything that fails leaves the font as it is and keeps the reason.
void loadConsoleFont(int fd);

// Async-signal-safe, on buffers prepared by loadConsoleFont: the user's
// font and map back on the console (while stopped), and the run's again
// (continued). Neither does anything where no font was loaded.
void showUserFont();
void showRunFont();

// The end of the run, async-signal-safe: the user's font and map back for
// good and the recovery file removed.
void endConsoleFont();

// Once, after the end: why the variable's font could not be loaded, on
// standard error. Async-signal-safe.
void reportConsoleFontFailure();

}  // namespace platform
