// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir: makes, exports and checks the directory file that tolvar searches.
#include <iostream>
#include <string>
#include <vector>

#include "tolvar-dir/command_line.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const int status = dirtool::runDirTool(arguments, std::cout, std::cerr);
    return dirtool::finishStandardOutput(status, std::cout, std::cerr);
}
