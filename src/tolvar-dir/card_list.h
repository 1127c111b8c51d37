// SPDX-License-Identifier: GPL-2.0-or-later
// A file of contact cards made into directory records with the command
// line's field rules.
#pragma once

#include <iosfwd>
#include <string>

#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_conversion.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {

// Reads the cards, reporting each problem and warning on err as
// "tolvar-dir: SOURCE: ...", and writes a record for each number of each
// card to replacement.
ListOutcome convertCards(VcardReader& reader, const CommandLine& line, const std::string& source,
                         Replacement& replacement, std::ostream& err);

}  // namespace dirtool
