// SPDX-License-Identifier: GPL-2.0-or-later
// Round trips through the built tool: CSV to directory file and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// Drives the built tool's import and export commands and compares whole files byte for byte, so a
// change in quoting, padding, character conversion or messages shows up here. A list goes in as
// CSV text, becomes a directory of 45-byte records (30 for the name, 15 for the number), and
// export turns the records back into CSV. Both the expected bytes and the expected text are built
// by hand or with record(), not taken from the tool. Each test works in its fixture's folder,
// where veskaro.dat is the directory used when a command names none.
struct RoundTripEntry {
    std::string csvLine;  // as export writes it
    std::string name;     // the stored bytes, before padding
    std::string number;
};

// Each csvLine must be in the exact form export writes, because the same text serves as input and
// as expected output. Quotes appear where a field holds a comma or a quote or starts with a blank,
// as " 42" does. Outside ASCII one character becomes one stored byte, so U+00FC is 0x81. The
// 30-letter name and 15-digit number fill their fields exactly. Literals such as "Pe\xA4" "a" are
// split because a hex escape runs on through every following hex digit, and the a would join it.
const std::vector<RoundTripEntry> roundTripEntries = {
    {"\"Smith, John\",555-0100", "Smith, John", "555-0100"},
    {"\"The \"\"Blue\"\" Inn\",01 234", "The \"Blue\" Inn", "01 234"},
    {"\"\"\"Quoted\"\", first\",\"1,5\"", "\"Quoted\", first", "1,5"},
    {"\"M\u00fcller, J\u00fcrgen\",+49 30 555 0000", "M\x81ller, J\x81rgen", "+49 30 555 0000"},
    {"Pe\u00f1a Ib\u00e1\u00f1ez,", "Pe\xA4" "a Ib\xA0\xA4" "ez", ""},
    {",555-0199", "", "555-0199"},
    {",", "", ""},
    {"abcdefghijklmnopqrstuvwxyz0123,123456789012345", "abcdefghijklmnopqrstuvwxyz0123", "123456789012345"},
    {"\u00c5\u00c4\u00d6\u00e5\u00e4\u00f6\u00fc\u00e9\u00f1\u00e7\u00c9\u00d1\u00dc\u00c7\u00e6\u00c6\u00df"
     "\u00e0\u00e8\u00ec\u00f2\u00f9\u00e2\u00ea\u00ee\u00f4\u00fb\u00eb\u00ef\u00ff,\u00bd\u00bc\u00a3\u00a5"
     "\u00b0\u00b1\u00b2\u00b5\u00f7\u00ac\u00ab\u00bb\u00a1\u00bf\u00aa",
     "\x8F\x8E\x99\x86\x84\x94\x81\x82\xA4\x87\x90\xA5\x9A\x80\x91\x92\xE1\x85\x8A\x8D\x95\x97\x83\x88\x8C\x93"
     "\x96\x89\x8B\x98",
     "\xAB\xAC\x9C\x9D\xF8\xF1\xFD\xE6\xF6\xAA\xAE\xAF\xAD\xA8\xA6"},
    {"\"  Indented, Ann, \u2554\u2550\u2557 \u2591\u2592\u2593 \u03b1\u03a3\",\" 42\"",
     "  Indented, Ann, \xC9\xCD\xBB \xB0\xB1\xB2 \xE0\xE4", " 42"},
    {"O'Brien,\u00a0", "O'Brien", "\xFF"},
};

// The header comes first and each row ends in a bare LF, as in export's output; a CR LF here would
// make the comparison with the export fail.
std::string roundTripCsv() {
    std::string csv = "name,number\n";
    for (const RoundTripEntry& entry : roundTripEntries) csv += entry.csvLine + "\n";
    return csv;
}

class ImportExportTest : public testsupport::FolderTest {};

