// SPDX-License-Identifier: GPL-2.0-or-later
// Names that are no ordinary file (a FIFO, a socket, links to devices,
// link loops, dangling links): each is reported without hanging, and
// nothing is written into or through it.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "faults.h"

namespace e2e {
namespace {

// One kind of odd name. make runs in a fresh folder and must leave an entry named
// directoryFileName there, since the test looks that entry up before the run. It returns void
// because the ASSERT macros need that; a failed one leaves only make, not the test.
struct OddNameCase {
    const char* name;
    std::function<void(const Directory& dir)> make;
    std::string expected;  // the whole output
};

class OddDirectoryName : public ::testing::TestWithParam<OddNameCase> {};

// Compares the entry's type and inode before and after the run, so a name that was removed,
// replaced or turned into an ordinary file is noticed even when the output is right.
TEST_P(OddDirectoryName, IsReportedWithoutHangingOrWritingThroughIt) {
    const OddNameCase& c = GetParam();
    const Directory dir = makeTempDir();
    c.make(dir);
    const std::string path = pathIn(dir, directoryFileName);
    struct stat before {};
    // lstat looks at the link itself. stat would follow it and fail on the loops and dangling
    // links.
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    const PipedRun run = runPiped(dir.path, "name\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the name is gone";
    // st_mode holds the file type as well as the permissions.
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the name was replaced";
}

const std::string openAccessError = report(fixed::pathFileAccessError, "0001:0001");

INSTANTIATE_TEST_SUITE_P(
    Cases, OddDirectoryName,
    ::testing::Values(
        OddNameCase{"Fifo",
                    [](const Directory& dir) {
                        ASSERT_EQ(mkfifo(pathIn(dir, directoryFileName).c_str(), 0644), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkToDevZero",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("/dev/zero", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkToDevNull",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("/dev/null", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkLoop",
                    [](const Directory& dir) {
                        // The two names point at each other, so following either one never reaches
                        // a file and the system gives up with ELOOP.
                        ASSERT_EQ(symlink("other.dat", pathIn(dir, directoryFileName).c_str()), 0);
                        ASSERT_EQ(symlink(directoryFileName, pathIn(dir, "other.dat").c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkToItself",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink(directoryFileName, pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"Socket",
                    [](const Directory& dir) {
                        // A bound socket's name stays after its descriptor is closed.
                        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                        ASSERT_GE(fd, 0);
                        sockaddr_un address{};
                        address.sun_family = AF_UNIX;
                        const std::string path = pathIn(dir, directoryFileName);
                        // Strictly less, because the copy below takes size() + 1 bytes: the path
                        // and its closing zero.
                        ASSERT_LT(path.size(), sizeof address.sun_path);
                        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                        // bind is what creates the name in the folder; neither listen nor a peer
                        // is needed.
                        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                        close(fd);
                    },
                    openAccessError},
        OddNameCase{"DanglingLink",
                    [](const Directory& dir) {
                        // The target's folder is missing too, so even an open that creates files
                        // could not make the target.
                        ASSERT_EQ(symlink("missing/target.dat", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    report(fixed::fileNotFound, "0001:0001")},
        OddNameCase{"DanglingLinkIntoTheFolder",
                    [](const Directory& dir) {
                        // Here the target's folder exists, so an open that creates files would
                        // make target.dat through the link. The output alone would not show that;
                        // the test below looks for the file.
                        ASSERT_EQ(symlink("target.dat", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    report(fixed::fileNotFound, "0001:0001")}),
    [](const ::testing::TestParamInfo<OddNameCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST(OddDirectoryNameEffects, NothingIsWrittenIntoAFifoOrThroughADanglingLink) {
    const Directory dir = makeTempDir();
    const std::string fifo = pathIn(dir, directoryFileName);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held open for reading by the test, so a write by the tool would stay in the pipe.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    // Without O_NONBLOCK the open would wait for a writer, and the tool has not started yet.
    ASSERT_GE(reader, 0);
    // With a reader present, opening the FIFO for writing succeeds at once, unlike in the Fifo
    // case above, where nobody holds the other end.
    EXPECT_EQ(runPiped(dir.path, "name\r").out, openAccessError);
    char byte;
    // 0 means an empty pipe with no writer left; a byte left by the tool would give 1.
    EXPECT_EQ(read(reader, &byte, 1), 0) << "the tool wrote into the FIFO";
    close(reader);

    const Directory other = makeTempDir();
    ASSERT_EQ(symlink("target.dat", pathIn(other, directoryFileName).c_str()), 0);
    EXPECT_EQ(runPiped(other.path, "name\r").out, report(fixed::fileNotFound, "0001:0001"));
    EXPECT_FALSE(fileExists(pathIn(other, "target.dat"))) << "the link's target was created";
}

}  // namespace
}  // namespace e2e
