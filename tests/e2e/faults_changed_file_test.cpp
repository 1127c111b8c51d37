// SPDX-License-Identifier: GPL-2.0-or-later
// The directory file changed by another program during a scan: the tool
// reads what is there, as the record count taken at the start says, and
// never writes the file.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "faults.h"

namespace e2e {
namespace {

struct ChangeCase {
    const char* name;
    std::string search;                                   // the line typed, without the Enter
    std::function<void(const std::string& path)> change;  // done at the first page stop
    std::size_t sizeAfter;                                // the file's length after the change
    std::vector<std::string> expected;                    // the result lines of the whole run
};

void truncateTo(const std::string& path, off_t length) { ASSERT_EQ(truncate(path.c_str(), length), 0); }

std::vector<std::string> plus(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class ChangedDuringScan : public ::testing::TestWithParam<ChangeCase> {};

// 32 records; the scan is held at its first page stop (after record 16),
// the file is changed, and the scan goes on. The record count was taken
// at the start: records that vanished read as zero bytes, records appended
// are not read.
TEST_P(ChangedDuringScan, ReadsWhatIsThereAndNeverWritesTheFile) {
    const ChangeCase& c = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(32));
    const std::string path = pathIn(dir, directoryFileName);

    PipedRun run = startPiped(dir.path);
    sendInput(run, c.search + "\r");
    ASSERT_TRUE(readUntilPrompts(run, 1)) << "no first page stop; output:\n" << run.out;
    c.change(path);
    const std::string changed = readFile(path);
    ASSERT_EQ(changed.size(), c.sizeAfter);
    // One key for this page stop and one for each further one.
    sendInput(run, std::string(4, ' '));
    EXPECT_EQ(finishPiped(run), 0);

    EXPECT_EQ(resultLines(run.out), c.expected) << run.out;
    EXPECT_EQ(run.out.find(fixed::reportLocation), std::string::npos) << "a report:\n" << run.out;
    EXPECT_EQ(readFile(path), changed) << "the tool wrote the directory file";
}

std::vector<std::string> zeroLines(int count) { return std::vector<std::string>(count, "  "); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedDuringScan,
    ::testing::Values(
        ChangeCase{"ShortenedRecordsBeyondAreNotListed", "name",
                   [](const std::string& path) { truncateTo(path, 20 * recordLength); }, 20 * recordLength,
                   listedLines(namedRecords(20))},
        ChangeCase{"ShortenedRecordsBeyondReadAsZeroBytes", "",
                   [](const std::string& path) { truncateTo(path, 20 * recordLength); }, 20 * recordLength,
                   plus(listedLines(namedRecords(20)), zeroLines(12))},
        ChangeCase{"ShortenedInTheMiddleOfARecord", "",
                   [](const std::string& path) {
                       // Record 21 keeps 10 bytes: its name shows them, the rest is zero.
                       truncateTo(path, 20 * recordLength + 10);
                   },
                   20 * recordLength + 10,
                   plus(plus(listedLines(namedRecords(20)), {std::string("Name 21   ") + "  "}),
                        zeroLines(11))},
        ChangeCase{"EmptiedOnlyThePageBeforeIsListed", "name",
                   [](const std::string& path) { truncateTo(path, 0); }, 0, listedLines(namedRecords(16))},
        ChangeCase{"EmptiedTheRestReadsAsZeroBytes", "",
                   [](const std::string& path) { truncateTo(path, 0); }, 0,
                   plus(listedLines(namedRecords(16)), zeroLines(16))},
        ChangeCase{"GrownRecordsAppendedAreNotRead", "name",
                   [](const std::string& path) {
                       const std::string more = bytesOf(namedRecords(20, 33));
                       const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
                       ASSERT_GE(fd, 0);
                       ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
                       close(fd);
                   },
                   52 * recordLength, listedLines(namedRecords(32))},
        ChangeCase{"RewrittenInPlaceTheNewBytesAreRead", "name",
                   [](const std::string& path) {
                       // Records 17 to 32 now hold other names, which do not match.
                       std::string bytes = readFile(path);
                       for (int i = 16; i < 32; ++i) bytes.replace(i * recordLength, 4, "Nome");
                       const int fd = open(path.c_str(), O_WRONLY);
                       ASSERT_GE(fd, 0);
                       ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
                       close(fd);
                   },
                   32 * recordLength, listedLines(namedRecords(16))}),
    [](const ::testing::TestParamInfo<ChangeCase>& paramInfo) { return std::string(paramInfo.param.name); });

}  // namespace
}  // namespace e2e
