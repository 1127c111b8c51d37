// SPDX-License-Identifier: GPL-2.0-or-later
// Which form a list to import has, told from its first bytes: a CSV list,
// a file of vCards, or text that must be converted first.
#pragma once

#include <ostream>
#include <string>

#include "tolvar-dir/list_conversion.h"

namespace dirtool {

// Reads the list from file in the form that line.format says or that its
// first line shows, and writes its records to replacement. A spreadsheet
// file or another archive is refused with what it is; a CSV list whose
// first lines are separated by semicolons or tabs is read so, unless
// --delimiter was given. recordsBefore: the records the directory holds
// already, which count to the limit.
ListOutcome importList(InputFile& file, const CommandLine& line, const std::string& source, Replacement& replacement,
                       std::ostream& err, std::size_t recordsBefore = 0);

}  // namespace dirtool
