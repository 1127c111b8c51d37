// SPDX-License-Identifier: GPL-2.0-or-later
// A folder of contact cards, one or more a file, as programs that sync
// contacts keep them: read as one list.
#pragma once

#include <iosfwd>
#include <string>

#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_conversion.h"

namespace dirtool {

// Whether path names a folder (links followed).
bool isFolder(const std::string& path);

// Every file of the folder whose name ends in .vcf (in any letter case, not
// starting with a dot), in the byte order of the names, read as one list of
// cards: problems name the file and the line. The names are taken a batch
// at a time and one file's text a chunk at a time, so memory stays the same
// for any number of files. target is the output, never read as an input.
ListOutcome importCardFolder(const std::string& folder, const OutputTarget& target, const CommandLine& line,
                             Replacement& replacement, std::ostream& err, std::size_t recordsBefore);

}  // namespace dirtool
