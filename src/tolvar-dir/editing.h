// SPDX-License-Identifier: GPL-2.0-or-later
// edit: the directory as a CSV list in the user's editor, saved back when sound.
#pragma once

#include <iosfwd>

#include "tolvar-dir/command_line.h"

namespace dirtool {

// Results to out, messages to err; the exit status.
int runEdit(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
