// SPDX-License-Identifier: GPL-2.0-or-later
// Messages on standard error. Each is formatted whole and written by one
// call, so that the messages of runs side by side never mix mid-line (an
// unbuffered stream writes each << on its own).
#pragma once

#include <iosfwd>
#include <string_view>

namespace dirtool {

constexpr std::string_view programName = "tolvar-dir";

// "tolvar-dir: TEXT" and a line end; text may hold more lines.
void sayLine(std::ostream& err, std::string_view text);
// "tolvar-dir: PATH: MESSAGE" and a line end.
void say(std::ostream& err, std::string_view path, std::string_view message);

}  // namespace dirtool
