// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/list_messages.h"

#include <ostream>

#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

// Enough to fix a list in one round; the rest are counted.
constexpr std::size_t maxReportedProblems = 20;
// Counted apart from problems, so a list full of warnings cannot use up the room for the messages
// that refuse it.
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
    // The count goes on past the limit, because storeRecord and summary rely on it: the 20th
    // problem is shown, the 21st only counted.
    if (++messages.problems > maxReportedProblems) return;
    sayAboutList(messages, text);
}

void warning(Messages& messages, const std::string& where, const std::string& text) {
    if (++messages.warnings > maxReportedWarnings) return;
    sayAboutList(messages, where + ": warning: " + text);
}

// Changes no count, so no limit holds it back; a caller that wants it said once must see to that,
// as nameEncoding does.
void note(const Messages& messages, const std::string& text) {
    sayAboutList(messages, text);
}

// Meant for the end of the list, when the counts are final. With 23 problems it says "and 3 more
// problems (23 in all)", then that nothing was written.
void summary(const Messages& messages) {
    const auto more = [&](std::size_t count, std::size_t shown, std::string_view one, std::string_view many) {
        // Must come before the subtraction: the counts are unsigned, and count - shown would wrap
        // to a huge number.
        if (count <= shown) return;
        sayAboutList(messages, "and " + std::to_string(count - shown) + " more " +
                                   std::string(count - shown == 1 ? one : many) + " (" + std::to_string(count) +
                                   " in all)");
    };
    more(messages.problems, maxReportedProblems, "problem", "problems");
    more(messages.warnings, maxReportedWarnings, "warning", "warnings");
    if (messages.problems > 1) {
        sayAboutList(messages, countText(messages.problems, "problem", "problems") + ", nothing was written");
    }
}

}  // namespace dirtool
