// SPDX-License-Identifier: GPL-2.0-or-later
// Runs with redirected standard input and output: the exact bytes the tool
// writes, from the banner to the end of the run or its report.
#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

constexpr char crlf[] = "\r\n";
const std::string pagePrompt = std::string(fixed::pagePrompt) + crlf;

std::string banner() {
    return std::string(fixed::title) + crlf + fixed::noticeLine1 + crlf + fixed::noticeLine2 + crlf +
           fixed::noticeLine3 + crlf;
}

std::string promptLine(const std::string& typed) { return fixed::searchPrompt + typed + crlf; }

// The search line as written to a file: the row blanked, the label, the
// text (on a line of its own when it does not fit beside the label), an
// empty line.
std::string searchLine(const std::string& text, bool fitsBesideLabel = true) {
    return std::string(79, ' ') + crlf + fixed::searchLabel + (fitsBesideLabel ? "" : crlf) + text + crlf + crlf;
}

std::string field(const std::string& bytes, std::size_t width) {
    std::string padded = bytes;
    padded.resize(width, ' ');
    return padded;
}

// A listed record as a file receives it, when its bytes need no rewriting.
std::string result(const Record& record) {
    return field(record.name, recordNameWidth) + "  " + field(record.number, recordNumberWidth) + crlf;
}

std::string results(const std::vector<Record>& records, std::size_t first, std::size_t count) {
    std::string bytes;
    for (std::size_t i = first; i < first + count; ++i) bytes += result(records[i]);
    return bytes;
}

std::string report(const std::string& text, const std::string& address) {
    return std::string(crlf) + text + fixed::reportLocation + address + crlf;
}

std::vector<Record> numbered(int count) {
    std::vector<Record> records;
    for (int i = 1; i <= count; ++i) records.push_back({"Ann " + std::to_string(i), std::to_string(5550000 + i)});
    return records;
}

enum class FileSetup { records, missing, folder };

struct RedirectedCase {
    std::string name;
    FileSetup setup;
    std::vector<Record> records;
    std::string input;
    InputKind inputKind;
    std::string expected;
    std::size_t fileLength = 0;  // when set, the directory file is cut to this many bytes
};

void PrintTo(const RedirectedCase& c, std::ostream* out) { *out << c.name; }

const std::vector<Record> people = {{"Ann Smith", "555-1234"}, {"Bob Stone", "555-2345"}, {"Joanne Hill", "555-3456"}};
const std::vector<Record> seventeen = numbered(17);
const std::string text65(65, 'q');
const std::string text66(66, 'q');
const std::string nineTabs(9, '\t');

