// SPDX-License-Identifier: GPL-2.0-or-later
// What import refuses, and that a refused or failed import leaves the old
// directory file byte for byte.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// An old directory holding every kind of byte, so any rewrite would show.
std::string oldDirectory() {
    std::string bytes = "Old entry, kept                old number     ";
    // The values step down by 3 from 255 to 0 at i = 85, then run on to -12 at i = 89, which as
    // bytes are 253, 250, 247 and 244. A zero byte and many bytes above 127 are thus among them,
    // so code that stops at a zero or converts text would change the file.
    for (int i = 0; i < 90; ++i) bytes.push_back(static_cast<char>(255 - i * 3));
    return bytes;
}

// Both members point at string literals. A message may run over more than one line: the
// WINDOWS-1252 case holds a second line with its own "tolvar-dir: bad.csv: " prefix.
struct Refusal {
    const char* csv;
    const char* message;  // after "bad.csv: "
};

const Refusal refusals[] = {
    {"name,number\nAnn,1\nabcdefghijklmnopqrstuvwxyz01234,2\n",
     "line 3, name: 31 characters, but 30 fit (--truncate cuts it)"},
    {"Ann,0123456789012345\n", "line 1, number: \"0123456789012345\" needs 16 characters, but 15 fit; a number is never cut"},
    {"name,number\n\"Euro \u20ac, Ltd\",1\n",
     "line 2, name: \"\u20ac\" (U+20AC) is not in code page 437 (--transliterate stores \"EUR\", "
     "--replace-with C stores C in its place)"},
    {"Ann,1\nBo,\u2116 2\n", "line 2, number: \"\u2116\" (U+2116) is not in code page 437 (--transliterate stores \"No\", "
     "--replace-with C stores C in its place)"},
    {"Ann,1\nTab\there,2\n", "line 2, name: U+0009 is not in code page 437 (--replace-with C stores C in its place)"},
    {"Ann,1\n\"Two\nlines\",2\nCid,3\n", "line 2, name: U+000A is not in code page 437 (--replace-with C stores C in its place)"},
    {"Ann,1\nBo,2\nCid,3\nDag,caf\xe9\n",
     "line 4, number: not UTF-8 text (byte 0xE9)\ntolvar-dir: bad.csv: the list is not UTF-8 text; it looks like "
     "WINDOWS-1252, which this converts: iconv -f WINDOWS-1252 -t UTF-8 bad.csv > list-utf8.csv"},
    {"Ann,1\nBo\n", "line 2: 1 field, but a line holds 2 (name,number)"},
    {"Ann,1\nBo,2\nLee, Ann,3\n", "line 3: 3 fields, but a line holds 2 (name,number)"},
    {"Ann,1\n\"Bo,2\nCid,3\n", "line 2: the quoted field that starts here has no closing quote"},
    {"Ann,1\nBo \"B\",2\n", "line 2: a quote inside a field that does not start with one (quote the field and double the quote)"},
    {"Ann,1\n\"Bo\" B,2\n", "line 2: text follows the closing quote of a field"},
};

class RefusalTest : public testsupport::FolderTest {};

// The old file is written anew for each list, so damage done in one round cannot spoil the next.
TEST_F(RefusalTest, EachRefusalNamesTheLineAndLeavesTheOldFile) {
    const std::string old = oldDirectory();
    for (const Refusal& refusal : refusals) {
        writeFile(folder / "veskaro.dat", old);
        writeFile(folder / "bad.csv", refusal.csv);
        // Without --force the import would be refused because veskaro.dat exists, and the message
        // about the list would not be the one tested.
        const testsupport::RunResult run = runDirTool({"import", "bad.csv", "--force"});
        EXPECT_EQ(run.status, 1) << refusal.csv;
        // One problem closes as several do.
        EXPECT_EQ(run.err, std::string("tolvar-dir: bad.csv: ") + refusal.message +
                               "\ntolvar-dir: bad.csv: 1 problem, nothing was written\n")
            << refusal.csv;
        EXPECT_EQ(run.out, "") << refusal.csv;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), old) << refusal.csv;
        // The exact listing also catches a temporary file left behind, which would show as a third
        // entry.
        EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"bad.csv", "veskaro.dat"})) << refusal.csv;
    }
}

// No --force is needed, as new.dat does not exist. The wording is left to the test above; here a
// new.dat left by one round would fail that round's listing.
TEST_F(RefusalTest, ARefusedImportCreatesNoFile) {
    for (const Refusal& refusal : refusals) {
        writeFile(folder / "bad.csv", refusal.csv);
        const testsupport::RunResult run = runDirTool({"import", "bad.csv", "-o", "new.dat"});
        EXPECT_EQ(run.status, 1) << refusal.csv;
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"bad.csv"}) << refusal.csv;
    }
}

TEST_F(RefusalTest, AnExistingDirectoryIsReplacedOnlyWithForce) {
    const std::string old = oldDirectory();
    writeFile(folder / "veskaro.dat", old);
    writeFile(folder / "good.csv", "Ann,1\n");
    testsupport::RunResult run = runDirTool({"import", "good.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: veskaro.dat: it exists already (--force replaces it, --append adds to it)\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), old);

    run = runDirTool({"import", "good.csv", "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The name is padded with spaces to 30 bytes and the number to 15, which makes one record of
    // 45 bytes. Nothing of the old content is left in front of it, so --force replaces and does
    // not append.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), "Ann                           1              ");
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"good.csv", "veskaro.dat"}));
}

TEST_F(RefusalTest, AWriteThatFailsHalfWayLeavesTheOldFile) {
    const std::string old = oldDirectory();
    writeFile(folder / "veskaro.dat", old);
    std::string csv;
    for (int i = 0; i < 400; ++i) csv += "Entry " + std::to_string(i) + "," + std::to_string(i) + "\n";
    writeFile(folder / "big.csv", csv);
    // 18,000 bytes to write, but no file may grow past 4,096.
    const testsupport::RunResult run = runDirTool({"import", "big.csv", "--force"}, {}, 4096);
    // Linux answers a write past the file size limit with SIGXFSZ, whose default action ends the
    // process. Status 1 with a message shows that the program saw the failed write as an error and
    // ended by itself.
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("veskaro.dat: File too large"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder / "veskaro.dat"), old);
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"big.csv", "veskaro.dat"}));

    // The same import without the limit goes through: the limit was the only obstacle.
    EXPECT_EQ(runDirTool({"import", "big.csv", "--force"}).status, 0);
    // Each of the 400 lines becomes one 45-byte record; the list has no header line to take off.
    EXPECT_EQ(readFile(folder / "veskaro.dat").size(), 400u * 45);
}

TEST_F(RefusalTest, AMissingListIsReported) {
    const testsupport::RunResult run = runDirTool({"import", "missing.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: missing.csv: No such file or directory\n");
    // The import would have written veskaro.dat by default, so an empty folder shows that no
    // output was left for a list that could not be opened.
    EXPECT_TRUE(folderEntries(folder).empty());
}

}  // namespace
}  // namespace dirtool
