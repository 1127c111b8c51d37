// SPDX-License-Identifier: GPL-2.0-or-later
// Running the built programs in a private folder, for the end-to-end tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace dirtool::testsupport {

struct RunResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
    long maxResidentKiB = 0;  // the child's peak resident memory
};

constexpr long noSizeLimit = -1;

// Runs binary with arguments in folder, standard input read from input.
// fileSizeLimit, when set, caps the size of any file the program writes.
// standardOutput, when given, is the file standard output goes to (such as
// /dev/full); then RunResult::out stays empty.
RunResult runProgram(const std::string& binary, const std::vector<std::string>& arguments,
                     const std::filesystem::path& folder, const std::string& input = {},
                     long fileSizeLimit = noSizeLimit, const std::string& standardOutput = {});

// Runs binary with arguments in folder with the standard handles in
// closedHandles (0, 1, 2) closed; the others go nowhere. Only the status
// is told.
int runWithClosedHandles(const std::string& binary, const std::vector<std::string>& arguments,
                         const std::filesystem::path& folder, const std::vector<int>& closedHandles);

std::string readFile(const std::filesystem::path& path);

// One 45-byte record as a directory file holds it: the name blank-padded to
// 30 bytes, the number to 15.
std::string record(std::string name, std::string number);

// Sets an environment variable for the programs run while it lives.
struct ScopedVariable {
    ScopedVariable(const char* name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;
    std::string name;
};
void writeFile(const std::filesystem::path& path, const std::string& data);

// Every entry of folder, for tests that leave no stray file behind.
std::vector<std::string> folderEntries(const std::filesystem::path& folder);

// A fresh folder per test, removed afterwards.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    RunResult runDirTool(const std::vector<std::string>& arguments, const std::string& input = {},
                         long fileSizeLimit = noSizeLimit);
    // With standard output going to the file standardOutput.
    RunResult runDirToolInto(const std::string& standardOutput, const std::vector<std::string>& arguments);

    std::filesystem::path folder;
};

}  // namespace dirtool::testsupport

namespace dirtool {
// The file helpers nearly every tolvar-dir test uses, by their plain names.
using testsupport::folderEntries;
using testsupport::readFile;
using testsupport::record;
using testsupport::writeFile;
}  // namespace dirtool
