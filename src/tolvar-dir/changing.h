// SPDX-License-Identifier: GPL-2.0-or-later
// add and remove: a record added at the end of a directory, or records left out.
#pragma once

#include <iosfwd>

#include "tolvar-dir/command_line.h"

namespace dirtool {

// Each writes results to out and messages to err, and returns the exit status.
int runAdd(const CommandLine& line, std::ostream& out, std::ostream& err);
int runRemove(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
