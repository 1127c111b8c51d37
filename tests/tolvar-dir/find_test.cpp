// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir find: which names hold a text, the lines it writes, its exit
// statuses and where it looks for the directory file.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "test_support.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/commands.h"

namespace dirtool {
namespace {

using testsupport::folderEntries;
using testsupport::record;
using testsupport::writeFile;

class FindTest : public testsupport::FolderTest {};

// The directory of the match table: names as code page 437 bytes, each
// with the number that tells it in the output.
struct Entry {
    std::string name;  // bytes
    std::string shown;  // the name as find writes it
};

const std::vector<Entry> matchEntries = {
    {"Svensson, Anna", "Svensson, Anna"},
    {"SVENSSON, ANNA-LENA", "SVENSSON, ANNA-LENA"},
    {"Andersson, Ann", "Andersson, Ann"},
    {"Ek, Anna", "Ek, Anna"},
    {"\x82mile Zola", "\u00e9mile Zola"},        // 0x82: é
    {"\x90MILE", "\u00c9MILE"},                  // 0x90: É
    {"M\x81ller, J\x94rgen", "M\u00fcller, J\u00f6rgen"},  // ü, ö
    {"M\x9Aller", "M\u00dcller"},                // 0x9A: Ü
    {"Abcdefghijklmnopqrstuvwxyz Ann", "Abcdefghijklmnopqrstuvwxyz Ann"},  // all 30 bytes
    {"", ""},                                    // all blanks
    {std::string("Nul\0Byte", 8), "Nul\u2400Byte"},
    {"Smiley \x01", "Smiley \u263a"},
};

std::string matchDirectory() {
    std::string bytes;
    for (std::size_t i = 0; i < matchEntries.size(); ++i) {
        bytes += record(matchEntries[i].name, "555-01" + std::to_string(10 + i));
    }
    return bytes;
}

std::string matchLines(const std::vector<std::size_t>& indexes) {
    std::string lines;
    for (const std::size_t i : indexes) lines += matchEntries[i].shown + "\t555-01" + std::to_string(10 + i) + "\n";
    return lines;
}

TEST_F(FindTest, NamesHoldTheTextWithOnlyAToZFolded) {
    writeFile(folder / "phones.dat", matchDirectory());
    const std::string path = (folder / "phones.dat").string();
    const struct {
        std::string text;  // UTF-8, as given on the command line
        std::vector<std::size_t> found;
    } cases[] = {
        {"anna", {0, 1, 3}},
        {"ANN", {0, 1, 2, 3, 8}},
        {"sSoN, aNn", {0, 1, 2}},           // the comma and blank are part of the text
        {"ann ", {2}},                      // a blank after it: only a name padded after "Ann"
        {" ann", {0, 1, 2, 3, 8}},          // a leading blank is kept too
        {"\u00e9", {4}},                    // é finds é, not É
        {"\u00c9", {5}},
        {"mile", {4, 5, 11}},               // the letters around them still fold
        {"\u00fc", {6}},                    // ü does not find Ü
        {"\u00dc", {7}},
        {"m\u00fcLLER, j\u00f6", {6}},
        {"", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},  // the empty text: every name, the blank one too
        {"   ", {0, 1, 2, 3, 4, 5, 6, 7, 9, 10, 11}},  // three blanks: all but the full name
        {"abcdefghijklmnopqrstuvwxyz ann", {8}},        // 30 bytes: the whole name
        {"abcdefghijklmnopqrstuvwxyz ann ", {}},        // 31: longer than any name
        {"ann555", {}},                     // a name does not run on into its number
        {"555", {}},                        // numbers are not searched
        {"\u2400", {10}},                   // SYMBOL FOR NULL is byte 0
        {"l\u2400b", {10}},
        {"\u263a", {11}},                   // the glyph of byte 1
        {"zz", {}},
    };
    for (const auto& c : cases) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = dirtool::runDirTool({"find", c.text, path}, out, err);
        EXPECT_EQ(out.str(), matchLines(c.found)) << "text '" << c.text << "'";
        EXPECT_EQ(status, c.found.empty() ? 1 : 0) << "text '" << c.text << "'";
        EXPECT_EQ(err.str(), "") << "text '" << c.text << "'";
    }
}

TEST_F(FindTest, WritesNameTabNumberInUtf8WithoutTrailingBlanks) {
    writeFile(folder / "veskaro.dat",
              record("J\x94rgen \x8F" "berg", "+46 8 555 01") +      // ö, Å
              record("  Lee  Two", " 1 2") +                          // inner and leading blanks stay
              record("Bell\x07Tab\x09" "End\x7F", "\x01\x02") +       // control bytes as their glyphs
              record(std::string("Zero\0", 5) + "\xFF", std::string("7\0", 2)) +  // byte 0, byte 255
              record("Quote \"and\", comma", "555"));
    const testsupport::RunResult run = runDirTool({"find", ""});
    EXPECT_EQ(run.out,
              "J\u00f6rgen \u00c5berg\t+46 8 555 01\n"
              "  Lee  Two\t 1 2\n"
              "Bell\u2022Tab\u25cbEnd\u2302\t\u263a\u263b\n"
              "Zero\u2400\u00a0\t7\u2400\n"
              "Quote \"and\", comma\t555\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.status, 0);
}

TEST_F(FindTest, ExitStatusesAreGreps) {
    writeFile(folder / "veskaro.dat", record("Svensson, Anna", "555-0101") + record("Lindberg, Per", "555-0102"));
    std::filesystem::create_directory(folder / "sub");
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string out;
        std::string err;  // what the message holds
    } cases[] = {
        {{"find", "berg"}, 0, "Lindberg, Per\t555-0102\n", ""},
        {{"find", "Svensson, Anna", "veskaro.dat"}, 0, "Svensson, Anna\t555-0101\n", ""},
        {{"find", "--", "-01"}, 1, "", ""},
        {{"find", "nobody"}, 1, "", ""},
        {{"find", "\u00d8rsted"}, 2, "", "\"\u00d8\" (U+00D8) is not in code page 437"},
        {{"find", "\x80" "bc"}, 2, "", "not UTF-8 (byte 0x80)"},
        {{"find", "tab\there"}, 2, "", "U+0009 is not in code page 437"},
        {{"find", "berg", "missing.dat"}, 2, "", "missing.dat: No such file or directory"},
        {{"find", "berg", "sub"}, 2, "", "sub: Is a directory"},
        {{"find"}, 2, "", "find needs a TEXT"},
        {{"find", "a", "b", "c"}, 2, "", "too many arguments for find: 'c'"},
        {{"find", "-x"}, 2, "", "unknown option '-x' for find"},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        const std::string what = c.arguments.size() > 1 ? c.arguments[1] : "(no text)";
        EXPECT_EQ(run.status, c.status) << what;
        EXPECT_EQ(run.out, c.out) << what;
        if (c.err.empty()) {
            EXPECT_EQ(run.err, "") << what;
        } else {
            EXPECT_NE(run.err.find(c.err), std::string::npos) << what << ": " << run.err;
        }
    }
}

TEST_F(FindTest, WithoutADirectoryFileItSaysSoAndMakesNone) {
    writeFile(folder / "other.dat", record("Ann", "1"));
    const testsupport::RunResult run = runDirTool({"find", "ann"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_NE(run.err.find("no directory file in this folder"), std::string::npos) << run.err;
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"other.dat"});
}

TEST_F(FindTest, FindsTheDirectoryInCapitals) {
    writeFile(folder / "VESKARO.DAT", record("Ann Ek", "1") + record("Bo", "2"));
    const testsupport::RunResult run = runDirTool({"find", "ANN"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Ann Ek\t1\n");
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"VESKARO.DAT"});
}

TEST_F(FindTest, APartialRecordIsWarnedOfAndTheWholeOnesSearched) {
    // The 20 bytes at the end would hold "Zed" if they were a record.
    writeFile(folder / "veskaro.dat", record("Ann", "1") + record("Bo Ann", "2") + std::string("Zed Zed Zed Zed Zed "));
    const struct {
        std::string text;
        int status;
        std::string out;
    } cases[] = {
        {"ann", 0, "Ann\t1\nBo Ann\t2\n"},
        {"zed", 1, ""},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool({"find", c.text});
        EXPECT_EQ(run.status, c.status) << c.text;
        EXPECT_EQ(run.out, c.out) << c.text;
        EXPECT_EQ(run.err,
                  "tolvar-dir: veskaro.dat: warning: the last 20 bytes, after record 2, form a partial record, "
                  "which was not searched\n")
            << c.text;
    }
}

// Record i of a long directory: every seventh name holds "xq", once in
// capitals, and so do the records on either side of a block's edge, so that
// the result tells a scan that loses or repeats records there.
std::string longName(std::size_t i) {
    const bool marked = i % 7 == 0 || (i >= 8190 && i <= 8194) || (i >= 16382 && i <= 16386);
    const std::string number = std::to_string(i);
    if (!marked) return "Name " + number;
    return i % 2 == 0 ? "XQ " + number : "Name xq" + number;
}

TEST_F(FindTest, ListsEveryMatchOfALongFileInOrderFromAFileOrStandardInput) {
    constexpr std::size_t records = 3 * 8192 + 11;
    std::string bytes;
    std::string expected;
    for (std::size_t i = 0; i < records; ++i) {
        bytes += record(longName(i), std::to_string(i));
        if (longName(i).find("Q") != std::string::npos || longName(i).find("q") != std::string::npos) {
            expected += longName(i) + "\t" + std::to_string(i) + "\n";
        }
    }
    writeFile(folder / "veskaro.dat", bytes);
    const testsupport::RunResult fromFile = runDirTool({"find", "xQ"});
    EXPECT_EQ(fromFile.status, 0) << fromFile.err;
    EXPECT_EQ(fromFile.out, expected);
    const testsupport::RunResult fromInput = runDirTool({"find", "xq", "-"}, bytes);
    EXPECT_EQ(fromInput.status, 0) << fromInput.err;
    EXPECT_EQ(fromInput.out, expected);
}

TEST_F(FindTest, AFullOutputIsStatusTwoWithAMessage) {
    // One listed record, and a listing larger than any one write.
    std::string many;
    for (int i = 0; i < 60000; ++i) many += record("Ann " + std::to_string(i), "555");
    const struct {
        std::string directory;
    } cases[] = {{record("Ann", "1")}, {many}};
    for (const auto& c : cases) {
        writeFile(folder / "veskaro.dat", c.directory);
        const std::string command = std::string("exec '") + TOLVAR_DIR_BINARY + "' find ann > /dev/full";
        const testsupport::RunResult run = testsupport::runProgram("/bin/sh", {"-c", command}, folder);
        EXPECT_EQ(run.status, 2) << c.directory.size();
        EXPECT_EQ(run.err, "tolvar-dir: write error: No space left on device\n");
    }
}

TEST_F(FindTest, HelpTellsTheExitStatuses) {
    const testsupport::RunResult run = runDirTool({"find", "--help"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.rfind("Usage: tolvar-dir find TEXT [FILE]\n", 0), 0u) << run.out;
    EXPECT_NE(run.out.find("Exit status: 0 a record was listed, 1 no name holds TEXT, 2 trouble"), std::string::npos);
}

}  // namespace
}  // namespace dirtool
