// SPDX-License-Identifier: GPL-2.0-or-later
// A paste far past the line's limit keeps the limit, rings the bell, loses
// nothing it accepted, and the tool stays responsive.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "faults.h"

namespace e2e {
namespace {

class LongPaste : public ScreenTest {};

// The line as the screen shows it from the cell at (row, column) on, over
// count rows of 80 cells.
std::string lineFrom(const std::vector<std::string>& rows, int row, int column, int count) {
    std::string text;
    for (int r = row; r < row + count && r <= static_cast<int>(rows.size()); ++r) {
        std::string cells = rows[static_cast<std::size_t>(r - 1)];
        cells.resize(80, ' ');
        text += cells;
    }
    text = text.substr(static_cast<std::size_t>(column - 1));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool isSubsequence(const std::string& part, const std::string& whole) {
    std::size_t at = 0;
    for (const char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

TEST_F(LongPaste, TenThousandCharactersKeepTheLimitRingTheBellAndLoseNothingAccepted) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {});
    Session session = startTool(dir);
    ASSERT_TRUE(waitForText(session, "Search for -"));
    // Letters only, in a pattern that shows where each stood.
    std::string paste;
    for (int i = 0; i < 10000; ++i) paste.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    typeText(session, paste);
    // Home comes after the whole paste: once the cursor stands behind the
    // prompt, every pasted character has been handled.
    sendKeys(session, {"Home"});
    ASSERT_TRUE(waitUntil(
        session,
        [&](const std::vector<std::string>&) {
            const CursorInfo at = cursor(session);
            return at.row == 5 && at.column == 14 && at.visible && bellCount(session) > 0;
        },
        60s, "the cursor back behind the prompt after the paste, and a bell"));
    const std::string typed = lineFrom(screen(session), 5, 14, 4);
    EXPECT_LE(typed.size(), 255u);
    // Batches of up to 16 are refused whole: at least 240 got in.
    EXPECT_GE(typed.size(), 240u);
    EXPECT_TRUE(isSubsequence(typed, paste)) << typed;
    EXPECT_EQ(typed.substr(0, 16), paste.substr(0, 16));

    // Still responsive: Enter takes the line, which the search line shows
    // again from row 6 (it does not fit beside the label).
    sendKeys(session, {"Enter"});
    ASSERT_EQ(waitForExit(session, 30s), std::optional<int>(0));
    const std::vector<std::string> rows = screen(session);
    // Row 5 is blanked through column 79 only: column 80 keeps the echo.
    ASSERT_GT(typed.size(), 66u);
    EXPECT_EQ(rows[4], "Search String:" + std::string(65, ' ') + typed[66]);
    EXPECT_EQ(lineFrom(rows, 6, 1, 4), typed);
}

}  // namespace
}  // namespace e2e
