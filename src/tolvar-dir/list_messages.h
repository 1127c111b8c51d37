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
// A folder of cards changes source for each file it reads.
struct Messages {
    std::ostream& err;
    std::string source;
    std::size_t problems = 0;
    std::size_t warnings = 0;
    bool encodingNamed = false;  // the likely encoding of text that is not UTF-8 was told
    bool writeFailed = false;    // the records could not be written: no fault of the list
    bool skipBad = false;        // an entry with a problem is left out and the rest written
    bool quoteValues = false;    // a field's problem quotes its value
};

// A problem refuses the list: nothing will be written. The first 20 are
// shown, the first 100 warnings; summary counts the rest.
void problem(Messages& messages, const std::string& text);
void warning(Messages& messages, const std::string& where, const std::string& text);
// A line that is neither: "tolvar-dir: SOURCE: TEXT".
void note(const Messages& messages, const std::string& text);
// The counts past those shown, and, where the list showed problems and will
// not be written, the closing line "N problems, nothing was written".
void summary(const Messages& messages, bool written);

// A value as messages quote it: in double quotes, control characters as
// '?', a long one shortened.
std::string quotedValue(std::string_view text);

}  // namespace dirtool
