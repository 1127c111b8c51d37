// SPDX-License-Identifier: GPL-2.0-or-later
// The directory file: which records a scan reads for a file's size, the zero
// fill, the access levels and the reports of a failed open or read.
#include "lookup/directory.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "forked_child.h"
#include "platform/files.h"

namespace {

using lookup::DirectoryRecord;
using testing_child::dropRoot;
using testing_child::bodyCameBack;
using testing_child::endedWithZero;
using testing_child::reportBytes;
using testing_child::runInChild;

constexpr char fileName[] = "veskaro.dat";

// The byte at a file offset: every value, zero and 0x80-0xFF included.
char patternByte(std::size_t offset) { return static_cast<char>(offset % 251); }

std::string patternBytes(std::size_t length) {
    std::string bytes;
    for (std::size_t i = 0; i < length; ++i) bytes.push_back(patternByte(i));
    return bytes;
}

void writeFile(const char* name, const std::string& bytes, mode_t mode = 0644) {
    const int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, mode);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
    ASSERT_EQ(chmod(name, mode), 0);
}

std::string recordBytes(const DirectoryRecord& record) {
    return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// What a scan reads, the way the search runs it: single-precision counters,
// ending as soon as the index passes the count.
struct Scan {
    int reads = 0;
    bool numbersInOrder = true;  // the record numbers were 1, 2, 3, ...
    std::string bytes;           // every record read, back to back (small files)
    std::string lastRecord;
};

Scan scanDirectory(bool keepBytes) {
    Scan scan;
    const float recordCount = lookup::recordCountOf(lookup::directorySize());
    float recordIndex = 1.0f;
    DirectoryRecord record{};
    while (!(recordIndex > recordCount)) {
        const auto number = static_cast<std::int32_t>(std::lrintf(recordIndex));
        lookup::readRecord(number, record);
        ++scan.reads;
        if (number != scan.reads) scan.numbersInOrder = false;
        if (keepBytes) scan.bytes += recordBytes(record);
        recordIndex = recordIndex + 1.0f;
    }
    scan.lastRecord = recordBytes(record);
    return scan;
}

// Where the process finds its directory file open: the access mode of each
// descriptor on the file of that name.
std::string openAccessModes() {
    struct stat wanted {};
    if (stat(fileName, &wanted) != 0) return "no file";
    std::string modes;
    for (int fd = 3; fd < 1024; ++fd) {
        struct stat status {};
        if (fstat(fd, &status) != 0 || status.st_dev != wanted.st_dev || status.st_ino != wanted.st_ino) continue;
        switch (fcntl(fd, F_GETFL) & O_ACCMODE) {
        case O_RDONLY: modes += "r"; break;
        case O_WRONLY: modes += "w"; break;
        default: modes += "rw"; break;
        }
    }
    return modes;
}

bool exists(const std::string& path) {
    struct stat status {};
    return lstat(path.c_str(), &status) == 0;
}

// Each test runs in a fresh folder that it makes its working directory.
class DirectoryFile : public ::testing::Test {
protected:
    void SetUp() override {
        savedDirectory = open(".", O_RDONLY | O_DIRECTORY);
        ASSERT_GE(savedDirectory, 0);
        char pattern[] = "/tmp/tolvar-directory-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        folder = pattern;
        // Open to everyone, so that a child running as nobody can work in it.
        ASSERT_EQ(chmod(folder.c_str(), 0777), 0);
        ASSERT_EQ(chdir(folder.c_str()), 0);
    }

    void TearDown() override {
        platform::closeAllFiles();
        EXPECT_EQ(fchdir(savedDirectory), 0);
        close(savedDirectory);
        std::filesystem::remove_all(folder);
    }

    std::string folder;
    int savedDirectory = -1;
};

struct SizeCase {
    std::size_t size;
    int records;
};

TEST_F(DirectoryFile, ScanReadsTheWholeRecordsOfTheFile) {
    const SizeCase cases[] = {{0, 0}, {44, 0}, {45, 1}, {89, 1}, {90, 2}, {450, 10}};
    for (const SizeCase& c : cases) {
        SCOPED_TRACE("file of " + std::to_string(c.size) + " bytes");
        const std::string content = patternBytes(c.size);
        writeFile(fileName, content);
        lookup::openDirectory();
        EXPECT_EQ(lookup::directorySize(), static_cast<std::int32_t>(c.size));
        const Scan scan = scanDirectory(true);
        EXPECT_EQ(scan.reads, c.records);
        EXPECT_TRUE(scan.numbersInOrder);
        // The stored bytes reach the caller unchanged, zero bytes included.
        EXPECT_EQ(scan.bytes, content.substr(0, static_cast<std::size_t>(c.records) * fixed::recordLength));
        platform::closeAllFiles();
    }
    EXPECT_EQ(lookup::recordCountOf(450), 10.0f);
    EXPECT_EQ(lookup::recordCountOf(0), 0.0f);
    EXPECT_LT(lookup::recordCountOf(44), 1.0f);
}

// Past 524,288 records single precision no longer holds size / 45 closely:
// 44 trailing bytes round the count up to the next record.
TEST_F(DirectoryFile, LargeFileBoundaryOfTheSinglePrecisionCount) {
    constexpr std::int64_t below = 23'593'003;
    constexpr std::int64_t at = 23'593'004;
    std::string tail;
    for (int i = 0; i < 44; ++i) tail.push_back(static_cast<char>(0xC0 + i));

    EXPECT_EQ(lookup::recordCountOf(static_cast<std::int32_t>(below)), 524'288.9375f);
    EXPECT_EQ(lookup::recordCountOf(static_cast<std::int32_t>(at)), 524'289.0f);

    for (const std::int64_t size : {below, at}) {
        SCOPED_TRACE("file of " + std::to_string(size) + " bytes");
        const int fd = open(fileName, O_RDWR | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ftruncate(fd, size), 0);
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), size - 44), 44);
        close(fd);

        lookup::openDirectory();
        const Scan scan = scanDirectory(false);
        EXPECT_TRUE(scan.numbersInOrder);
        if (size == below) {
            // Record 524,288 ends with the first of the 44 last bytes.
            EXPECT_EQ(scan.reads, 524'288);
            EXPECT_EQ(scan.lastRecord, std::string(44, '\0') + tail.substr(0, 1));
        } else {
            EXPECT_EQ(scan.reads, 524'289);
            EXPECT_EQ(scan.lastRecord, tail + std::string(1, '\0'));
        }
        platform::closeAllFiles();
    }
}

TEST_F(DirectoryFile, BytesBeyondTheEndReadAsZero) {
    writeFile(fileName, patternBytes(450));
    lookup::openDirectory();
    // Another program shortens the file while it is open.
    ASSERT_EQ(truncate(fileName, 100), 0);
    const std::string content = patternBytes(100);

    struct ReadCase {
        std::int32_t number;
        std::string expected;
    };
    const ReadCase cases[] = {
        {2, content.substr(45, 45)},
        {3, content.substr(90, 10) + std::string(35, '\0')},  // partly beyond the end
        {4, std::string(45, '\0')},                            // wholly beyond
        {10, std::string(45, '\0')},
        {95'443'718, std::string(45, '\0')},  // the last record whose offset fits 32 bits
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE("record " + std::to_string(c.number));
        DirectoryRecord record;
        std::memset(&record, 0xEE, sizeof record);
        lookup::readRecord(c.number, record);
        EXPECT_EQ(recordBytes(record), c.expected);
    }
}

TEST_F(DirectoryFile, MissingFileIsCreatedEmptyAndRemains) {
    lookup::openDirectory();
    EXPECT_EQ(lookup::directorySize(), 0);
    EXPECT_EQ(scanDirectory(true).reads, 0);
    EXPECT_EQ(openAccessModes(), "rw");
    platform::closeAllFiles();
    struct stat status {};
    ASSERT_EQ(stat(fileName, &status), 0);
    EXPECT_TRUE(S_ISREG(status.st_mode));
    EXPECT_EQ(status.st_size, 0);
}

TEST_F(DirectoryFile, NameInAnotherCaseIsFoundWhenItIsTheOnlyOne) {
    const std::string content = patternBytes(90);
    writeFile("VESKARO.DAT", content);
    lookup::openDirectory();
    EXPECT_EQ(lookup::directorySize(), 90);
    EXPECT_EQ(scanDirectory(true).bytes, content);
    EXPECT_FALSE(exists(fileName));
}

TEST_F(DirectoryFile, TwoNamesInOtherCasesLeaveTheNameItselfToBeCreated) {
    writeFile("VESKARO.DAT", patternBytes(90));
    writeFile("Veskaro.dat", patternBytes(45));
    lookup::openDirectory();
    EXPECT_EQ(lookup::directorySize(), 0);
    platform::closeAllFiles();
    struct stat status {};
    ASSERT_EQ(stat(fileName, &status), 0);
    EXPECT_EQ(status.st_size, 0);
    ASSERT_EQ(stat("VESKARO.DAT", &status), 0);
    EXPECT_EQ(status.st_size, 90);
    ASSERT_EQ(stat("Veskaro.dat", &status), 0);
    EXPECT_EQ(status.st_size, 45);
}

TEST_F(DirectoryFile, ALinkToAnOrdinaryFileIsFollowed) {
    const std::string content = patternBytes(90);
    writeFile("real.dat", content);
    ASSERT_EQ(symlink("real.dat", fileName), 0);
    lookup::openDirectory();
    EXPECT_EQ(scanDirectory(true).bytes, content);
}

// As root every access level would be granted; the levels are seen only by
// an ordinary user (nobody, when the test runs as root).
TEST_F(DirectoryFile, ReadOnlyFileOpensForReadingAndReadsNormally) {
    const std::string content = patternBytes(135);
    writeFile(fileName, content, 0444);
    const auto result = runInChild([] {
        dropRoot();
        lookup::openDirectory();
        std::string seen = openAccessModes() + ":";
        seen += std::to_string(lookup::directorySize()) + ":";
        seen += scanDirectory(true).bytes;
        // A write that fails ends the child without its body's result.
        if (::write(1, seen.data(), seen.size()) < 0) ::_exit(125);
    });
    EXPECT_TRUE(bodyCameBack(result)) << result.out;
    EXPECT_EQ(result.out, "r:135:" + content);
}

TEST_F(DirectoryFile, WriteOnlyFileOpensButItsFirstReadFails) {
    writeFile(fileName, patternBytes(45), 0222);
    const auto result = runInChild([] {
        dropRoot();
        lookup::openDirectory();
        if (openAccessModes() != "w") _exit(97);
        DirectoryRecord record;
        lookup::readRecord(1, record);
    });
    EXPECT_TRUE(endedWithZero(result)) << result.status;
    EXPECT_EQ(result.out, reportBytes(fixed::pathFileAccessError));
}

TEST_F(DirectoryFile, RecordNumberOutOfRangeIsABadRecordNumber) {
    writeFile(fileName, patternBytes(90));
    for (const std::int32_t number : {0, -1, INT32_MIN, 95'443'719, INT32_MAX}) {
        SCOPED_TRACE("record " + std::to_string(number));
        const auto result = runInChild([number] {
            lookup::openDirectory();
            DirectoryRecord record;
            lookup::readRecord(number, record);
        });
        EXPECT_TRUE(endedWithZero(result)) << result.status;
        EXPECT_EQ(result.out, reportBytes(fixed::badRecordNumber));
    }
}

// Each case works in a folder of its own, made inside the test's folder.
TEST_F(DirectoryFile, RefusedOpensEndTheRunWithTheirReport) {
    struct OpenCase {
        const char* what;
        std::function<void(const std::string& place)> prepare;  // in the parent
        std::function<void(const std::string& place)> inChild;  // before openDirectory
        const char* report;
    };
    const auto file = [](const std::string& place) { return place + "/" + fileName; };
    const OpenCase cases[] = {
        {"the name is a folder", [&](const std::string& place) { ASSERT_EQ(mkdir(file(place).c_str(), 0755), 0); },
         [](const std::string&) {}, fixed::pathFileAccessError},
        {"the working directory was removed",
         [](const std::string& place) { ASSERT_EQ(mkdir((place + "/gone").c_str(), 0755), 0); },
         [](const std::string& place) {
             if (chdir((place + "/gone").c_str()) != 0 || rmdir((place + "/gone").c_str()) != 0) _exit(97);
         },
         fixed::pathNotFound},
        {"missing in a folder without write permission",
         [](const std::string& place) { ASSERT_EQ(chmod(place.c_str(), 0555), 0); },
         [](const std::string&) { dropRoot(); }, fixed::pathFileAccessError},
        {"a FIFO", [&](const std::string& place) { ASSERT_EQ(mkfifo(file(place).c_str(), 0666), 0); },
         [](const std::string&) {}, fixed::pathFileAccessError},
        {"a dangling link",
         [&](const std::string& place) { ASSERT_EQ(symlink("nowhere.dat", file(place).c_str()), 0); },
         [](const std::string&) {}, fixed::fileNotFound},
    };
    int number = 0;
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string place = folder + "/case" + std::to_string(++number);
        ASSERT_EQ(mkdir(place.c_str(), 0777), 0);
        ASSERT_EQ(chmod(place.c_str(), 0777), 0);
        c.prepare(place);
        const auto result = runInChild([&c, &place] {
            if (chdir(place.c_str()) != 0) _exit(96);
            c.inChild(place);
            lookup::openDirectory();
        });
        EXPECT_TRUE(endedWithZero(result)) << result.status;
        EXPECT_EQ(result.out, reportBytes(c.report));
    }
    // Nothing was created in the locked folder, nor through the link.
    EXPECT_FALSE(exists(folder + "/case3/" + fileName));
    EXPECT_FALSE(exists(folder + "/case5/nowhere.dat"));
}

}  // namespace
