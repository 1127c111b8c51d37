// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir: makes, exports and checks the directory file that tolvar searches.
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "tolvar-dir/commands.h"
#include "tolvar-dir/standard_output.h"

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    dirtool::StandardOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    const int status = dirtool::runDirTool(arguments, out, std::cerr);
    return dirtool::finishStandardOutput(status, out, output, std::cerr);
}
