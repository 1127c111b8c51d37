// SPDX-License-Identifier: GPL-2.0-or-later
// A directory made by tolvar-dir import, searched by tolvar with redirected
// standard handles.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// Runs the tolvar program on a directory that the import command made and checks that its search
// lists the right records. Keys are fed through standard input, and from the captured output only
// those lines are kept that equal a record of the directory, in the order they appeared. What
// should be found is either written out by hand or worked out from the directory's bytes, so
// tolvar's own search is never its own measure.
constexpr std::size_t recordBytes = 45;

// How tolvar lists a record: its 30 name bytes, two blanks, its 15 number bytes.
std::string resultLine(const std::string& directory, std::size_t n) {
    // The padding stays in, so a line is always 30 + 2 + 15 = 47 characters, and a match must
    // agree in its blanks too.
    return directory.substr(n * recordBytes, 30) + "  " + directory.substr(n * recordBytes + 30, 15);
}

// upperText must already be in capitals, as only the name is raised. Bytes above ASCII are
// compared unchanged.
bool nameHolds(const std::string& directory, std::size_t n, const std::string& upperText) {
    std::string name = directory.substr(n * recordBytes, 30);
    for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    return name.find(upperText) != std::string::npos;
}

// The output lines, each ended by CR LF, that list a record of the directory.
std::vector<std::string> listedRecords(const std::string& output, const std::string& directory) {
    // Identical records share one entry in the set, but a line printed twice is still listed twice
    // below, so repeats in the output are not hidden.
    std::set<std::string> recordLines;
    for (std::size_t n = 0; n < directory.size() / recordBytes; ++n) recordLines.insert(resultLine(directory, n));
    std::vector<std::string> listed;
    std::size_t start = 0;
    // Text after the last CR LF is left out, and so is a record that shares its line with a
    // prompt, since the whole line must be equal.
    for (std::size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
        const std::string line = output.substr(start, end - start);
        if (recordLines.count(line) != 0) listed.push_back(line);
    }
    return listed;
}

class LookupTest : public testsupport::FolderTest {};

TEST_F(LookupTest, TolvarFindsTheImportedEntries) {
    writeFile(folder / "list.csv",
              "name,number\n"
              "\"Smith, John\",555-0100\n"
              "\"Smyth, Ann\",555-0101\n"
              "\"Goldsmith, Ann\",555-0102\n"
              "\"Schmidt, J\u00fcrgen\",555-0103\n"
              "SMITHERS & Co,555-0104\n"
              "\"Smith-M\u00fcller, K\u00e4the\",+49 30 555 0105\n"
              "\"Smit, Pieter\",555-0106\n");
    const testsupport::RunResult imported = runDirTool({"import", "list.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;

    // The CR stands for the Enter key that ends the search text.
    const testsupport::RunResult run = testsupport::runProgram(TOLVAR_BINARY, {}, folder, "smith\r");
    ASSERT_EQ(run.status, 0) << run.err;
    // The match ignores case and may start anywhere in the name, as in Goldsmith; results come in
    // directory order. Smyth, Schmidt and Smit do not contain the text.
    const std::vector<std::string> expected = {
        "Smith, John                     555-0100       ",
        "Goldsmith, Ann                  555-0102       ",
        "SMITHERS & Co                   555-0104       ",
        "Smith-M\x81ller, K\x84the             +49 30 555 0105",
    };
    EXPECT_EQ(listedRecords(run.out, readFile(folder / "veskaro.dat")), expected);
    for (const std::string& line : expected) {
        EXPECT_NE(run.out.find(line + "\r\n"), std::string::npos) << line;
    }
}

TEST_F(LookupTest, TolvarPagesThroughTheSampleDirectory) {
    writeFile(folder / "sample.csv", readFile(TOLVAR_SAMPLE_CSV));
    ASSERT_EQ(runDirTool({"import", "sample.csv"}).status, 0);
    const std::string directory = readFile(folder / "veskaro.dat");
    std::vector<std::string> expected;
    for (std::size_t n = 0; n < directory.size() / recordBytes; ++n) {
        if (nameHolds(directory, n, "BERG")) expected.push_back(resultLine(directory, n));
    }
    // At least 33 matches fill two pages of 16 and start a third, so the listing has to stop and
    // go on more than once.
    ASSERT_GT(expected.size(), 16u * 2);

    // One key for each page stop, and some to spare.
    const std::string keys = "Berg\r" + std::string(expected.size() / 16 + 4, ' ');
    const testsupport::RunResult run = testsupport::runProgram(TOLVAR_BINARY, {}, folder, keys);
    ASSERT_EQ(run.status, 0) << run.err;
    // Equal lists mean that no match was lost, repeated or moved at a page break.
    EXPECT_EQ(listedRecords(run.out, directory), expected);
}

}  // namespace
}  // namespace dirtool
