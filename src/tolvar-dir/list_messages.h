// SPDX-License-Identifier: GPL-2.0-or-later
// The messages about one list being read, counted: a problem refuses the
// list, a warning tells of a change made to a field, and the counts of
// those not shown are summed up at the end.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

namespace dirtool {

// How messages name a list read from standard input.
constexpr std::string_view standardInputName = "standard input";

// The messages about one list, counted; source empty for add's arguments.
struct Messages {
    std::ostream& err;
    const std::string& source;
    std::size_t problems = 0;
    std::size_t warnings = 0;
    bool encodingNamed = false;  // the likely encoding of text that is not UTF-8 was told
    bool writeFailed = false;    // the records could not be written: no fault of the list
};

// A problem refuses the list: nothing will be written. The first 20 are
// shown, the first 100 warnings; summary counts the rest.
void problem(Messages& messages, const std::string& text);
void warning(Messages& messages, const std::string& where, const std::string& text);
// A line that is neither: "tolvar-dir: SOURCE: TEXT".
void note(const Messages& messages, const std::string& text);
void summary(const Messages& messages);

}  // namespace dirtool
