// SPDX-License-Identifier: GPL-2.0-or-later
// The whole of tolvar-dir: the table of its commands, one row each, and
// the run of one command line.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dirtool {

// The whole program: arguments without the program name; results to out,
// messages to err. The exit status.
int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace dirtool