TEST_F(ImportExportTest, TheTableGoesToRecordsAndBackUnchanged) {
    const std::string csv = roundTripCsv();
    writeFile(folder / "list.csv", csv);
    const testsupport::RunResult imported = runDirTool({"import", "list.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // No -o was given, so the records go to veskaro.dat. The count leaves out the header line.
    EXPECT_EQ(imported.out, "veskaro.dat: " + std::to_string(roundTripEntries.size()) + " records written\n");
    EXPECT_EQ(imported.err, "");

    const std::string directory = readFile(folder / "veskaro.dat");
    // The size is asserted before the loop because substr throws when its start lies past the end.
    // The 11 rows make 11 * 45 = 495 bytes.
    ASSERT_EQ(directory.size(), roundTripEntries.size() * 45);
    for (std::size_t i = 0; i < roundTripEntries.size(); ++i) {
        const RoundTripEntry& entry = roundTripEntries[i];
        EXPECT_EQ(directory.substr(i * 45, 45), record(entry.name, entry.number)) << entry.csvLine;
    }

    const testsupport::RunResult exported = runDirTool({"export"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, csv);
    // Just the input and the directory may remain, so a temporary file left behind by import fails
    // the test.
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"list.csv", "veskaro.dat"}));
}

TEST_F(ImportExportTest, EveryByteValueSurvivesExportAndImport) {
    std::string directory;
    // 7 and 256 share no factor, so 256 steps in a row visit each byte value once: 0, 7, 14 and so
    // on. Neighbouring bytes differ, which mixes control bytes, quotes, commas and high bytes
    // within the fields.
    for (int i = 0; i < 256 * 2; ++i) directory.push_back(static_cast<char>((i * 7) % 256));
    // Import writes whole records, so the data must be a multiple of 45 to come back equal: 512 /
    // 45 is 11, and 11 * 45 cuts the 512 bytes to 495. That is still more than 256, so no value is
    // lost.
    directory.resize(directory.size() / 45 * 45, '\xB3');
    writeFile(folder / "all.dat", directory);

    const testsupport::RunResult exported = runDirTool({"export", "all.dat", "-o", "all.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const testsupport::RunResult imported = runDirTool({"import", "all.csv", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Fields with control bytes are named, not refused.
    EXPECT_NE(imported.err.find("line 2, name: warning: holds a zero byte at column 1, which the search shows as a "
                                "blank; control byte 0x07 at column 2, which rings the bell when the search lists it"),
              std::string::npos)
        << imported.err;
    EXPECT_EQ(readFile(folder / "again.dat"), directory);
}

// The first line is no header, so it must become a record, while the empty lines must not. The
// mark must not end up in the first name either.
TEST_F(ImportExportTest, LooseInputComesOutInTheExportForm) {
    // A byte order mark, no header, CR LF ends, needless quotes, empty lines, no final line end.
    writeFile(folder / "loose.csv",
              "\xEF\xBB\xBF\"Lee, Ann\",\"0 12\"\r\n\r\n\"Plain\",\"\"\r\nx,\"line\"\r\n\r\nlast,9");
    const testsupport::RunResult imported = runDirTool({"import", "loose.csv", "-o", "d.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readFile(folder / "d.dat"),
              record("Lee, Ann", "0 12") + record("Plain", "") + record("x", "line") + record("last", "9"));
    const testsupport::RunResult exported = runDirTool({"export", "d.dat"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Export adds the header, ends every line with LF and keeps quotes just where they are needed:
    // "Lee, Ann" has a comma, while Plain and its empty number lose theirs.
    EXPECT_EQ(exported.out, "name,number\n\"Lee, Ann\",0 12\nPlain,\nx,line\nlast,9\n");
}

// The header is recognised whatever its case, but once: the second line has the same words and is
// stored as an entry, leaving a single record.
TEST_F(ImportExportTest, OnlyTheFirstLineCanBeTheHeader) {
    writeFile(folder / "h.csv", "Name,NUMBER\nname,number\n");
    const testsupport::RunResult imported = runDirTool({"import", "h.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("name", "number"));
}

// The name - stands for standard input, which the second argument of runDirTool fills. The text
// has no header, so Ann,1 is already the first record.
TEST_F(ImportExportTest, ImportReadsStandardInput) {
    const testsupport::RunResult imported = runDirTool({"import", "-", "-o", "in.dat"}, "Ann,1\nBo,2\n");
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readFile(folder / "in.dat"), record("Ann", "1") + record("Bo", "2"));
}

TEST_F(ImportExportTest, AnEmptyListMakesAnEmptyDirectory) {
    writeFile(folder / "empty.csv", "name,number\n");
    ASSERT_EQ(runDirTool({"import", "empty.csv"}).status, 0);
    // Checked apart from the contents, so that a directory that was never made is told from one
    // that holds no records.
    EXPECT_TRUE(std::filesystem::exists(folder / "veskaro.dat"));
    EXPECT_EQ(readFile(folder / "veskaro.dat"), "");
    const testsupport::RunResult exported = runDirTool({"export"});
    EXPECT_EQ(exported.status, 0);
    EXPECT_EQ(exported.out, "name,number\n");
}

// Each euro sign takes three bytes in UTF-8, so euros(31) is 93 bytes but 31 characters. That
// tells a limit on characters from a limit on input bytes.
std::string euros(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "\u20ac";
    return text;
}

TEST_F(ImportExportTest, TruncateAndReplaceMakeFieldsFit) {
    // The first name has 36 characters and keeps 30; its number drops "ext 98765" and then fills
    // its 15 bytes exactly. With --replace-with, a character that has no stored byte gives way to
    // the given one, which is itself converted: U+00E9 is stored as 0x82. In the last case both
    // options work together, 31 replaced signs being cut to 30.
    const struct {
        std::vector<std::string> options;
        std::string csv;
        std::string expected;
    } cases[] = {
        // A name is cut; a number only loses its extension.
        {{"--truncate"}, "abcdefghijklmnopqrstuvwxyz0123456789,+1 212 204 3445 ext 98765\n",
         record("abcdefghijklmnopqrstuvwxyz0123", "+1 212 204 3445")},
        {{"--replace-with", "?"}, "\u0141\u00f3d\u017a \u20ac,\u2116 5\n", record("?\xA2" "d? ?", "? 5")},
        {{"--replace-with=\u00e9"}, "Zo\u00eb \u0160,1\n", record("Zo\x89 \x82", "1")},
        {{"--truncate", "--replace-with", "#"}, euros(31) + ",1\n", record(std::string(30, '#'), "1")},
    };
    for (const auto& c : cases) {
        writeFile(folder / "fit.csv", c.csv);
        // The cases share one folder, so from the second on veskaro.dat already exists and import
        // needs --force to replace it.
        std::vector<std::string> arguments = {"import", "fit.csv", "--force"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testsupport::RunResult imported = runDirTool(arguments);
        EXPECT_EQ(imported.status, 0) << c.csv << imported.err;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), c.expected) << c.csv;
    }
}

TEST_F(ImportExportTest, ExportWritesAFileAndReplacesItOnlyWithForce) {
    writeFile(folder / "veskaro.dat", record("Ann", "1"));
    testsupport::RunResult exported = runDirTool({"export", "-o", "out.csv"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "");
    EXPECT_EQ(readFile(folder / "out.csv"), "name,number\nAnn,1\n");

    // The directory now differs from what out.csv holds, so the later checks can tell an untouched
    // file (Ann) from a replaced one (Bo).
    writeFile(folder / "veskaro.dat", record("Bo", "2"));
    exported = runDirTool({"export", "--output", "out.csv"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("out.csv: it exists already (--force replaces it)"), std::string::npos)
        << exported.err;
    EXPECT_EQ(readFile(folder / "out.csv"), "name,number\nAnn,1\n");

    exported = runDirTool({"export", "--output=out.csv", "--force"});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(readFile(folder / "out.csv"), "name,number\nBo,2\n");
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"out.csv", "veskaro.dat"}));
}

TEST_F(ImportExportTest, BomPutsAUtf8ByteOrderMarkFirstAndImportReadsItBack) {
    const std::string records = record("M\x81ller", "1") + record("\x90mile", "2");
    writeFile(folder / "phones.dat", records);
    // EF BB BF: U+FEFF in UTF-8, the mark spreadsheets look for.
    const std::string expected = "\xEF\xBB\xBFname,number\nM\u00fcller,1\n\u00c9mile,2\n";
    const testsupport::RunResult listed = runDirTool({"export", "phones.dat", "--bom"});
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(listed.out, expected);
    ASSERT_EQ(runDirTool({"export", "phones.dat", "--bom", "-o", "list.csv"}).status, 0);
    EXPECT_EQ(readFile(folder / "list.csv"), expected);
    const testsupport::RunResult imported = runDirTool({"import", "list.csv", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Equality with the two source records shows that neither the mark nor the header behind it
    // was taken for an entry.
    EXPECT_EQ(readFile(folder / "again.dat"), records);
}

TEST_F(ImportExportTest, ExportReportsAPartialRecordAndKeepsTheWholeOnes) {
    // Two records and 20 more bytes make 110, and 110 % 45 leaves the 20 that the message must
    // name.
    writeFile(folder / "veskaro.dat", record("Ann", "1") + record("Bo", "2") + std::string("Cid partial 20 bytes"));
    const testsupport::RunResult exported = runDirTool({"export"});
    // The run counts as failed although the whole records were written, so a caller must not take
    // status 1 to mean that there is no output.
    EXPECT_EQ(exported.status, 1);
    EXPECT_EQ(exported.out, "name,number\nAnn,1\nBo,2\n");
    EXPECT_NE(exported.err.find("the last 20 bytes, after record 2, form a partial record, which was not exported"),
              std::string::npos)
        << exported.err;
}

TEST_F(ImportExportTest, ExportOfAMissingFileFailsAndCreatesNothing) {
    const testsupport::RunResult exported = runDirTool({"export"});
    EXPECT_EQ(exported.status, 1);
    EXPECT_NE(exported.err.find("veskaro.dat: No such file or directory"), std::string::npos) << exported.err;
    // Not even the header may appear, or a missing directory would look like an empty one.
    EXPECT_EQ(exported.out, "");
    EXPECT_TRUE(folderEntries(folder).empty());
}

TEST_F(ImportExportTest, TheSampleListImportsCleanlyAndExportsAsWritten) {
    const std::string source = readFile(TOLVAR_SAMPLE_CSV);
    // Stops here when the sample reads as empty, since the comparisons below would then say
    // nothing about it.
    ASSERT_FALSE(source.empty());
    writeFile(folder / "sample.csv", source);
    const testsupport::RunResult imported = runDirTool({"import", "sample.csv"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.err, "");
    const testsupport::RunResult checked = runDirTool({"check"});
    EXPECT_EQ(checked.status, 0) << checked.out;
    // This holds only while the sample is kept in export's own form, so an edit to it must follow
    // the same quoting, header and line ends.
    EXPECT_EQ(runDirTool({"export"}).out, source);

    // Enough matches for several pages of sixteen.
    const std::string directory = readFile(folder / "veskaro.dat");
    const std::size_t count = directory.size() / 45;
    EXPECT_GE(count, 300u);
    EXPECT_LE(count, 400u);
    // A page holds 16 matches, so 40 reach a third page and 17 just reach a second. Other tests
    // search this sample too, so entries taken out of it can break them.
    const struct {
        std::string text;
        std::size_t least;
    } searches[] = {{"SON", 40}, {"BERG", 17}, {"ANN", 5}};
    for (const auto& search : searches) {
        std::size_t matches = 0;
        for (std::size_t n = 0; n < count; ++n) {
            // Only the 30 name bytes are looked at, so letters in a number never count as a match.
            std::string name = directory.substr(n * 45, 30);
            // Only a to z are raised, 'a' (97) becoming 'A' (65). The search texts must therefore
            // be given in capitals, and bytes above ASCII stay as they are.
            for (char& c : name) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
            if (name.find(search.text) != std::string::npos) ++matches;
        }
        EXPECT_GE(matches, search.least) << search.text;
    }
}

}  // namespace
}  // namespace dirtool
