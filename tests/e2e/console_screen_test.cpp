// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal shows exactly the console model: the binary runs in tmux, the
// same run is replayed on the model in-process, and the two screens must
// agree cell for cell (and the cursor with them). Each case also names rows
// it must show, so a fault shared by model and display is caught too.
#include <map>
#include <optional>

#include "console/screen.h"
#include "platform/terminal.h"
#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

constexpr auto& pagePromptText = fixed::pagePrompt;
constexpr int pageSize = fixed::pageSize;
constexpr char labelRow[] = "1       2       3       4       5       6       7       8       9       10";

struct ModelCase {
    std::string name;
    std::vector<Record> records;
    std::string search;                // typed at the prompt; a plain item
    bool labels;                       // Ctrl+T at the prompt shows the label row on row 25
    bool escapeAtPageStop;             // the run is ended at its first page stop
    std::map<int, std::string> rows;   // rows that must read exactly so (trailing blanks trimmed)
    int bells;                         // bells of the whole run
    int paneWidth = 80;                // the terminal's size
    int paneHeight = 25;
    bool asciiLocale = false;          // the tool runs without a UTF-8 locale
};

std::string field(const std::string& bytes, std::size_t width) {
    std::string padded = bytes;
    padded.resize(width, ' ');
    return padded;
}

bool matches(const std::string& name, const std::string& search) {
    auto upper = [](std::string text) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return text;
    };
    return upper(field(name, recordNameWidth)).find(upper(search)) != std::string::npos;
}

void drawBanner() {
    console::clearScreen();
    const char* rows[] = {fixed::title, fixed::noticeLine1, fixed::noticeLine2, fixed::noticeLine3};
    for (int r = 1; r <= 4; ++r) {
        console::setCursorRow(r);
        console::printLine(rows[r - 1]);
    }
}

void drawSearchLine(const std::string& search) {
    console::setCursorRow(5);
    console::printLine(std::string(79, ' '));
    console::setCursorRow(5);
    console::printText(fixed::searchLabel);
    console::printLine(search);
    console::setCursorRow(6);
    console::printLine("");
}

// The run of the tool, step by step, on the in-process model: the banner,
// the prompt and its echo, the search line and every listed record, with
// a key (or Escape) at each page stop.
void replay(const ModelCase& c) {
    // The screen is 80x25 but for a terminal of exactly 40 columns, or of
    // exactly 43 or 50 rows.
    const int width = c.paneWidth == 40 ? 40 : 80;
    const int height = c.paneHeight == 43 || c.paneHeight == 50 ? c.paneHeight : 25;
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(width, height, 1, 1);
    drawBanner();
    console::setCursorRow(5);
    for (const char byte : std::string(fixed::searchPrompt)) console::putChar(static_cast<std::uint8_t>(byte));
    if (c.labels) {
        console::keyLabelsShown = true;
        console::drawLabelRow();
    }
    for (const char byte : c.search) console::putGlyph(static_cast<std::uint8_t>(byte));
    console::putChar(13);
    drawSearchLine(c.search);
    int listed = 0;
    for (const Record& record : c.records) {
        if (!matches(record.name, c.search)) continue;
        console::printText(field(record.name, recordNameWidth));
        console::printText("  ");
        console::printLine(field(record.number, recordNumberWidth));
        if (++listed == pageSize) {
            listed = 0;
            console::setCursorRow(23);
            console::printLine(pagePromptText);
            if (c.escapeAtPageStop) return;
            drawBanner();
            drawSearchLine(c.search);
        }
    }
}

std::string bytesFrom(int first, int last) {
    std::string bytes;
    for (int b = first; b <= last; ++b) bytes.push_back(static_cast<char>(b));
    return bytes;
}