const std::vector<RedirectedCase> redirectedCases = {
    {"WholeRun", FileSetup::records, people, "ann\r", InputKind::pipe,
     banner() + promptLine("ann") + searchLine("ann") + result(people[0]) + result(people[2])},
    {"WholeRunFromFile", FileSetup::records, people, "ann\r", InputKind::file,
     banner() + promptLine("ann") + searchLine("ann") + result(people[0]) + result(people[2])},
    // printLine of abc: a b c 13 10.
    {"PrintLineEndsWithCrLf", FileSetup::records, {}, "abc\r", InputKind::pipe,
     banner() + promptLine("abc") + std::string(79, ' ') + crlf + "Search String: abc\r\n\r\n"},
    {"LineFeedInInputIsIgnored", FileSetup::records, people, "b\nob\r\n", InputKind::pipe,
     banner() + promptLine("bob") + searchLine("bob") + result(people[1])},
    {"ZeroByteDroppedFromName", FileSetup::records, {{std::string("A\0B", 3), "1"}}, "\r", InputKind::pipe,
     banner() + promptLine("") + searchLine("") + "AB" + std::string(27, ' ') + "  " + field("1", 15) + crlf},
    {"LineEndsInNameGoOutAsCrLf", FileSetup::records, {{"A\nB\rC", "1\n2"}}, "\r", InputKind::pipe,
     banner() + promptLine("") + searchLine("") + "A\r\nB\r\nC" + std::string(25, ' ') + "  1\r\n2" +
         std::string(12, ' ') + crlf},
    {"OtherControlAndHighBytesUnchanged", FileSetup::records, {{"\a\v\f\x1b[2J\x1c\x1d\x1e\x1f\x7f\x80\xff", "\x01"}},
     "\r", InputKind::pipe,
     banner() + promptLine("") + searchLine("") + result({"\a\v\f\x1b[2J\x1c\x1d\x1e\x1f\x7f\x80\xff", "\x01"})},
    {"SearchTextOf65FitsBesideLabel", FileSetup::records, {}, text65 + "\r", InputKind::pipe,
     banner() + promptLine(text65) + searchLine(text65)},
    {"SearchTextOf66MovesToNewLine", FileSetup::records, {}, text66 + "\r", InputKind::pipe,
     banner() + promptLine(text66) + searchLine(text66, false)},
    // Nine tabs take the output column to 73 and 21 letters to 94: the two
    // blanks behind the name do not fit and start a new line.
    {"FitRuleCountsTabsAndBytes", FileSetup::records, {{nineTabs + std::string(21, 'x'), "1"}}, "\r",
     InputKind::pipe,
     banner() + promptLine("") + searchLine("") + nineTabs + std::string(21, 'x') + crlf + "  " + field("1", 15) +
         crlf},
    {"RefusedLineAskedAgain", FileSetup::records, people, "a,b\rbob\r", InputKind::pipe,
     banner() + promptLine("a,b") + crlf + fixed::redoFromStart + crlf + promptLine("bob") + searchLine("bob") +
         result(people[1])},
    {"EndOfInputAtPageStopEndsQuietly", FileSetup::records, seventeen, "\r", InputKind::pipe,
     banner() + promptLine("") + searchLine("") + results(seventeen, 0, 16) + pagePrompt},
    {"EscapeAtPageStopEnds", FileSetup::records, seventeen, "\r\x1bmore\r", InputKind::pipe,
     banner() + promptLine("") + searchLine("") + results(seventeen, 0, 16) + pagePrompt},
    // The next page's clear reaches no file: the banner follows the prompt at once.
    {"KeyAtPageStopContinues", FileSetup::records, seventeen, "\r ", InputKind::pipe,
     banner() + promptLine("") + searchLine("") + results(seventeen, 0, 16) + pagePrompt + banner() +
         searchLine("") + result(seventeen[16])},
    {"EndOfInputInEditor", FileSetup::records, people, "ann", InputKind::pipe,
     banner() + fixed::searchPrompt + report(fixed::inputPastEndOfFile, "0003:0002")},
    {"EmptyInput", FileSetup::records, people, "", InputKind::file,
     banner() + fixed::searchPrompt + report(fixed::inputPastEndOfFile, "0003:0002")},
    // The 44 bytes behind the last whole record are no record.
    {"PartialRecordNotRead", FileSetup::records, {{"Ann 1", "1"}, {"Ann 2 partial", std::string(14, '9')}}, "\r",
     InputKind::pipe, banner() + promptLine("") + searchLine("") + result({"Ann 1", "1"}), 89},
    {"MissingFileCreated", FileSetup::missing, {}, "\r", InputKind::pipe,
     banner() + promptLine("") + searchLine("")},
    // Nothing is drawn before the file is open, and a redirected run has no pause.
    {"FolderInPlaceOfFile", FileSetup::folder, {}, "ann\r", InputKind::pipe,
     report(fixed::pathFileAccessError, "0001:0001")},
};

struct RedirectedRunTest : ::testing::TestWithParam<RedirectedCase> {};

// Shows bytes with their control bytes visible, for failure messages.
std::string visible(const std::string& bytes) {
    std::string text;
    for (const char c : bytes) {
        const unsigned char byte = static_cast<unsigned char>(c);
        if (byte == '\n') {
            text += "\\n\n";
        } else if (byte < 32 || byte >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", byte);
            text += hex;
        } else {
            text += c;
        }
    }
    return text;
}

TEST_P(RedirectedRunTest, ExactBytes) {
    const RedirectedCase& c = GetParam();
    const Directory dir = makeTempDir();
    std::string fileBytes;
    for (const Record& record : c.records) fileBytes += recordBytes(record);
    if (c.fileLength != 0) fileBytes.resize(c.fileLength);
    if (c.setup == FileSetup::records) writeFile(dir, directoryFileName, fileBytes);
    if (c.setup == FileSetup::folder) {
        ASSERT_EQ(mkdir(pathIn(dir, directoryFileName).c_str(), 0755), 0);
    }
    const RunResult run = runRedirected(dir, c.input, c.inputKind);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected) << "actual:\n" << visible(run.out) << "\nexpected:\n" << visible(c.expected);
    EXPECT_EQ(run.err, "");
    if (c.setup == FileSetup::missing) {
        struct stat info {};
        ASSERT_EQ(stat(pathIn(dir, directoryFileName).c_str(), &info), 0) << "veskaro.dat was not created";
        EXPECT_TRUE(S_ISREG(info.st_mode));
        EXPECT_EQ(info.st_size, 0);
    }
    if (c.setup == FileSetup::records) {
        EXPECT_EQ(readFile(pathIn(dir, directoryFileName)), fileBytes) << "the directory file changed";
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RedirectedRunTest, ::testing::ValuesIn(redirectedCases),
                         [](const ::testing::TestParamInfo<RedirectedCase>& paramInfo) { return paramInfo.param.name; });

