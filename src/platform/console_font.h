// SPDX-License-Identifier: GPL-2.0-or-later
// A code page 437 font on the Linux virtual console for the run, on
// request (TOLVAR_CONSOLE_FONT=cp437): the user's font and Unicode map are
// saved, the run's font and a map of the 255 glyphs to their own cells
// loaded, and the saved ones given back at every end, also from signal
// handlers. A file the user can load with setfont keeps the saved font
// for an end the run never sees.
#pragma once

#include <string>
#include <vector>

#include "platform/psf.h"

namespace platform {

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
