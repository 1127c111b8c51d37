// SPDX-License-Identifier: GPL-2.0-or-later
// What the readers of lists (CSV lists, cards; import, edit and add) share
// when they turn fields into records: each field's fit under the command
// line's rules, with its messages, the record limit, and the writing of a
// record.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_messages.h"

namespace dirtool {

// What becomes of one list: the records written, and what was said.
struct ListOutcome {
    std::size_t records = 0;
    std::size_t problems = 0;  // lines or fields refused: nothing may be written
    bool stopped = false;      // reading stopped early (a read or write failure, the record limit)
    bool writeFailed = false;  // the records could not be written (a full disk): no fault of the list
    std::size_t cardsSkipped = 0;  // cards without a number
    std::size_t recordsBefore = 0;  // held by the directory already (--append): they count to the limit
    std::size_t cardsLeftOut = 0;   // entries with a problem, left out by --skip-bad
    std::size_t linesLeftOut = 0;
};

struct FieldShape {
    std::string_view label;
    std::size_t width;
};

constexpr FieldShape nameShape{"name", nameWidth};
constexpr FieldShape numberShape{"number", numberWidth};

// One field's bytes appended to bytes, or false with the problem reported;
// cut: the reader kept only the start of a longer field.
bool encodeOne(std::string_view text, bool cut, const FieldShape& shape, const std::string& where,
               const CommandLine& line, Messages& messages, std::string& bytes);

// A number's bytes appended to bytes, or false with the problem reported. A
// number that does not fit is compacted, never cut: see compactedForms;
// with --truncate an extension is left out where nothing else makes it fit.
bool encodeNumber(std::string_view text, bool cut, const std::string& where, const CommandLine& line,
                  Messages& messages, std::string& bytes);

// The record limit: false, with the problem reported, when one more record passes it.
bool roomForRecord(std::size_t records, long sourceLine, Messages& messages);
// A sound record: counted, and written while the list has shown no
// problem (with skipBad, always). False when the list cannot be read on.
bool storeRecord(const std::string& bytes, Messages& messages, Replacement& replacement, std::size_t& records);
// The records of one entry (a line or a card), stored when it showed no
// problem since problemsBefore; else the entry is counted in leftOut.
bool storeEntry(const std::vector<std::string>& entry, std::size_t problemsBefore, Messages& messages,
                Replacement& replacement, ListOutcome& outcome, std::size_t& leftOut);
// The closing messages, and what they counted, into outcome.
void finishOutcome(const Messages& messages, ListOutcome& outcome);

// NAME and NUMBER of add as one record, with import's rules and messages.
bool encodeArgumentFields(std::string_view name, std::string_view number, const CommandLine& line,
                          std::string& bytes, std::ostream& err);

}  // namespace dirtool
