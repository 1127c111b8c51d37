// SPDX-License-Identifier: GPL-2.0-or-later
// A read error in the middle of the directory file ends the scan with its
// report after the records before it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "faults.h"

namespace e2e {
namespace {

TEST(ReadFault, DeviceErrorInTheMiddleEndsTheScanWithItsReport) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = namedRecords(10);
    writeRecords(dir, records);
    RunOptions options;
    // Record 6 cannot be read: the five before it are listed, then the report.
    options.environment = {std::string("LD_PRELOAD=") + TOLVAR_READ_SHIM,
                           "TOLVAR_EIO_OFFSET=" + std::to_string(5 * recordLength + 20),
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const PipedRun run = runPiped(dir.path, "name\r", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(resultLines(run.out), listedLines(std::vector<Record>(records.begin(), records.begin() + 5)));
    const std::string expectedEnd = listedLine(records[4]) + "\r\n" + report(fixed::deviceIoError, "0006:0001");
    ASSERT_GE(run.out.size(), expectedEnd.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - expectedEnd.size()), expectedEnd) << run.out;
    EXPECT_EQ(readFile(pathIn(dir, directoryFileName)), bytesOf(records));
}

TEST(ReadFault, TheShimFailsOnlyTheReadThatTouchesItsOffset) {
    // Past the file's end nothing is read, so the shim changes nothing there.
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(3));
    RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + TOLVAR_READ_SHIM,
                           "TOLVAR_EIO_OFFSET=" + std::to_string(10 * recordLength),
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const PipedRun run = runPiped(dir.path, "name\r", options);
    EXPECT_EQ(resultLines(run.out), listedLines(namedRecords(3)));
    EXPECT_EQ(run.out.find(fixed::reportLocation), std::string::npos) << run.out;
}

}  // namespace
}  // namespace e2e
