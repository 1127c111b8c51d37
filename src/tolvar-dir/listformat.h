// SPDX-License-Identifier: GPL-2.0-or-later
// Which form a list to import has, told from its first bytes: a CSV list,
// a file of vCards, or text that must be converted first.
#pragma once

#include <ostream>
#include <string>

#include "tolvar-dir/list_conversion.h"

namespace dirtool {

// Reads the list from file in the form that line.format says or that its
// first line shows, and writes its records to replacement.
ListOutcome importList(InputFile& file, const CommandLine& line, const std::string& source, Replacement& replacement,
                       std::ostream& err);

}  // namespace dirtool
