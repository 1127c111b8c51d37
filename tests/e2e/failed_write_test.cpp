// SPDX-License-Identifier: GPL-2.0-or-later
// The report of a standard output that refuses its bytes, in a terminal:
// on the screen through the display when standard error is that terminal,
// so that the shell's next output comes below it; plainly into standard
// error otherwise.
#include <string>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

// The first refused write is the flush before the prompt's key wait.
const std::string reportLine = std::string(fixed::deviceIoError) + fixed::reportLocation + "0003:0002";

class FailedWrite : public ScreenTest {};

TEST_F(FailedWrite, ReportStaysOnTheScreenAboveTheShellsNextOutput) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Ann Example", "555 0101"}});
    Session session = startTool(dir, "\"$TOLVAR\" > /dev/full; echo next");
    ASSERT_TRUE(waitForExit(session).has_value());
    const std::vector<std::string> rows = screen(session);
    int reportRow = -1;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == reportLine) reportRow = static_cast<int>(i);
    }
    ASSERT_GE(reportRow, 0) << "no row reads the whole report:\n" << formatScreen(rows);
    ASSERT_LT(reportRow + 1, static_cast<int>(rows.size())) << formatScreen(rows);
    EXPECT_EQ(rows[static_cast<std::size_t>(reportRow + 1)], "next") << formatScreen(rows);
}

TEST_F(FailedWrite, ReportGoesPlainlyToStandardErrorElsewhere) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {{"Ann Example", "555 0101"}});
    Session session = startTool(dir, "\"$TOLVAR\" > /dev/full 2> report.txt; echo next");
    ASSERT_TRUE(waitForExit(session).has_value());
    EXPECT_EQ(readFile(pathIn(dir, "report.txt")), "\r\n" + reportLine + "\r\n");
    const std::vector<std::string> rows = screen(session);
    for (const std::string& text : rows) EXPECT_EQ(text.find(fixed::deviceIoError), std::string::npos) << formatScreen(rows);
    EXPECT_TRUE(waitForText(session, "next"));
}

}  // namespace
}  // namespace e2e
