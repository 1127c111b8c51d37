// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/commands.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/folder_lock.h"

namespace dirtool {
namespace {

// Checks how an output file is put in place, and that a failure leaves neither a changed file nor
// a temporary one behind. Most tests call replaceFile, which does the whole job at once; others
// take its stages one by one, from findTarget through startReplacement and writeReplacement to
// finishReplacement, to step in between them. Listing the folder afterwards is the check for
// leftovers, since the listing includes hidden names. The last test runs whole commands that fail
// and then takes the folder lock itself.
class ReplaceFileTest : public testsupport::FolderTest {
protected:
    std::string path(const char* name) const { return (folder / name).string(); }
};

// The mask keeps the permission bits with set-id and sticky, and drops the file type, so the
// result compares directly with an octal mode.
mode_t modeOf(const std::string& path) {
    struct stat status;
    EXPECT_EQ(::stat(path.c_str(), &status), 0);
    return status.st_mode & 07777;
}

TEST_F(ReplaceFileTest, WritesANewFileWithTheUsualMode) {
    // The usual mode is 0666 less the umask, so 027 gives 0640. The umask belongs to the whole
    // process, and it is put back before the first ASSERT, which could leave the test early.
    const mode_t oldMask = ::umask(027);
    std::string error;
    // The length is given because the text holds a zero byte, where a plain C string would end
    // after 5 of the 10 bytes.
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
    // The old text is the longer one, so a write over it that did not shorten the file would leave
    // some of its bytes behind.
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
    // Finding the target succeeds although no file is there yet. That absence is what the other
    // program's write below changes before the replacement is finished.
    ASSERT_TRUE(findTarget(path("out.dat"), target, error)) << error;
    Replacement replacement;
    ASSERT_TRUE(startReplacement(target, replacement, error)) << error;
    ASSERT_TRUE(writeReplacement(replacement, "new", error)) << error;
    writeFile(path("out.dat"), "another program's");
    EXPECT_FALSE(finishReplacement(replacement, false, error));
    EXPECT_EQ(error, "it appeared while the new file was written, so it is not replaced");
    EXPECT_EQ(readFile(path("out.dat")), "another program's");
    // The replacement is still in scope here, so the folder has to be free of its temporary file
    // as soon as finishing has failed.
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
    // The missing folder is not created on the way to the error, even with force.
    EXPECT_TRUE(folderEntries(folder).empty());
}

// The count includes the descriptor that the listing itself has open. It is the same in both
// counts, so only the difference between two calls means something.
std::size_t openDescriptors() {
    const std::filesystem::directory_iterator entries("/proc/self/fd");
    return static_cast<std::size_t>(std::distance(begin(entries), end(entries)));
}

TEST_F(ReplaceFileTest, AReplacementNotFinishedIsAbandonedWhenItGoes) {
    writeFile(path("out.dat"), "old bytes");
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(findTarget(path("out.dat"), target, error)) << error;
    // Counted after findTarget, so that anything the target holds open is part of the starting
    // number and only the replacement's descriptors can make a difference.
    const std::size_t descriptors = openDescriptors();
    {
        Replacement replacement;
        ASSERT_TRUE(startReplacement(target, replacement, error)) << error;
        ASSERT_TRUE(writeReplacement(replacement, std::string(100000, 'x'), error)) << error;
    }
    // Its temporary file closed, and with it gone.
    EXPECT_EQ(openDescriptors(), descriptors);
    EXPECT_EQ(readFile(path("out.dat")), "old bytes");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"out.dat"});
}

TEST_F(ReplaceFileTest, AForkedChildLeavesTheParentsTemporaryFile) {
    // A replacement that has its hidden name on disk, as where the file
    // system has no unnamed files.
    Replacement replacement;
    replacement.target.path = path("out.dat");
    replacement.target.folder = folder.string();
    replacement.hiddenName = path(".out.dat.tmp");
    // The process that made the temporary file is recorded here. After the fork the child's
    // process id differs from it, and that is how its copy can be told from the parent's.
    replacement.owner = ::getpid();
    replacement.fd = ::open(replacement.hiddenName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(replacement.fd, 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The child's copy goes, as it would in an editor's process.
        abandonReplacement(replacement);
        ::_exit(0);
    }
    int status = -1;
    // The folder is looked at after the child has ended, so its call to abandonReplacement is sure
    // to have run.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{".out.dat.tmp"});
    // The same call in the owning process does remove the file.
    abandonReplacement(replacement);
    EXPECT_TRUE(folderEntries(folder).empty());
}

// The folder lock is released on every path of a command, a failing one too:
// a run in the same process takes it again.
TEST_F(ReplaceFileTest, EveryCommandReleasesTheFolderLock) {
    // Inputs that are refused at different stages: this line has one field, veskaro.dat is one
    // whole record of 45 bytes, and partial.dat is a record and 5 bytes more.
    writeFile(path("refused.csv"), "Ann\n");
    writeFile(path("veskaro.dat"), std::string(45, 'A'));
    writeFile(path("partial.dat"), std::string(50, 'A'));
    const std::vector<std::vector<std::string>> failing = {
        {"import", path("missing.csv"), "-o", path("d.dat")},
        {"import", path("refused.csv"), "-o", path("d.dat")},
        {"import", path("veskaro.dat"), "-o", path("veskaro.dat"), "--force"},
        {"remove", "Nobody", path("veskaro.dat")},
        {"sort", path("partial.dat")},
        {"add", "Bo", "2", path("partial.dat")},
    };
    OutputTarget target;
    std::string error;
    ASSERT_TRUE(findTarget(path("veskaro.dat"), target, error)) << error;
    for (const std::vector<std::string>& arguments : failing) {
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(dirtool::runDirTool(arguments, out, err), exitFailed) << arguments[0] << " " << arguments[1];
        EXPECT_FALSE(err.str().empty()) << arguments[0] << " " << arguments[1];
        // The lock lives for one round of the loop. It has to be free again before the next
        // command runs, or that command would fail on the lock instead of its own fault.
        FolderLock lock;
        EXPECT_TRUE(lockFolder(target, lock, error)) << arguments[0] << " " << arguments[1] << ": " << error;
    }
}

}  // namespace
}  // namespace dirtool
