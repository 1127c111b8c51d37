// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir: makes, exports and checks the directory file that tolvar searches.
#include <fcntl.h>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/files.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/commands.h"
#include "tolvar-dir/standard_output.h"

namespace {

bool standardDescriptorsOpen() {
    for (int fd = 0; fd <= 2; ++fd) {
        if (::fcntl(fd, F_GETFD) == -1) return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    // Before any file is opened: a closed 0, 1 or 2 would be taken by the
    // next file, and a message meant for the user would land in it.
    platform::openStandardDescriptors();
    // Without /dev/null there is no safe place for them: nothing is done.
    if (!standardDescriptorsOpen()) return dirtool::exitFailed;
    std::ios::sync_with_stdio(false);
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    dirtool::StandardOutput output(STDOUT_FILENO);
    std::ostream out(&output);
    const int status = dirtool::runDirTool(arguments, out, std::cerr);
    return dirtool::finishStandardOutput(status, out, output, std::cerr);
}
