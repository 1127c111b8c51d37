// SPDX-License-Identifier: GPL-2.0-or-later
// Turning a CSV list into directory records with the command line's rules,
// shared by import, edit and add: columns, the header line, each field's
// fit, and the messages.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tolvar-dir/command_line.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {

// What becomes of one CSV list: the records written, and what was said.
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

// Reads the list, reporting each problem and warning on err as
// "tolvar-dir: SOURCE: ...", and writes the records to replacement.
ListOutcome convertList(CsvReader& reader, const CommandLine& line, const std::string& source,
                        Replacement& replacement, std::ostream& err, std::size_t recordsBefore = 0);

// The same for a file of cards: a record for each number of each card.
ListOutcome convertCards(VcardReader& reader, const CommandLine& line, const std::string& source,
                         Replacement& replacement, std::ostream& err, std::size_t recordsBefore = 0);

// NAME and NUMBER of add as one record, with import's rules and messages.
bool encodeArgumentFields(std::string_view name, std::string_view number, const CommandLine& line,
                          std::string& bytes, std::ostream& err);

}  // namespace dirtool
