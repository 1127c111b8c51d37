// SPDX-License-Identifier: GPL-2.0-or-later
// import and export: a list made into a directory file, and a directory
// file written out as a list again.
#pragma once

#include <iosfwd>

#include "tolvar-dir/command_line.h"

namespace dirtool {

// Each writes results to out and messages to err, and returns the exit status.
int runImport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runExport(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
