// SPDX-License-Identifier: GPL-2.0-or-later
// check: what is wrong with a directory file.
#pragma once

#include <iosfwd>

#include "tolvar-dir/command_line.h"

namespace dirtool {

// The report to out, messages to err; the exit status.
int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
