// SPDX-License-Identifier: GPL-2.0-or-later
// What the readers of lists share when they turn fields into records: the
// messages about a list, each field's fit, and the writing of a record.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_conversion.h"

namespace dirtool {

// How messages name a list read from standard input.
constexpr std::string_view standardInputName = "standard input";

struct FieldShape {
    std::string_view label;
    std::size_t width;
};

constexpr FieldShape nameShape{"name", nameWidth};
constexpr FieldShape numberShape{"number", numberWidth};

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

// One field's bytes appended to bytes, or false with the problem reported;
// cut: the reader kept only the start of a longer field.
bool encodeOne(std::string_view text, bool cut, const FieldShape& shape, const std::string& where,
               const CommandLine& line, Messages& messages, std::string& bytes);

// A number's bytes appended to bytes, or false with the problem reported. A
// number that does not fit is compacted, never cut: see compactedForms;
// with --truncate an extension is left out where nothing else makes it fit.
bool encodeNumber(std::string_view text, bool cut, const std::string& where, const CommandLine& line,
                  Messages& messages, std::string& bytes);

// A value as messages quote it: in double quotes, control characters as
// '?', a long one shortened.
std::string quotedValue(std::string_view text);

// The record limit: false, with the problem reported, when one more record passes it.
bool roomForRecord(std::size_t records, long sourceLine, Messages& messages);
// A sound record: counted, and written while the list has shown no
// problem (with skipBad, always). False when the list cannot be read on.
bool storeRecord(const std::string& bytes, Messages& messages, Replacement& replacement, std::size_t& records);
// The records of one entry (a line or a card), stored when it showed no
// problem since problemsBefore; else the entry is counted in leftOut.
bool storeEntry(const std::vector<std::string>& entry, std::size_t problemsBefore, Messages& messages,
                Replacement& replacement, ListOutcome& outcome, std::size_t& leftOut);

// Every card of reader into outcome; messages go on across several readers
// (the files of a folder).
void takeCards(VcardReader& reader, const CommandLine& line, Messages& messages, Replacement& replacement,
               ListOutcome& outcome);
// The closing messages, and what they counted, into outcome.
void finishOutcome(const Messages& messages, ListOutcome& outcome);

}  // namespace dirtool
