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
        // Looked for as --transliterate stores it: Ø has the nearer form O.
        {{"find", "\u00d8rsted"}, 1, "", "\"\u00d8\" (U+00D8) is not in code page 437: looking for \"Orsted\""},
        // No nearer form at all: no name can hold it.
        {{"find", "\u4e2d"}, 2, "", "\"\u4e2d\" (U+4E2D) is not in code page 437, so no name can hold it"},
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

// The search forms as people search: names given in UTF-8 through import,
// so that the test's names are the letters a person reads.
class FindFormTest : public FindTest {
protected:
    void importNames(const std::vector<std::pair<std::string, std::string>>& entries) {
        std::string list = "name,number\n";
        for (const auto& [name, number] : entries) list += "\"" + name + "\"," + number + "\n";
        writeFile(folder / "list.csv", list);
        const testsupport::RunResult imported = runDirTool({"import", "list.csv", "-o", "forms.dat"});
        ASSERT_EQ(imported.status, 0) << imported.err;
    }
    testsupport::RunResult find(std::vector<std::string> arguments) {
        arguments.insert(arguments.begin(), "find");
        arguments.emplace_back("forms.dat");
        return runDirTool(arguments);
    }
};

TEST_F(FindFormTest, AnyCaseFoldsTheCodePageLetterPairsBeyondAToZ) {
    // Each pair the code page has, capital and small, in names that tell them apart.
    const std::vector<std::pair<std::string, std::string>> pairs = {
        {"\u00c4", "\u00e4"}, {"\u00c5", "\u00e5"}, {"\u00c6", "\u00e6"}, {"\u00c7", "\u00e7"},
        {"\u00c9", "\u00e9"}, {"\u00d1", "\u00f1"}, {"\u00d6", "\u00f6"}, {"\u00dc", "\u00fc"},
    };
    std::vector<std::pair<std::string, std::string>> entries;
    for (const auto& [capital, small] : pairs) {
        entries.emplace_back("Big " + capital + "x", "1");
        entries.emplace_back("small " + small + "x", "2");
    }
    entries.emplace_back("\u00e8 grave", "3");  // è has no capital in the code page
    importNames(entries);
    for (const auto& [capital, small] : pairs) {
        const std::string both = "Big " + capital + "x\t1\nsmall " + small + "x\t2\n";
        for (const std::string& text : {small + "X", capital + "x"}) {
            const testsupport::RunResult run = find({"--any-case", text});
            EXPECT_EQ(run.out, both) << text;
            EXPECT_EQ(run.status, 0) << text;
        }
        // Without the option only a to z fold, as before.
        EXPECT_EQ(find({small + "X"}).out, "small " + small + "x\t2\n") << small;
    }
    // A letter is not its base letter under --any-case, and è stays itself.
    EXPECT_EQ(find({"--any-case", "ax"}).status, 1);
    EXPECT_EQ(find({"--any-case", "\u00e8"}).out, "\u00e8 grave\t3\n");
    EXPECT_EQ(find({"--any-case", "e grave"}).status, 1);
}

TEST_F(FindFormTest, BaseLettersFindNamesAsSortOrdersThem) {
    importNames({{"\u00c5berg, Lena", "1"},
                 {"Aberg, Per", "2"},
                 {"\u00d6berg", "3"},
                 {"Stra\u00dfe 5", "4"},
                 {"\u00c6sop", "5"},
                 {"Mu\u00f1oz", "6"},
                 {"Berg", "7"}});
    const struct {
        std::string text;
        std::string out;
    } cases[] = {
        {"aberg", "\u00c5berg, Lena\t1\nAberg, Per\t2\n"},
        {"\u00e5BERG", "\u00c5berg, Lena\t1\nAberg, Per\t2\n"},  // the text's letters are made base letters too
        {"oberg", "\u00d6berg\t3\n"},
        {"strasse", "Stra\u00dfe 5\t4\n"},         // ß is SS
        {"aesop", "\u00c6sop\t5\n"},               // Æ is AE
        {"esop", "\u00c6sop\t5\n"},                // from inside a letter's base letters
        {"munoz", "Mu\u00f1oz\t6\n"},
        {"berg", "\u00c5berg, Lena\t1\nAberg, Per\t2\n\u00d6berg\t3\nBerg\t7\n"},
        {"g, p", "Aberg, Per\t2\n"},               // signs are themselves
        {"bergx", ""},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = find({"--base-letters", c.text});
        EXPECT_EQ(run.out, c.out) << c.text;
        EXPECT_EQ(run.status, c.out.empty() ? 1 : 0) << c.text;
        EXPECT_EQ(run.err, "") << c.text;
    }
}