// The part of the model's screen a terminal of that size shows: its
// top-left corner, blank beyond the model.
std::vector<std::string> visiblePart(const std::vector<std::string>& model, int width, int height) {
    std::vector<std::string> rows;
    for (int r = 0; r < height; ++r) {
        std::string row;
        if (r < static_cast<int>(model.size())) {
            const std::string& text = model[static_cast<std::size_t>(r)];
            int cells = 0;
            for (std::size_t i = 0; i < text.size(); ++i) {
                const bool lead = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
                if (lead && ++cells > width) break;
                row.push_back(text[i]);
            }
        }
        while (!row.empty() && row.back() == ' ') row.pop_back();
        rows.push_back(row);
    }
    return rows;
}

std::vector<Record> repeated(const std::string& name, int count) {
    std::vector<Record> records;
    for (int i = 1; i <= count; ++i) records.push_back({name, std::to_string(i)});
    return records;
}

// The glyphs of code page 437, written out here rather than taken from the
// tool's table.
const std::string controlBytes = bytesFrom(1, 6) + "\x08" + bytesFrom(14, 27) + "\x7f";
const std::string controlGlyphs = "☺☻♥♦♣♠◘♫☼►◄↕‼¶§▬↨↑↓→←⌂";
const std::string highGlyphs[] = {
    "ÇüéâäàåçêëèïîìÄÅÉæÆôöòûùÿÖÜ¢£¥", "₧ƒáíóúñÑªº¿⌐¬½¼¡«»░▒▓│┤╡╢╖╕╣║╗",
    "╝╜╛┐└┴┬├─┼╞╟╚╔╩╦╠═╬╧╨╤╥╙╘╒╓╫╪┘", "┌█▄▌▐▀αßΓπΣσµτΦΘΩδ∞φε∩≡±≥≤⌠⌡÷≈",
    "°∙·√ⁿ²■\u00a0",  // byte 255 is the no-break space
};

