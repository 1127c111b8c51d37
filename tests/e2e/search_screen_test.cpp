// SPDX-License-Identifier: GPL-2.0-or-later
// The search flow on an 80x25 terminal: what the user sees from the banner
// to the last page, and what stays on the screen after the run.
#include <map>
#include <optional>
#include <sys/stat.h>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

constexpr auto& pagePromptText = fixed::pagePrompt;

// One thing the user does: wait until the screen shows something, then type.
struct Step {
    int row;                        // wait until this row reads `expected`; 0: until any row holds it
    std::string expected;
    std::string text;               // then type this text
    std::vector<std::string> keys;  // then send these keys
};

struct SearchCase {
    std::string name;
    std::optional<std::vector<Record>> records;  // nullopt: there is no veskaro.dat
    std::vector<Step> steps;
    std::map<int, std::string> rows;  // the final screen below the banner; every row not named is blank
    std::optional<CursorInfo> cursor = std::nullopt;  // where the run leaves the cursor
};

std::string pad(const std::string& text, std::size_t width) {
    std::string padded = text;
    padded.resize(width, ' ');
    return padded;
}

// A listed record as its row shows it: 47 bytes, trailing blanks trimmed.
std::string resultRow(const Record& record) {
    std::string row = pad(record.name, recordNameWidth) + "  " + pad(record.number, recordNumberWidth);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

std::vector<Record> numbered(const std::string& prefix, int first, int count) {
    std::vector<Record> records;
    for (int i = first; i < first + count; ++i) {
        records.push_back({prefix + " " + std::to_string(i), "555-" + std::to_string(1000 + i)});
    }
    return records;
}

std::vector<Record> joined(std::vector<std::vector<Record>> parts) {
    std::vector<Record> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Rows first..first+count-1 showing the records, in order.
std::map<int, std::string> listed(const std::vector<Record>& records, int firstRow = 7) {
    std::map<int, std::string> rows;
    for (std::size_t i = 0; i < records.size(); ++i) rows[firstRow + static_cast<int>(i)] = resultRow(records[i]);
    return rows;
}

std::map<int, std::string> with(std::map<int, std::string> rows, const std::map<int, std::string>& more) {
    for (const auto& [row, text] : more) rows[row] = text;
    return rows;
}

std::vector<std::string> bannerScreen(const std::map<int, std::string>& rows) {
    std::vector<std::string> screen(25);
    screen[0] = fixed::title;
    screen[1] = fixed::noticeLine1;
    screen[2] = fixed::noticeLine2;
    screen[3] = fixed::noticeLine3;
    for (const auto& [row, text] : rows) screen[static_cast<std::size_t>(row - 1)] = text;
    return screen;
}

const Step atPrompt{5, "Search for -", "", {}};
const Step pageStop{23, pagePromptText, "", {}};

Step search(const std::string& text) { return {5, "Search for -", text, {"Enter"}}; }
Step atStopPress(const std::string& key) { return {23, pagePromptText, "", {key}}; }

const std::vector<Record> mixedCase = {
    {"ANNA BERG", "555-0101"}, {"Bob Stone", "555-0102"}, {"Joanne Hill", "555-0103"},
    {"mAnNy Cruz", "555-0104"}, {"Ann", "555-0105"}, {"Marianne", "555-0106"},
};
const std::vector<Record> sixteen = numbered("Ann", 1, 16);
const std::vector<Record> seventeen = numbered("Ann", 1, 17);
const std::vector<Record> twenty = numbered("Ann", 1, 20);
// Matches mixed with names that do not match, so that the page counts listed records only.
const std::vector<Record> sixteenAmongOthers =
    joined({numbered("Ann", 1, 5), numbered("Bob", 1, 3), numbered("Ann", 6, 11), numbered("Bob", 4, 2)});

const std::string text66(66, 'q');
const std::string text65(65, 'q');
// 80 bytes: 13 on the prompt row after "Search for - ", so its 67th byte was typed into column 80.
const std::string text80 = std::string(66, 'q') + "Z" + std::string(13, 'w');

const std::vector<SearchCase> searchCases = {
    {"MissingFileIsCreatedAndNothingListed", std::nullopt, {search("")}, {{5, "Search String:"}}, CursorInfo{7, 1, true}},
    {"EmptyFileListsNothing", std::vector<Record>{}, {search("ann")}, {{5, "Search String: ann"}}},
    {"EmptySearchListsAll", mixedCase, {search("")}, with(listed(mixedCase), {{5, "Search String:"}})},
    {"LowerCaseFindsEveryCaseShownAsStored",
     mixedCase,
     {search("ann")},
     with(listed({mixedCase[0], mixedCase[2], mixedCase[3], mixedCase[4], mixedCase[5]}),
          {{5, "Search String: ann"}})},
    {"UpperCaseSearchShownAsTyped",
     mixedCase,
     {search("ANNY")},
     with(listed({mixedCase[3]}), {{5, "Search String: ANNY"}})},
    {"ExactlySixteenStopThenEmptyPage",
     sixteen,
     {search("ann"), atStopPress("Space")},
     {{5, "Search String: ann"}},
     CursorInfo{7, 1, true}},
    {"SixteenAmongOthersCountsListedOnly",
     sixteenAmongOthers,
     {search("ann"), atStopPress("Space")},
     {{5, "Search String: ann"}}},
    {"SeventeenthOnRowSevenOfPageTwo",
     seventeen,
     {search("ann"), atStopPress("x")},
     {{5, "Search String: ann"}, {7, resultRow(seventeen[16])}},
     CursorInfo{8, 1, true}},
    {"EscapeAtPageStopLeavesPageAndPrompt",
     twenty,
     {search("ann"), atStopPress("Escape")},
     with(listed(std::vector<Record>(twenty.begin(), twenty.begin() + 16)),
          {{5, "Search String: ann"}, {23, pagePromptText}}),
     CursorInfo{24, 1, true}},
    {"ArrowKeyAtPageStopContinues",
     seventeen,
     {search("ann"), atStopPress("Down")},
     {{5, "Search String: ann"}, {7, resultRow(seventeen[16])}}},
    {"FunctionKeyAtPageStopContinues",
     seventeen,
     {search("ann"), atStopPress("F5")},
     {{5, "Search String: ann"}, {7, resultRow(seventeen[16])}}},
    {"SearchTextOf65StaysBesideTheLabel", mixedCase, {search(text65)}, {{5, fixed::searchLabel + text65}}},
    {"SearchTextOf66MovesToRowSix", mixedCase, {search(text66)}, {{5, "Search String:"}, {6, text66}}},
    // The search line is blanked through column 79 only: column 80 keeps what was typed there.
    {"SearchTextOf80FillsRowSix",
     mixedCase,
     {search(text80)},
     {{5, pad("Search String:", 79) + "Z"}, {6, text80}},
     CursorInfo{7, 1, true}},
    {"RefusedLineIsAskedForAgain",
     mixedCase,
     {search("north, east"), {8, "Search for -", "zz", {"Enter"}}},
     {{5, "Search String: zz"}, {7, fixed::redoFromStart}, {8, "Search for - zz"}},
     CursorInfo{7, 1, true}},
    // Result lines are written over the redo rows, leaving what they do not cover.
    {"ResultsOverwriteTheRedoRows",
     mixedCase,
     {search("\"a,b\" c"), {8, "Search for -", "bob", {"Enter"}}},
     {{5, "Search String: bob"}, {7, resultRow(mixedCase[1])}, {8, "Search for - bob"}},
     CursorInfo{8, 1, true}},
    {"QuotedItemKeepsBlanksAndCommas",
     std::vector<Record>{{"Berg, Ann", "1"}, {"Bergman", "2"}},
     {search("\"g, A\"")},
     {{5, "Search String: g, A"}, {7, resultRow({"Berg, Ann", "1"})}}},
};

void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }

struct SearchFlowTest : ScreenTest, ::testing::WithParamInterface<SearchCase> {};
struct SearchScreenTest : ScreenTest {};

TEST_P(SearchFlowTest, FinalScreen) {
    const SearchCase& c = GetParam();
    const Directory dir = makeTempDir();
    if (c.records) writeRecords(dir, *c.records);
    Session session = startTool(dir);
    for (const Step& step : c.steps) {
        if (step.row == 0) {
            ASSERT_TRUE(waitForText(session, step.expected));
        } else {
            ASSERT_TRUE(waitForRow(session, step.row, step.expected));
        }
        typeText(session, step.text);
        if (!step.keys.empty()) sendKeys(session, step.keys);
    }
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const std::string differences = screenDifferences(screen(session), bannerScreen(c.rows));
    EXPECT_TRUE(differences.empty()) << differences;
    if (c.cursor) {
        const CursorInfo at = cursor(session);
        EXPECT_EQ(at.row, c.cursor->row);
        EXPECT_EQ(at.column, c.cursor->column);
        EXPECT_EQ(at.visible, c.cursor->visible);
    }
    if (!c.records) {
        struct stat info {};
        ASSERT_EQ(stat(pathIn(dir, directoryFileName).c_str(), &info), 0) << "veskaro.dat was not created";
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchFlowTest, ::testing::ValuesIn(searchCases),
                         [](const ::testing::TestParamInfo<SearchCase>& paramInfo) { return paramInfo.param.name; });

// The page stop waits for a key and shows what it waits with: the full page
// and the prompt on row 23, the banner in place, the cursor hidden.
TEST_F(SearchScreenTest, PageStopWaitsWithFullPage) {
    const Directory dir = makeTempDir();
    writeRecords(dir, twenty);
    Session session = startTool(dir);
    ASSERT_TRUE(waitForRow(session, 5, "Search for -"));
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForRow(session, 23, pagePromptText));
    std::map<int, std::string> rows = listed(std::vector<Record>(twenty.begin(), twenty.begin() + 16));
    rows[5] = "Search String:";
    rows[23] = pagePromptText;
    const std::string differences = screenDifferences(screen(session), bannerScreen(rows));
    EXPECT_TRUE(differences.empty()) << differences;
    EXPECT_FALSE(hasExited(session));
    EXPECT_FALSE(cursor(session).visible);
    sendKeys(session, {"Escape"});
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    EXPECT_EQ(screen(session), bannerScreen(rows));
    EXPECT_TRUE(cursor(session).visible);
}

// The banner and the search line as typed are drawn again on every page.
TEST_F(SearchScreenTest, EveryPageRedrawsBannerAndSearchLine) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = numbered("Ann", 1, 40);
    writeRecords(dir, records);
    Session session = startTool(dir);
    ASSERT_TRUE(waitForRow(session, 5, "Search for -"));
    typeText(session, "aNn");
    sendKeys(session, {"Enter"});
    ASSERT_TRUE(waitForRow(session, 22, resultRow(records[15])));
    ASSERT_TRUE(waitForRow(session, 23, pagePromptText));
    sendKeys(session, {"Space"});
    ASSERT_TRUE(waitForRow(session, 22, resultRow(records[31])));
    ASSERT_TRUE(waitForRow(session, 23, pagePromptText));
    std::map<int, std::string> page2 = listed(std::vector<Record>(records.begin() + 16, records.begin() + 32));
    page2[5] = "Search String: aNn";
    page2[23] = pagePromptText;
    const std::string differences = screenDifferences(screen(session), bannerScreen(page2));
    EXPECT_TRUE(differences.empty()) << differences;
    sendKeys(session, {"Enter"});
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    std::map<int, std::string> page3 = listed(std::vector<Record>(records.begin() + 32, records.end()));
    page3[5] = "Search String: aNn";
    EXPECT_EQ(screen(session), bannerScreen(page3));
}

}  // namespace
}  // namespace e2e
