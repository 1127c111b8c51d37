// SPDX-License-Identifier: GPL-2.0-or-later
// The folder lock held by a program other than tolvar-dir: the writers say
// that the lock is held and by which process, and change nothing.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/file.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

std::string ownName() {
    std::ifstream comm("/proc/self/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

class FolderLockTest : public testsupport::FolderTest {};

TEST_F(FolderLockTest, TheWritersNameTheProcessThatHoldsTheLock) {
    const std::string directory = record("Anna", "555-1") + record("Bo", "555-2");
    writeFile(folder / "veskaro.dat", directory);
    writeFile(folder / "l.csv", "New,9\n");
    // This test's own process holds it, as any program that can read the folder may.
    const int held = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_SH | LOCK_NB), 0);
    const std::string expected = "tolvar-dir: veskaro.dat: the lock on its folder . is held by process " +
                                 std::to_string(::getpid()) + " (" + ownName() + "); try again when it is free\n";
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"add", "Cid", "3"}, {"remove", "Bo"}, {"sort"}, {"edit"},
          {"import", "l.csv", "--force"}}) {
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.err, expected) << arguments[0];
    }
    ::close(held);
    EXPECT_EQ(readFile(folder / "veskaro.dat"), directory);
    EXPECT_EQ(runDirTool({"add", "Cid", "3"}).status, 0);
}

}  // namespace
}  // namespace dirtool
