// SPDX-License-Identifier: GPL-2.0-or-later
// The commands of tolvar-dir: import a CSV list, export it again, check a
// directory file, and keep one up to date (edit, add, remove, sort).
#pragma once

#include <iosfwd>

#include "tolvar-dir/command_line.h"

namespace dirtool {

// Each writes results to out and messages to err, and returns the exit status.
int runImport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runExport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err);
int runEdit(const CommandLine& line, std::ostream& out, std::ostream& err);
int runAdd(const CommandLine& line, std::ostream& out, std::ostream& err);
int runRemove(const CommandLine& line, std::ostream& out, std::ostream& err);
int runSort(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