// ---- The record limit ----

// The single-precision record counter holds every whole number up to 2^24,
// and 2^24 + 1 is 2^24 again: a scan reads at most 16,777,215 records.
constexpr long long recordLimit = (1LL << 24) - 1;
constexpr long long recordBytesLength = recordNameWidth + recordNumberWidth;

struct LimitCase {
    std::string name;
    long long fileLength;
    std::vector<std::pair<long long, Record>> placed;  // record number, record; the rest zero bytes
    std::string expectedTail;                          // what follows the search line
};

void PrintTo(const LimitCase& c, std::ostream* out) { *out << c.name; }

const Record limitFirst{"Limit first", "1"};
const Record limitLast{"Limit last", "16777215"};
const Record limitBeyond{"Limit beyond", "16777216"};

const std::vector<LimitCase> limitCases = {
    // A file of exactly the limit is read to its last record and ends in order.
    {"AtTheLimit", recordLimit * recordBytesLength, {{1, limitFirst}, {recordLimit, limitLast}},
     result(limitFirst) + result(limitLast)},
    // One record more: the records up to the limit are listed, the one
    // beyond is never read, and the run ends with the report of the step
    // to the next record.
    {"OneRecordPast", (recordLimit + 1) * recordBytesLength,
     {{1, limitFirst}, {recordLimit, limitLast}, {recordLimit + 1, limitBeyond}},
     result(limitFirst) + result(limitLast) + report("Bad record number", "0006:0006")},
    // 23 bytes past the limit: the length divided by 45 rounds to 2^24 in
    // single precision, so this file too counts past the limit.
    {"PartialRecordPast", recordLimit * recordBytesLength + 23,
     {{1, limitFirst}, {recordLimit, limitLast}, {recordLimit + 1, {"Limit partial", ""}}},
     result(limitFirst) + result(limitLast) + report("Bad record number", "0006:0006")},
};

struct RecordLimitTest : ::testing::TestWithParam<LimitCase> {};

TEST_P(RecordLimitTest, ExactBytes) {
    const LimitCase& c = GetParam();
    const Directory dir = makeTempDir();
    // Sparse: the zero bytes between the placed records take no disk room.
    const std::string path = pathIn(dir, directoryFileName);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(ftruncate(fd, c.fileLength), 0);
    for (const auto& [number, record] : c.placed) {
        const std::string bytes = recordBytes(record);
        const long long offset = (number - 1) * recordBytesLength;
        const std::size_t length = std::min<std::size_t>(bytes.size(), static_cast<std::size_t>(c.fileLength - offset));
        ASSERT_EQ(pwrite(fd, bytes.data(), length, offset), static_cast<ssize_t>(length));
    }
    close(fd);
    const RunResult run = runRedirected(dir, "limit\r", InputKind::pipe, 300s);
    const std::string expected = banner() + promptLine("limit") + searchLine("limit") + c.expectedTail;
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, expected) << "actual:\n" << visible(run.out) << "\nexpected:\n" << visible(expected);
    EXPECT_EQ(run.err, "");
}

INSTANTIATE_TEST_SUITE_P(Cases, RecordLimitTest, ::testing::ValuesIn(limitCases),
                         [](const ::testing::TestParamInfo<LimitCase>& paramInfo) { return paramInfo.param.name; });

// Standard output to a file, keys from the terminal: the typed line is
// echoed on the terminal, everything printed goes to the file, and the
// clear still reaches the terminal.
struct KeyboardWithFileOutputTest : ScreenTest {};

TEST_F(KeyboardWithFileOutputTest, LineEchoedOnTerminalTextInFile) {
    const Directory dir = makeTempDir();
    writeRecords(dir, people);
    Session session = startTool(dir, "printf 'left by the shell'; \"$TOLVAR\" > out.bin");
    // The editor shows its cursor where the line starts: row 5, the prompt
    // having gone to the file.
    ASSERT_TRUE(waitForPane(
        session, [](const PaneInfo& pane) { return pane.cursor.visible && pane.cursor.row == 5 && pane.cursor.column == 1; },
        defaultTimeout, "the editor's cursor at row 5 column 1"));
    typeText(session, "ann");
    ASSERT_TRUE(waitForRow(session, 5, "ann"));
    sendKeys(session, {"Enter"});
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    std::vector<std::string> expectedScreen(25);
    expectedScreen[4] = "ann";
    EXPECT_EQ(screen(session), expectedScreen) << formatScreen(screen(session));
    const CursorInfo at = cursor(session);
    EXPECT_EQ(at.row, 6);
    EXPECT_EQ(at.column, 1);
    const std::string expected =
        banner() + promptLine("ann") + searchLine("ann") + result(people[0]) + result(people[2]);
    const std::string out = readFile(pathIn(dir, "out.bin"));
    EXPECT_EQ(out, expected) << "actual:\n" << visible(out) << "\nexpected:\n" << visible(expected);
}

