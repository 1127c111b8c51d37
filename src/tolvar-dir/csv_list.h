// SPDX-License-Identifier: GPL-2.0-or-later
// A CSV list made into directory records with the command line's rules:
// its columns, its header line, the several numbers of one entry.
#pragma once

#include <iosfwd>
#include <string>

#include "tolvar-dir/command_line.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_conversion.h"

namespace dirtool {

// Reads the list, reporting each problem and warning on err as
// "tolvar-dir: SOURCE: ...", and writes the records to replacement.
ListOutcome convertList(CsvReader& reader, const CommandLine& line, const std::string& source,
                        Replacement& replacement, std::ostream& err);

}  // namespace dirtool
