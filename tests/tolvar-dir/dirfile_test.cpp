// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>

#include "test_support.h"
#include "tolvar-dir/dirfile.h"

namespace dirtool {
namespace {

using testsupport::folderEntries;
using testsupport::readFile;
using testsupport::writeFile;

class ReplaceFileTest : public testsupport::FolderTest {
protected:
    std::string path(const char* name) const { return (folder / name).string(); }
};

mode_t modeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST_F(ReplaceFileTest, WritesANewFileWithTheUsualMode) {
    const mode_t oldMask = ::umask(027);
    std::string error;
    const std::string data("bytes\0more", 10);
    const bool written = replaceFile(path("out.dat"), data, false, error);
    ::umask(oldMask);
    ASSERT_TRUE(written) << error;
    EXPECT_EQ(readFile(path("out.dat")), data);
    EXPECT_EQ(modeOf(path("out.dat")), 0640u);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.dat"});
}

TEST_F(ReplaceFileTest, LeavesAnExistingFileAloneWithoutForce) {
    writeFile(path("out.dat"), "old bytes");
    std::string error;
    EXPECT_FALSE(replaceFile(path("out.dat"), "new", false, error));
    EXPECT_NE(error.find("--force"), std::string::npos) << error;
    EXPECT_EQ(readFile(path("out.dat")), "old bytes");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.dat"});
}

TEST_F(ReplaceFileTest, ForceReplacesAndKeepsTheOldMode) {
    writeFile(path("out.dat"), "old bytes, longer than the new");
    ASSERT_EQ(::chmod(path("out.dat").c_str(), 0604), 0);
    std::string error;
    ASSERT_TRUE(replaceFile(path("out.dat"), "new", true, error)) << error;
    EXPECT_EQ(readFile(path("out.dat")), "new");
    EXPECT_EQ(modeOf(path("out.dat")), 0604u);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.dat"});
}

// The commands that change a directory in place take --force for another
// purpose: the file that appeared meanwhile is told of without advice.
TEST_F(ReplaceFileTest, AFileThatAppearsMeanwhileIsNotReplacedWithoutForce) {
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(findTarget(path("out.dat"), target, error)) << error;
    Replacement replacement;
    ASSERT_TRUE(startReplacement(target, replacement, error)) << error;
    ASSERT_TRUE(writeReplacement(replacement, "new", error)) << error;
    writeFile(path("out.dat"), "another program's");
    EXPECT_FALSE(finishReplacement(replacement, false, error));
    EXPECT_EQ(error, "it appeared while the new file was written, so it is not replaced");
    EXPECT_EQ(readFile(path("out.dat")), "another program's");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.dat"});
}

TEST_F(ReplaceFileTest, AFailedRenameLeavesNoTemporaryFile) {
    // A folder in the way cannot be replaced by a file, even with force.
    std::filesystem::create_directories(folder / "out.dat" / "inside");
    std::string error;
    EXPECT_FALSE(replaceFile(path("out.dat"), "new", true, error));
    EXPECT_FALSE(error.empty());
    EXPECT_TRUE(std::filesystem::is_directory(folder / "out.dat" / "inside"));
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.dat"});
}

TEST_F(ReplaceFileTest, AMissingFolderIsReported) {
    std::string error;
    EXPECT_FALSE(replaceFile(path("no-such-folder/out.dat"), "new", true, error));
    EXPECT_NE(error.find("no-such-folder"), std::string::npos) << error;
    EXPECT_TRUE(folderEntries(folder).empty());
}

}  // namespace
}  // namespace dirtool