TEST_F(KeyboardWithFileOutputTest, PageStopTakesKeyFromTerminal) {
    const Directory dir = makeTempDir();
    writeRecords(dir, seventeen);
    Session session = startTool(dir, "\"$TOLVAR\" > out.bin");
    // The shell's cursor is visible too, at row 1: wait for the editor's.
    ASSERT_TRUE(waitForPane(
        session, [](const PaneInfo& pane) { return pane.cursor.visible && pane.cursor.row == 5 && pane.cursor.column == 1; },
        defaultTimeout, "the editor's cursor at row 5 column 1"));
    sendKeys(session, {"Enter"});
    const std::string page = banner() + promptLine("") + searchLine("") + results(seventeen, 0, 16) + pagePrompt;
    // The page reaches the file before the tool waits for the key.
    ASSERT_TRUE(waitForCondition(
        session, [&] { return readFile(pathIn(dir, "out.bin")) == page; }, defaultTimeout, "the first page in out.bin"));
    EXPECT_FALSE(hasExited(session));
    sendKeys(session, {"Escape"});
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const std::string out = readFile(pathIn(dir, "out.bin"));
    EXPECT_EQ(out, page) << "actual:\n" << visible(out);
}

// Standard input from a pipe, output on the terminal: the line is read from
// the pipe and shown as if typed; a report has no pause.
struct PipedInputCase {
    std::string name;
    std::vector<Record> records;
    std::string input;
    std::map<int, std::string> rows;  // the final screen; every row not named is blank
};

void PrintTo(const PipedInputCase& c, std::ostream* out) { *out << c.name; }

std::string rowOf(const Record& record) {
    std::string row = result(record);
    row.resize(row.size() - 2);
    while (!row.empty() && row.back() == ' ') row.pop_back();
    return row;
}

std::map<int, std::string> bannerRows(std::map<int, std::string> rows) {
    rows[1] = fixed::title;
    rows[2] = fixed::noticeLine1;
    rows[3] = fixed::noticeLine2;
    rows[4] = fixed::noticeLine3;
    return rows;
}

std::map<int, std::string> firstPage(const std::vector<Record>& records) {
    std::map<int, std::string> rows{{5, "Search String:"}, {23, fixed::pagePrompt}};
    for (int i = 0; i < 16; ++i) rows[7 + i] = rowOf(records[static_cast<std::size_t>(i)]);
    return bannerRows(rows);
}

const std::vector<PipedInputCase> pipedInputCases = {
    {"LineFromPipe", people, "ann\r", bannerRows({{5, "Search String: ann"}, {7, rowOf(people[0])}, {8, rowOf(people[2])}})},
    {"EndOfInputAtPageStop", seventeen, "\r", firstPage(seventeen)},
    {"KeyFromPipeAtPageStop", seventeen, "\rx", bannerRows({{5, "Search String:"}, {7, rowOf(seventeen[16])}})},
    {"EndOfInputInEditorReportsWithoutPause", people, "ann",
     bannerRows({{5, "Search for - ann"},
                 {6, fixed::inputPastEndOfFile + std::string(fixed::reportLocation) + "0003:0002"}})},
};

struct PipedInputTest : ScreenTest, ::testing::WithParamInterface<PipedInputCase> {};

// printf's octal escapes for any bytes.
std::string printfCommand(const std::string& bytes) {
    std::string format;
    for (const char c : bytes) {
        char escape[8];
        std::snprintf(escape, sizeof escape, "\\%03o", static_cast<unsigned char>(c));
        format += escape;
    }
    return "printf '" + format + "'";
}

TEST_P(PipedInputTest, FinalScreen) {
    const PipedInputCase& c = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, c.records);
    Session session = startTool(dir, printfCommand(c.input) + " | \"$TOLVAR\"");
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    std::vector<std::string> expected(25);
    for (const auto& [r, text] : c.rows) expected[static_cast<std::size_t>(r - 1)] = text;
    const std::string differences = screenDifferences(screen(session), expected);
    EXPECT_TRUE(differences.empty()) << differences;
}

INSTANTIATE_TEST_SUITE_P(Cases, PipedInputTest, ::testing::ValuesIn(pipedInputCases),
                         [](const ::testing::TestParamInfo<PipedInputCase>& paramInfo) { return paramInfo.param.name; });

}  // namespace
}  // namespace e2e
