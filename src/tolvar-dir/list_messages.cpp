// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/list_messages.h"

#include <ostream>

#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

// Enough to fix a list in one round; the rest are counted.
constexpr std::size_t maxReportedProblems = 20;
constexpr std::size_t maxReportedWarnings = 100;

// One message about the list, "tolvar-dir: SOURCE: TEXT" where it has a source.
void sayAboutList(const Messages& messages, const std::string& text) {
    if (messages.source.empty()) {
        sayLine(messages.err, text);
    } else {
        say(messages.err, messages.source, text);
    }
}

}  // namespace

void problem(Messages& messages, const std::string& text) {
    if (++messages.problems > maxReportedProblems) return;
    sayAboutList(messages, text);
}

void warning(Messages& messages, const std::string& where, const std::string& text) {
    if (++messages.warnings > maxReportedWarnings) return;
    sayAboutList(messages, where + ": warning: " + text);
}

void note(const Messages& messages, const std::string& text) {
    sayAboutList(messages, text);
}

void summary(const Messages& messages, bool written) {
    const auto more = [&](std::size_t count, std::size_t shown, std::string_view one, std::string_view many) {
        if (count <= shown) return;
        sayAboutList(messages, "and " + std::to_string(count - shown) + " more " +
                                   std::string(count - shown == 1 ? one : many) + " (" + std::to_string(count) +
                                   " in all)");
    };
    more(messages.problems, maxReportedProblems, "problem", "problems");
    more(messages.warnings, maxReportedWarnings, "warning", "warnings");
    // A failed write has said what it is; nothing of the list is at fault.
    if (messages.problems == 0 || messages.writeFailed || written) return;
    sayAboutList(messages, countText(messages.problems, "problem", "problems") + ", nothing was written");
}

std::string quotedValue(std::string_view text) {
    constexpr std::size_t shownBytes = 60;
    std::string quoted(1, '"');
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        // Cut before a character, never inside one.
        if (i >= shownBytes && (byte & 0xC0) != 0x80) {
            quoted += "...";
            break;
        }
        quoted.push_back(byte < 0x20 || byte == 0x7F ? '?' : text[i]);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace dirtool
