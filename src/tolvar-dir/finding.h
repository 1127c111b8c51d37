// SPDX-License-Identifier: GPL-2.0-or-later
// find: every record whose name holds a text, one line each, for scripts.
#pragma once

#include <iosfwd>

#include "tolvar-dir/command_line.h"

namespace dirtool {

// Its exit statuses are grep's.
constexpr int exitFound = 0;
constexpr int exitNotFound = 1;
constexpr int exitTrouble = 2;

// Lists the records whose name holds operands[0] in the directory file
// operands[1] (default: as tolvar finds it) on out, each as the name, a tab
// and the number in UTF-8; messages go to err.
int runFind(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