std::string resultRow(const std::string& shownName, const std::string& number) {
    std::string row = shownName + "  " + field(number, recordNumberWidth);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

const std::vector<ModelCase> modelCases = {
    {"TabStopsInName",
     {{"Ann\tSmith", "1"}, {"\tX", "2"}, {"1234567\tY", "3"}, {"12345678\tZ", "4"}},
     "",
     false,
     false,
     {{7, resultRow("Ann     Smith" + std::string(21, ' '), "1")},
      {8, resultRow(std::string(8, ' ') + "X" + std::string(28, ' '), "2")},
      {9, resultRow("1234567 Y" + std::string(21, ' '), "3")},
      {10, resultRow("12345678" + std::string(8, ' ') + "Z" + std::string(20, ' '), "4")}},
     0},
    // Nine tabs reach column 73: the name wraps after column 80 onto the next row.
    {"WrapAtColumn80",
     {{"\t\t\t\t\t\t\t\t\tABCDEFGHIJ", "555-0001"}, {"Next", "555-0002"}},
     "",
     false,
     false,
     {{7, std::string(72, ' ') + "ABCDEFGH"},
      {8, "IJ" + std::string(13, ' ') + "555-0001"},
      {9, resultRow(field("Next", recordNameWidth), "555-0002")}},
     0},
    // Line ends inside names scroll rows 1 to 24; the label row on row 25 stays.
    {"ScrollKeepsRow25",
     repeated("Line A\nLine B", 12),
     "",
     true,
     false,
     {{22, "Line A"}, {23, resultRow("Line B" + std::string(17, ' '), "12")}, {24, ""}, {25, labelRow}},
     0},
    {"CarriageReturnInNameScrolls",
     repeated("Top\rBottom", 14),
     "bot",
     false,
     false,
     {{1, "Bottom" + std::string(20, ' ') + "  3"},
      {2, "Top"},
      {23, resultRow("Bottom" + std::string(20, ' '), "14")},
      {24, ""},
      {25, ""}},
     0},
    // Hundreds of scrolls between two flushes of the display.
    {"ManyScrollsAtOnce",
     repeated("\n\n\n\n\n\n\n\n\n\nX", 15),
     "x",
     false,
     false,
     {{12, "X" + std::string(19, ' ') + "  14"}, {23, "X" + std::string(19, ' ') + "  15"}, {24, ""}},
     0},
    // Rows that wrap at column 80 on the bottom row of the window scroll it;
    // the page prompt then covers the sixteenth record's second row.
    {"WrapOnBottomRowScrolls",
     repeated("\t\t\t\t\t\t\t\t\tABCDEFGHIJ", 16),
     "",
     false,
     true,
     {{21, "IJ" + std::string(13, ' ') + "15"}, {22, std::string(72, ' ') + "ABCDEFGH"}, {23, pagePromptText}},
     0},
    // A full page of two-row results has scrolled; the page prompt still takes row 23.
    {"PageStopAfterScrolling", repeated("One\nTwo", 20), "", false, true, {{23, pagePromptText}, {24, ""}}, 0},
    // Byte 12 clears the whole screen, banner and label row included; the listing goes on at row 1.
    {"FormFeedClearsAndContinuesAtRowOne",
     {{"Before\fAfter", "1"}, {"Next", "2"}},
     "",
     false,
     false,
     {{1, resultRow("After" + std::string(18, ' '), "1")}, {2, resultRow(field("Next", recordNameWidth), "2")}, {3, ""}, {5, ""}, {7, ""}},
     0},
    {"FormFeedRedrawsLabelRow",
     {{"Before\fAfter", "1"}},
     "",
     true,
     false,
     {{1, resultRow("After" + std::string(18, ' '), "1")}, {2, ""}, {25, labelRow}},
     0},
    {"ControlBytesShowGlyphs",
     {{controlBytes, "\x01\x7f"}},
     "",
     false,
     false,
     {{7, resultRow(controlGlyphs + std::string(8, ' '), "☺⌂")}},
     0},
    {"HighBytesShowGlyphs",
     {{bytesFrom(0x80, 0x9D), "1"},
      {bytesFrom(0x9E, 0xBB), "2"},
      {bytesFrom(0xBC, 0xD9), "3"},
      {bytesFrom(0xDA, 0xF7), "4"},
      {bytesFrom(0xF8, 0xFF), "5"}},
     "",
     false,
     false,
     {{7, resultRow(highGlyphs[0], "1")},
      {8, resultRow(highGlyphs[1], "2")},
      {9, resultRow(highGlyphs[2], "3")},
      {10, resultRow(highGlyphs[3], "4")},
      {11, resultRow(highGlyphs[4] + std::string(22, ' '), "5")}},
     0},
    // Byte 0 is a blank; byte 255 the no-break space, blank to the eye
    // and a cell of its own on the Linux console.
    {"ZeroBlank255NoBreakSpace",
     {{std::string("A\0B\xff" "C", 5), "1"}},
     "",
     false,
     false,
     {{7, resultRow("A B\u00a0C" + std::string(25, ' '), "1")}},
     0},
    // Escape sequences in names are shown, never acted on: the banner stays.
    {"EscapeSequenceShowsAsGlyphs",
     {{"X\x1b[2JY", "1"}, {"\x1b[31mRed\x1b[0m", "2"}, {"\x9b" "2J", "3"}},
     "",
     false,
     false,
     {{1, fixed::title},
      {7, resultRow("X←[2JY" + std::string(24, ' '), "1")},
      {8, resultRow("←[31mRed←[0m" + std::string(18, ' '), "2")},
      {9, resultRow("¢2J" + std::string(27, ' '), "3")}},
     0},
    {"BellWritesNoCell",
     {{"Ring\aBell", "1"}, {"\a\a", "2"}},
     "",
     false,
     false,
     {{7, resultRow("RingBell" + std::string(21, ' '), "1")}, {8, resultRow(std::string(28, ' '), "2")}},
     3},
    // Byte 11 homes the cursor; bytes 28 to 31 move it; none writes a cell.
    // Terminals of other sizes: the 80x25 screen in the top-left corner of a
    // larger one, its top-left part on a smaller one; 40 columns, 43 and 50
    // rows make a screen of that size.
    {"LargerTerminal", repeated("\t\t\t\t\t\tLine A\nLine B", 12), "", true, false,
     {{1, resultRow("Line B" + std::string(11, ' '), "1")}, {25, labelRow}, {26, ""}, {30, ""}}, 0, 100, 30},
    {"SmallerTerminal", repeated("\t\t\t\t\t\t\t\t\tABCDEFGHIJ", 14), "", false, false,
     {{1, "IJ" + std::string(13, ' ') + "3"}, {2, ""}, {19, "IJ" + std::string(13, ' ') + "12"}, {20, ""}}, 0, 60,
     20},
    {"FortyColumns", repeated("Ann", 3), "ann", true, false, {{25, "1       2       3       4       5"}}, 0, 40, 25},
    {"FortyThreeRows", repeated("Ann\nSmith", 20), "", true, true, {{23, pagePromptText}, {43, labelRow}}, 0, 80,
     43},
    {"FiftyRows", repeated("Ann\nSmith", 15), "", true, false, {{50, labelRow}}, 0, 80, 50},
    // Without a UTF-8 locale every glyph beyond printable ASCII shows as ?.
    {"AsciiLocaleMarksGlyphs", {{"\x01\x80\xdb" "abc\xff\x7f" "d~", "\x1b[H"}}, "", false, false,
     {{7, "???abc ?d~" + std::string(20, ' ') + "  ?[H"}}, 0, 80, 25, true},
    {"HomeAndCursorMoves",
     {{"AB\x1e\x1e\x1c" "CD", "1"}, {"EF\x0bZ", "2"}, {"\x1d\x1f" "G", "3"}},
     "",
     false,
     false,
     {{5, "SeaCD" + std::string(23, ' ') + "  1"},
      {7, "AB"},
      {1, "Z" + std::string(26, ' ') + "  2"},
      {6, "EF"}},
     0},
};

void PrintTo(const ModelCase& c, std::ostream* out) { *out << c.name; }

struct ModelScreenTest : ScreenTest, ::testing::WithParamInterface<ModelCase> {};

TEST_P(ModelScreenTest, TerminalShowsTheModel) {
    const ModelCase& c = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, c.records);
    Session session = startTool(dir, c.asciiLocale ? "LANG=C LC_ALL=C \"$TOLVAR\"" : "", c.paneWidth, c.paneHeight);
    ASSERT_TRUE(waitForText(session, "Search for -"));
    if (c.labels) {
        sendKeys(session, {"C-t"});
        ASSERT_TRUE(waitForText(session, "1       2       3"));
    }
    typeText(session, c.search);
    sendKeys(session, {"Enter"});
    if (c.escapeAtPageStop) {
        ASSERT_TRUE(waitForRow(session, 23, pagePromptText));
        sendKeys(session, {"Escape"});
    }
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const std::vector<std::string> shown = screen(session);

    replay(c);
    const std::vector<std::string> model = visiblePart(modelScreen(!c.asciiLocale), c.paneWidth, c.paneHeight);
    const std::string differences = screenDifferences(shown, model);
    EXPECT_TRUE(differences.empty()) << differences;
    for (const auto& [r, text] : c.rows) {
        EXPECT_EQ(shown[static_cast<std::size_t>(r - 1)], text) << "row " << r << "\n" << formatScreen(shown);
    }
    const CursorInfo at = cursor(session);
    EXPECT_EQ(at.row, std::min<int>(console::consoleState.cursorRow, c.paneHeight));
    EXPECT_EQ(at.column, std::min<int>({console::consoleState.cursorColumn, console::consoleState.width, c.paneWidth}));
    EXPECT_TRUE(at.visible);
    EXPECT_EQ(finalBellCount(session), std::optional<int>(c.bells));
}

INSTANTIATE_TEST_SUITE_P(Cases, ModelScreenTest, ::testing::ValuesIn(modelCases),
                         [](const ::testing::TestParamInfo<ModelCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace e2e