TEST_F(FindFormTest, NumberLooksInTheNumbersWithoutTheirFormatting) {
    importNames({{"Ek", "555-01 99"},
                 {"Lind", "(08) 555.0199"},
                 {"Berg", "5550199"},
                 {"Holm", "555/0198"},
                 {"Named 5550199", "1"},
                 {"Ext", "555 ext 12"}});
    const struct {
        std::string text;
        std::string out;
    } cases[] = {
        {"5550199", "Ek\t555-01 99\nLind\t(08) 555.0199\nBerg\t5550199\n"},
        {"555-0199", "Ek\t555-01 99\nLind\t(08) 555.0199\nBerg\t5550199\n"},
        {"(0855) 50-199", "Lind\t(08) 555.0199\n"},
        {"5 5 5 / 0 1 9 8", "Holm\t555/0198\n"},
        {"EXT1", "Ext\t555 ext 12\n"},  // letters a to z fold in numbers too
        {"55501990", ""},
        {"Named", ""},                  // the names are not searched
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = find({"--number", c.text});
        EXPECT_EQ(run.out, c.out) << c.text;
        EXPECT_EQ(run.status, c.out.empty() ? 1 : 0) << c.text;
    }
    // Formatting alone is the empty text: every record.
    EXPECT_EQ(find({"--number", "-"}).out.size(), find({""}).out.size());
    EXPECT_EQ(find({"--number", "( )"}).status, 0);
}

TEST_F(FindFormTest, ATextWithLettersTheCodePageLacksIsLookedForAsTransliterateStoresIt) {
    importNames({{"Dvor\u00e1k, Anton", "1"}, {"Lukasz", "2"}});
    const testsupport::RunResult run = find({"Dvo\u0159\u00e1k"});
    EXPECT_EQ(run.out, "Dvor\u00e1k, Anton\t1\n");
    EXPECT_EQ(run.status, 0);
    EXPECT_NE(run.err.find("\"\u0159\" (U+0159) is not in code page 437: looking for \"Dvor\u00e1k\""),
              std::string::npos)
        << run.err;
    // The same in the other forms, where the nearest form is then compared.
    EXPECT_EQ(find({"--base-letters", "\u0141ukasz"}).out, "Lukasz\t2\n");
    EXPECT_EQ(find({"--any-case", "\u0141UKASZ"}).out, "Lukasz\t2\n");
}

TEST_F(FindFormTest, FormsThatDoNotGoTogetherAreBadUsage) {
    importNames({{"Ek", "1"}});
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"--number", "--any-case", "1"}, {"--base-letters", "--number", "1"},
          {"--bom", "ek"}, {"--number=1", "ek"}}) {
        const testsupport::RunResult run = find(arguments);
        EXPECT_EQ(run.status, 2) << arguments[0] << " " << arguments[1];
        EXPECT_EQ(run.out, "");
        EXPECT_NE(run.err.find("Try 'tolvar-dir find --help'"), std::string::npos) << run.err;
    }
    // --base-letters folds every case already: with --any-case it is the same search.
    EXPECT_EQ(find({"--any-case", "--base-letters", "EK"}).out, "Ek\t1\n");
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
    EXPECT_EQ(run.out.rfind("Usage: tolvar-dir find TEXT [FILE] [--any-case | --base-letters | --number]\n", 0), 0u)
        << run.out;
    EXPECT_NE(run.out.find("Exit status: 0 a record was listed, 1 no name holds TEXT, 2 trouble"), std::string::npos);
    // Each option, and the text looked for in place of one the code page cannot hold.
    for (const char* told : {"\n  --any-case ", "\n  --base-letters ", "\n  --number ", "--transliterate stores it"}) {
        EXPECT_NE(run.out.find(told), std::string::npos) << told;
    }
}

}  // namespace
}  // namespace dirtool
