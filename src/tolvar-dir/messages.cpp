// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/messages.h"

#include <ostream>
#include <string>

namespace dirtool {

void sayLine(std::ostream& err, std::string_view text) {
    std::string line;
    // The exact length, 2 for ": " and 1 for the line end, so that the appends need no second
    // allocation.
    line.reserve(programName.size() + 2 + text.size() + 1);
    line.append(programName).append(": ").append(text).push_back('\n');
    err.write(line.data(), static_cast<std::streamsize>(line.size()));
    err.flush();
}

void say(std::ostream& err, std::string_view path, std::string_view message) {
    // Joined before the call, so that sayLine still has a single text to write.
    std::string text(path);
    text.append(": ").append(message);
    sayLine(err, text);
}

}  // namespace dirtool
