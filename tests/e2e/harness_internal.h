// SPDX-License-Identifier: GPL-2.0-or-later
// What the parts of the end-to-end harness share and the tests do not see:
// running a command with collected outputs, and folders removed when the
// test ends.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace e2e::internal {

struct CommandResult {
    std::string out;
    std::string err;
    int status;
};

// Runs argv (no shell) with the given environment, input bytes on its
// standard input (or inputFd when it is not -1); collects both outputs.
// Kills it after timeout (status -1). newSession: without a controlling
// terminal; workDir: where it runs, when not empty.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input, std::chrono::milliseconds timeout, bool newSession,
                         const std::string& workDir, int inputFd);

// A fresh folder under TMPDIR, removed (with everything in it) when the test ends.
std::string makeFolder(const char* prefix);
// Removes the folder (made elsewhere) when the test ends.
void removeAtTestEnd(const std::string& folder);

}  // namespace e2e::internal
