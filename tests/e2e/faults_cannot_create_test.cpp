// SPDX-License-Identifier: GPL-2.0-or-later
// Folders and file systems where the missing directory file cannot be made:
// no write permission, a read-only or a full file system.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include "faults.h"

namespace e2e {
namespace {

// A tmpfs mounted for one test, unmounted at its end.
struct Mount {
    std::string path;
    bool mounted = false;
    ~Mount() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

// Mounts a tmpfs on a fresh folder; the reason when it cannot.
std::optional<std::string> mountTmpfs(Mount& mount, const Directory& dir, const std::string& options) {
    mount.path = pathIn(dir, "fs");
    if (mkdir(mount.path.c_str(), 0755) != 0) return std::string("cannot make the mount point");
    if (::mount("tolvar-test", mount.path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("needs root: mounting a tmpfs takes CAP_SYS_ADMIN (") + std::strerror(errno) + ")";
    }
    mount.mounted = true;
    return std::nullopt;
}

// The missing file was not made: the run ends in order with the one
// report, for the first call of the search, and leaves no file behind.
void expectNotCreated(const PipedRun& run, const Directory& folder, const std::string& error) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, report(error, "0001:0001"));
    EXPECT_FALSE(fileExists(pathIn(folder, directoryFileName)));
}

// The existing file's records listed, as on any other run.
void expectSearched(const PipedRun& run, const std::vector<Record>& records) {
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(resultLines(run.out), listedLines(records)) << run.out;
}

TEST(CannotCreate, FolderWithoutWritePermission) {
    const Directory dir = makeTempDir();
    const std::string folder = pathIn(dir, "locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    RunOptions options;
    options.asNobody = true;  // root could write there anyway
    expectNotCreated(runPiped(folder, "name\r", options), Directory{folder}, fixed::pathFileAccessError);
}

TEST(CannotCreate, ReadOnlyFolderStillSearchesAnExistingFile) {
    const Directory dir = makeTempDir();
    const std::string folder = pathIn(dir, "locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeRecords(Directory{folder}, namedRecords(3));
    ASSERT_EQ(chmod(pathIn(Directory{folder}, directoryFileName).c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    RunOptions options;
    options.asNobody = true;
    expectSearched(runPiped(folder, "name\r", options), namedRecords(3));
}

TEST(CannotCreate, ReadOnlyFileSystem) {
    const Directory dir = makeTempDir();
    Mount mount;
    if (const auto reason = mountTmpfs(mount, dir, "size=64k")) GTEST_SKIP() << *reason;
    // One folder with a directory file, one without; then the whole file system read-only.
    const Directory withFile{mount.path + "/with"};
    const Directory without{mount.path + "/without"};
    ASSERT_EQ(mkdir(withFile.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(without.path.c_str(), 0755), 0);
    writeRecords(withFile, namedRecords(3));
    if (::mount(nullptr, mount.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "cannot remount the tmpfs read-only: " << std::strerror(errno);
    }
    // A write-protected medium where the file is missing: the device-error report.
    expectNotCreated(runPiped(without.path, "name\r"), without, fixed::permissionDenied);
    // An existing file is opened for reading only and searched normally.
    expectSearched(runPiped(withFile.path, "name\r"), namedRecords(3));
}

TEST(CannotCreate, FullFileSystem) {
    const Directory dir = makeTempDir();
    Mount mount;
    if (const auto reason = mountTmpfs(mount, dir, "size=64k,nr_inodes=8")) GTEST_SKIP() << *reason;
    const Directory blocksFull{mount.path + "/blocks"};
    ASSERT_EQ(mkdir(blocksFull.path.c_str(), 0755), 0);
    // Every block taken: an empty file still fits, as it needs no block.
    {
        const int fd = open(pathIn(blocksFull, "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'x');
        while (write(fd, chunk.data(), chunk.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }
    const PipedRun emptyMade = runPiped(blocksFull.path, "name\r");
    EXPECT_EQ(emptyMade.status, 0);
    EXPECT_EQ(emptyMade.out.find(fixed::reportLocation), std::string::npos) << emptyMade.out;
    EXPECT_NE(emptyMade.out.find("Search String: name"), std::string::npos) << emptyMade.out;
    EXPECT_TRUE(resultLines(emptyMade.out).empty());
    EXPECT_EQ(readFile(pathIn(blocksFull, directoryFileName)), "");

    // Every inode taken: the folder has no room for another entry.
    const Directory entriesFull{mount.path + "/entries"};
    ASSERT_EQ(mkdir(entriesFull.path.c_str(), 0755), 0);
    for (int i = 0; i < 100; ++i) {
        const int fd = open(pathIn(entriesFull, std::to_string(i) + ".entry").c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        close(fd);
    }
    expectNotCreated(runPiped(entriesFull.path, "name\r"), entriesFull, fixed::tooManyFiles);
}

}  // namespace
}  // namespace e2e
