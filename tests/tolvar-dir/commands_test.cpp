// SPDX-License-Identifier: GPL-2.0-or-later
// add, remove, sort and import's list options through the built tool: the
// records before, the command, the records after, what it says, its status.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The order of the entries gives the record numbers that the messages quote, counted from 1. Each
// record takes 45 bytes, 30 for the name and 15 for the number, and the tests cut at multiples of
// that: substr(45) drops the first record.
std::string records(const Entries& entries) {
    std::string bytes;
    for (const auto& [name, number] : entries) bytes += record(name, number);
    return bytes;
}

// Stands for a file that does not exist, as opposed to an empty string, which is a file of 0
// bytes. It is compared by its text, since the other side is a std::string.
constexpr const char* absent = "<absent>";

// One run of the tool with everything it may leave behind. The members are filled by position in
// the tables, so their order matters; the last two have defaults so that most rows can stop at the
// status.
struct Scenario {
    std::string before;  // veskaro.dat's bytes, or absent
    std::vector<std::string> arguments;
    std::string after;  // veskaro.dat's bytes afterwards, or absent
    std::string out;
    std::string err;
    // 0 when the command did its work, even with warnings; 1 when it refused or found nothing to
    // do it on. Usage errors end with 2 and are tested apart, in NewUsageErrors.
    int status;
    // Left empty, a question meets the end of the input at once, which counts as a no.
    std::string input = {};  // standard input
    std::vector<std::pair<std::string, std::string>> files = {};  // more files in the folder
};

// Runs tables of scenarios through the built tool, each in a folder of its own making, and
// compares output, messages, status and the directory's bytes exactly. Tests that need more than
// one command on the same files, or a look at something other than veskaro.dat, use the folder
// directly.
class CommandsTest : public testsupport::FolderTest {
protected:
    void runScenarios(const std::vector<Scenario>& scenarios) {
        for (const Scenario& s : scenarios) {
            // Emptying the folder before a scenario, not after it, keeps the scenarios independent
            // and leaves the last one's files in place. Add and ImportListOptions rely on this:
            // they look at VESKARO.DAT afterwards, so the scenario that makes it must stay the
            // last in its table.
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            if (s.before != absent) writeFile(folder / "veskaro.dat", s.before);
            for (const auto& [name, bytes] : s.files) writeFile(folder / name, bytes);
            // The command line, shown with a failure, as the rows have no names of their own.
            std::string shown;
            for (const std::string& a : s.arguments) shown += a + " ";
            const testsupport::RunResult run = runDirTool(s.arguments, s.input);
            // EXPECT and not ASSERT, so that one wrong row does not hide the rows after it.
            EXPECT_EQ(run.status, s.status) << shown << run.err;
            EXPECT_EQ(run.out, s.out) << shown;
            EXPECT_EQ(run.err, s.err) << shown;
            if (s.after == absent) {
                // Where a scenario starts with VESKARO.DAT, this also shows that no second
                // directory was made under the lower-case name. It needs a file system that tells
                // the two names apart.
                EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat")) << shown;
            } else {
                EXPECT_EQ(readFile(folder / "veskaro.dat"), s.after) << shown;
            }
            // No temporary file is left beside the directory.
            for (const std::string& entry : folderEntries(folder)) EXPECT_NE(entry[0], '.') << shown << entry;
        }
    }
};

// 26 letters and 5 digits: one character more than a name holds. Its first 30 characters end in
// 0123.
const std::string name31 = "abcdefghijklmnopqrstuvwxyz01234";

TEST_F(CommandsTest, Add) {
    // With two records in place, the next one added is record 3.
    const std::string two = records({{"Ann", "1"}, {"Bo", "2"}});
    // Faults in both fields are reported in one run, and the file stays as it was. With --truncate
    // and --replace-with the same two texts are stored, each change with its own warning. A name
    // that holds a comma is quoted in the message, as in a list. Adding to other.dat makes that
    // file with its record 1 and leaves veskaro.dat alone.
    runScenarios({
        {absent, {"add", "Ann", "555-0100"}, record("Ann", "555-0100"), "veskaro.dat: record 1 added: Ann,555-0100\n",
         "", 0},
        {two, {"add", "M\u00fcller, J", "+49 30"}, two + record("M\x81ller, J", "+49 30"),
         "veskaro.dat: record 3 added: \"M\u00fcller, J\",+49 30\n", "", 0},
        // The same name in other letter case is added with a warning.
        {two, {"add", "ANN", "3"}, two + record("ANN", "3"), "veskaro.dat: record 3 added: ANN,3\n",
         "tolvar-dir: veskaro.dat: warning: record 1 has this name already (\"ANN\"); added all the same\n", 0},
        {two, {"add", name31, "\u20ac 5"}, two, "",
         "tolvar-dir: name: 31 characters, but 30 fit (--truncate cuts it)\n"
         "tolvar-dir: number: \"\u20ac\" (U+20AC) is not in code page 437 (--transliterate stores \"EUR\", "
         "--replace-with C stores C in its place)\n",
         1},
        {two, {"add", name31, "\u20ac 5", "--truncate", "--replace-with", "?"},
         two + record(name31.substr(0, 30), "? 5"), "veskaro.dat: record 3 added: " + name31.substr(0, 30) + ",? 5\n",
         "tolvar-dir: name: warning: cut to 30 characters (--truncate), stored as \"" + name31.substr(0, 30) + "\"\n"
         "tolvar-dir: number: warning: \"\u20ac\" (U+20AC), which code page 437 lacks, stored as \"?\" (--replace-with)\n",
         0},
        // A partial record is refused with its byte count, or dropped with --force.
        {two + "partial", {"add", "Cid", "3"}, two + "partial", "",
         "tolvar-dir: veskaro.dat: it ends in a partial record of 7 bytes after record 2 (--force drops it)\n", 1},
        {two + "partial", {"add", "Cid", "3", "--force"}, two + record("Cid", "3"),
         "veskaro.dat: record 3 added: Cid,3\n", "", 0},
        // The file named, and the one tolvar finds in other letter case.
        {two, {"add", "Cid", "3", "other.dat"}, two, "other.dat: record 1 added: Cid,3\n", "", 0},
        {absent, {"add", "Cid", "3"}, absent, "VESKARO.DAT: record 2 added: Cid,3\n", "", 0, {}, {{"VESKARO.DAT", two.substr(0, 45)}}},
    });
    // The last scenario began with the first 45 bytes of two, which is Ann's record, so Cid became
    // record 2.
    EXPECT_EQ(readFile(folder / "VESKARO.DAT"), record("Ann", "1") + record("Cid", "3"));
}

TEST_F(CommandsTest, RemoveByName) {
    // Ann and ann are one name to the search by name, as letter case does not count; their numbers
    // tell them apart.
    const std::string three = records({{"Ann", "1"}, {"Bo", "2"}, {"ann", "3"}});
    // The blanks after "ANN  " do not count either. The list of matches goes to standard output
    // and the question to standard error. At the end of the input the tool ends the question's
    // line itself, hence the line break before its message; after a typed answer there is none.
    // With --yes neither list nor question appears. In three + three, records 1 and 4 are the same
    // in both fields and only record 1 goes, which leaves 5.
    runScenarios({
        // More than one record goes only with --yes or a "y", as with --matching.
        {three, {"remove", "ANN  "}, three, "2 records match:\nrecord 1: Ann,1\nrecord 3: ann,3\n",
         "Remove these 2 records? (y/n) \ntolvar-dir: veskaro.dat: nothing removed (--yes removes them without "
         "asking)\n",
         1},
        {three, {"remove", "ANN  "}, record("Bo", "2"),
         "2 records match:\nrecord 1: Ann,1\nrecord 3: ann,3\n"
         "removed record 1: Ann,1\nremoved record 3: ann,3\nveskaro.dat: 2 records removed, 1 left\n",
         "Remove these 2 records? (y/n) ", 0, "y\n"},
        {three, {"remove", "ANN  ", "--yes"}, record("Bo", "2"),
         "removed record 1: Ann,1\nremoved record 3: ann,3\nveskaro.dat: 2 records removed, 1 left\n", "", 0},
        // NAME NUMBER removes that one record; of records the same in both, the first.
        {three, {"remove", "ann", "3"}, records({{"Ann", "1"}, {"Bo", "2"}}),
         "removed record 3: ann,3\nveskaro.dat: 1 record removed, 2 left\n", "", 0},
        {three + three, {"remove", "Ann", "1"}, three.substr(45) + three,
         "removed record 1: Ann,1\nveskaro.dat: 1 record removed, 5 left\n", "", 0},
        {three, {"remove", "Ann", "2"}, three, "",
         "tolvar-dir: veskaro.dat: no record named \"Ann\" with the number \"2\"\n", 1},
        // A second operand is the file when one of that name exists; with three, the file is the third.
        {three, {"remove", "Bo", "other.dat"}, three, "removed record 1: Bo,9\nother.dat: 1 record removed, 0 left\n",
         "", 0, {}, {{"other.dat", record("Bo", "9")}}},
        {three, {"remove", "Bo", "9", "other.dat"}, three,
         "removed record 2: Bo,9\nother.dat: 1 record removed, 1 left\n", "", 0, {},
         {{"other.dat", record("Bo", "1") + record("Bo", "9")}}},
        // The name must be the whole name, not a part of it.
        {three, {"remove", "An"}, three, "", "tolvar-dir: veskaro.dat: no record named \"An\"\n", 1},
        {three, {"remove", "Bo", "--yes"}, records({{"Ann", "1"}, {"ann", "3"}}),
         "removed record 2: Bo,2\nveskaro.dat: 1 record removed, 2 left\n", "", 0},
        {three, {"remove", "\u20ac"}, three, "", "tolvar-dir: veskaro.dat: no record named \"\u20ac\"\n", 1},
        {absent, {"remove", "Ann"}, absent, "", "tolvar-dir: veskaro.dat: No such file or directory\n", 1},
        {three + "x", {"remove", "Bo"}, three + "x", "",
         "tolvar-dir: veskaro.dat: it ends in a partial record of 1 byte after record 3 (--force drops it)\n", 1},
    });
}

TEST_F(CommandsTest, RemoveMatching) {
    // Four records are 180 bytes, so four.substr(0, 135) below is the file without Cid.
    const std::string four = records({{"Anna Berg", "1"}, {"Bo Ek", "2"}, {"Lars Bergman", "3"}, {"Cid", "4"}});
    // Shared by the rows that ask first, whatever the answer is; the row with --yes prints only
    // the removals.
    const std::string listing = "2 records match:\nrecord 1: Anna Berg,1\nrecord 3: Lars Bergman,3\n";
    const std::string question = "Remove these 2 records? (y/n) ";
    // The text may stand anywhere in the name and in either letter case: BERG finds both Berg and
    // Bergman. Unlike the search by the whole name, a blank at the end of the text counts: "cid "
    // matches because the 30-byte field holds Cid followed by 27 blanks.
    runScenarios({
        // One match goes without asking.
        {four, {"remove", "--matching", "ek"}, records({{"Anna Berg", "1"}, {"Lars Bergman", "3"}, {"Cid", "4"}}),
         "removed record 2: Bo Ek,2\nveskaro.dat: 1 record removed, 3 left\n", "", 0},
        // More than one needs --yes or a "y".
        {four, {"remove", "--matching", "BERG"}, four, listing,
         question + "\ntolvar-dir: veskaro.dat: nothing removed (--yes removes them without asking)\n", 1},
        {four, {"remove", "--matching", "BERG"}, four, listing,
         question + "tolvar-dir: veskaro.dat: nothing removed (--yes removes them without asking)\n", 1, "n\n"},
        {four, {"remove", "--matching", "BERG"}, records({{"Bo Ek", "2"}, {"Cid", "4"}}),
         listing + "removed record 1: Anna Berg,1\nremoved record 3: Lars Bergman,3\n"
                   "veskaro.dat: 2 records removed, 2 left\n",
         question, 0, "y\n"},
        {four, {"remove", "--matching=berg", "--yes"}, records({{"Bo Ek", "2"}, {"Cid", "4"}}),
         "removed record 1: Anna Berg,1\nremoved record 3: Lars Bergman,3\nveskaro.dat: 2 records removed, 2 left\n",
         "", 0},
        // The search's rule: the trailing blanks of the field take part.
        {four, {"remove", "--matching", "cid ", "--yes"}, four.substr(0, 135),
         "removed record 4: Cid,4\nveskaro.dat: 1 record removed, 3 left\n", "", 0},
        {four, {"remove", "--matching", "zz"}, four, "", "tolvar-dir: veskaro.dat: no name holds \"zz\"\n", 1},
    });
}

TEST_F(CommandsTest, Sort) {
    // ANN,4 comes before Ann,2 because the two are equal once folded and the byte of N is lower
    // than that of n; Ann,2 and Ann,6 are equal in every byte and stay as they were. In the row
    // with the tail, the one record is in order already, but dropping the 4 partial bytes changes
    // the file, so the tool reports it as sorted.
    runScenarios({
        // Letters a to z fold, then bytes decide; equal names keep their order. \x8F is \u00c5, beside A.
        {records({{"bo", "1"}, {"Ann", "2"}, {"\x8F" "sa", "3"}, {"ANN", "4"}, {"able", "5"}, {"Ann", "6"}}),
         {"sort"},
         records({{"able", "5"}, {"ANN", "4"}, {"Ann", "2"}, {"Ann", "6"}, {"\x8F" "sa", "3"}, {"bo", "1"}}),
         "veskaro.dat: 6 records sorted\n", "", 0},
        {records({{"Ann", "1"}, {"bo", "2"}}), {"sort"}, records({{"Ann", "1"}, {"bo", "2"}}),
         "veskaro.dat: 2 records, already in order\n", "", 0},
        {"", {"sort"}, "", "veskaro.dat: 0 records, already in order\n", "", 0},
        {records({{"bo", "1"}}) + "tail", {"sort", "--force"}, records({{"bo", "1"}}),
         "veskaro.dat: 1 record sorted\n", "", 0},
        {absent, {"sort"}, absent, "", "tolvar-dir: veskaro.dat: No such file or directory\n", 1},
    });
}

TEST_F(CommandsTest, SortPutsALetterWithMarksBesideItsBaseLetter) {
    // In code page 437: \x8E \u00c4, \x8F \u00c5, \x94 \u00f6, \x82 \u00e9, \xE1 \u00df, \x9C the pound
    // sign, \x84 \u00e4. The base forms decide first (\u00c5kesson is AKESSON, \u00df is SS), then the bytes
    // with a to z folded (plain letters before marked ones, \x8E before \x8F), then the bytes; a sign is
    // no letter and keeps its own byte, after every letter.
    const Entries shuffled = {
        {"Zed", "1"},         {"\x9C club", "2"},        {"Strau\xE1", "3"}, {"\x8Engstr\x94m", "4"},
        {"Bo", "5"},          {"\x8Fkesson", "6"},       {"Strauss", "7"},    {"Angstrom", "8"},
        {"\x82va", "9"},      {"Eva", "10"},             {"Ewa", "11"},       {"\x8Fngstr\x94m", "12"},
        {"Straus", "13"},     {"Adams", "14"},           {"b\x84r", "15"},    {"BAR", "16"},
    };
    // AKESSON falls between ADAMS and ANGSTROM. The three spellings of ANGSTROM tie on the base
    // form, and their second comparison puts the plain A first, then \x8E, then \x8F. Straus is
    // shorter than STRAUSS and comes before both names with that base form; of those, Strauss wins
    // because the byte of s, folded to S, is lower than \xE1.
    const Entries ordered = {
        {"Adams", "14"},      {"\x8Fkesson", "6"},       {"Angstrom", "8"},   {"\x8Engstr\x94m", "4"},
        {"\x8Fngstr\x94m", "12"}, {"BAR", "16"},        {"b\x84r", "15"},    {"Bo", "5"},
        {"Eva", "10"},        {"\x82va", "9"},           {"Ewa", "11"},       {"Straus", "13"},
        {"Strauss", "7"},     {"Strau\xE1", "3"},        {"Zed", "1"},        {"\x9C club", "2"},
    };
    runScenarios({{records(shuffled), {"sort"}, records(ordered), "veskaro.dat: 16 records sorted\n", "", 0}});
}

TEST_F(CommandsTest, TheBundledSampleIsInTheOrderSortGives) {
    // The sample lists \u00c5berg and \u00c5kesson among the A names, as a directory is read.
    const std::string sample = readFile(TOLVAR_SAMPLE_CSV);
    // Without a marked letter in the sample, finding it in order would say nothing about the rule
    // for such letters.
    ASSERT_NE(sample.find("\u00c5berg"), std::string::npos);
    writeFile(folder / "sample.csv", sample);
    // Import keeps the order of the list, so the sort below judges the sample's own order.
    ASSERT_EQ(runDirTool({"import", "sample.csv"}).status, 0);
    const std::string before = readFile(folder / "veskaro.dat");
    // One line for each record, less the header. This holds as long as the sample ends with a line
    // break and no quoted field contains one.
    const std::size_t records = static_cast<std::size_t>(std::count(sample.begin(), sample.end(), '\n')) - 1;
    const testsupport::RunResult run = runDirTool({"sort"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "veskaro.dat: " + std::to_string(records) + " records, already in order\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), before);
}

TEST_F(CommandsTest, SortingAnOrderedFileLeavesItUntouched) {
    writeFile(folder / "veskaro.dat", records({{"Ann", "1"}, {"Bo", "2"}}));
    // The word struct is needed: the function stat hides the type of the same name.
    struct stat before {};
    ASSERT_EQ(::stat((folder / "veskaro.dat").c_str(), &before), 0);
    ASSERT_EQ(runDirTool({"sort"}).status, 0);
    struct stat after {};
    ASSERT_EQ(::stat((folder / "veskaro.dat").c_str(), &after), 0);
    // Equal bytes would not show a rewrite. A new file renamed over the old one would have another
    // inode, while writing in place would keep the inode and show in the modification time below.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
}

TEST_F(CommandsTest, ImportListOptions) {
    // The Email column is not asked for and is ignored, and the blank before 555-1234 is not
    // stored. The options below spell the column names in other letter case than this header does.
    const std::string semicolons = "Name;Phone;Email\nAnna Svensson; 555-1234;anna@example.org\nBo Ek;12;bo@x\n";
    // The name stands after the number here, so the columns must be taken by their position,
    // counted from 1, and not in the order they are met.
    const std::string contacts = "First,Phone,Last name\nAnna,555,Svensson\nBo,12,Ek\n";
    runScenarios({
        {absent, {"import", "l.csv", "--delimiter", ";", "--name-column", "name", "--number-column", "PHONE"},
         records({{"Anna Svensson", "555-1234"}, {"Bo Ek", "12"}}), "veskaro.dat: 2 records written\n", "", 0, {},
         {{"l.csv", semicolons}}},
        {absent, {"import", "l.csv", "--name-column", "3", "--number-column", "2", "--header"},
         records({{"Svensson", "555"}, {"Ek", "12"}}), "veskaro.dat: 2 records written\n", "", 0, {},
         {{"l.csv", contacts}}},
        // Read as an entry, the first line's number holds no digit: with column options it is skipped.
        {absent, {"import", "l.csv", "--name-column", "3", "--number-column", "2", "--no-header"},
         records({{"Svensson", "555"}, {"Ek", "12"}}), "veskaro.dat: 2 records written\n",
         "tolvar-dir: l.csv: line 1: warning: number \"Phone\" holds no digit; skipped\n", 0, {}, {{"l.csv", contacts}}},
        // A header told, with the usual two columns.
        {absent, {"import", "l.csv", "--header"}, records({{"Anna", "1"}}), "veskaro.dat: 1 record written\n", "", 0,
         {}, {{"l.csv", "Name,Phone\nAnna,1\n"}}},
        // A first line whose number holds no digit, before one whose number does, is a header, and said so.
        {absent, {"import", "l.csv"}, records({{"Anna", "1"}}), "veskaro.dat: 1 record written\n",
         "tolvar-dir: l.csv: line 1 read as a header; --no-header imports it\n", 0, {},
         {{"l.csv", "Name,Phone\nAnna,1\n"}}},
        {absent, {"import", "l.csv", "--no-header"}, records({{"Name", "Phone"}, {"Anna", "1"}}),
         "veskaro.dat: 2 records written\n", "", 0, {}, {{"l.csv", "Name,Phone\nAnna,1\n"}}},
        {absent, {"import", "l.csv", "--name-column", "Name", "--number-column", "Mobile"}, absent, "",
         "tolvar-dir: l.csv: line 1: the header has no column named 'Mobile'; its columns are 'Name', 'Phone'\n"
         "tolvar-dir: l.csv: 1 problem, nothing was written\n", 1,
         {}, {{"l.csv", "Name,Phone\nAnna,1\n"}}},
        {absent, {"import", "l.csv", "--name-column", "1", "--number-column", "4"}, absent, "",
         "tolvar-dir: l.csv: line 1: warning: number \"d\" holds no digit; skipped\n"
         "tolvar-dir: l.csv: line 2: 3 fields, but the number is in field 4\n"
         "tolvar-dir: l.csv: 1 problem, nothing was written\n", 1, {},
         {{"l.csv", "a,b,c,d\nAnna,1,x\n"}}},
        // An empty directory, as tolvar creates it, is replaced without --force.
        {"", {"import", "l.csv"}, records({{"Anna", "1"}}), "veskaro.dat: 1 record written\n", "", 0, {},
         {{"l.csv", "Anna,1\n"}}},
        {record("Old", "0"), {"import", "l.csv"}, record("Old", "0"), "",
         "tolvar-dir: veskaro.dat: it exists already (--force replaces it, --append adds to it)\n", 1, {}, {{"l.csv", "Anna,1\n"}}},
        // The directory tolvar uses, in other letter case, is the one import writes.
        {absent, {"import", "l.csv", "--force"}, absent, "VESKARO.DAT: 1 record written\n", "", 0, {},
         {{"l.csv", "Anna,1\n"}, {"VESKARO.DAT", record("Old", "0")}}},
    });
    // Left by the last scenario: --force replaced Old under the upper-case name the file already
    // had.
    EXPECT_EQ(readFile(folder / "VESKARO.DAT"), record("Anna", "1"));
}

TEST_F(CommandsTest, ImportNamesEveryChangeItMakes) {
    writeFile(folder / "l.csv",
              "abcdefghijklmnopqrstuvwxyz0123456,1\nZo\u00eb \u0141\u00f3d\u017a,+46 70 555 01 02 ext 1234\nok,2\n");
    const testsupport::RunResult run = runDirTool({"import", "l.csv", "--truncate", "--replace-with", "#"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "veskaro.dat: 3 records written\n");
    EXPECT_EQ(run.err,
              "tolvar-dir: l.csv: line 1, name: warning: cut to 30 characters (--truncate), stored as "
              "\"abcdefghijklmnopqrstuvwxyz0123\"\n"
              "tolvar-dir: l.csv: line 2, name: warning: 2 characters that code page 437 lacks stored as \"#\" "
              "(--replace-with), the first \"\u0141\" (U+0141)\n"
              // --truncate never cuts a number's digits: it leaves out the extension.
              "tolvar-dir: l.csv: line 2, number: warning: \"+46 70 555 01 02 ext 1234\" stored as "
              "\"+46705550102\", its extension \"ext 1234\" left out (--truncate)\n");
    // \xA2 and the d after it are separate literals, since d would be read as a further hex digit.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), records({{"abcdefghijklmnopqrstuvwxyz0123", "1"},
                                                         {"Zo\x89 #\xA2" "d#", "+46705550102"},
                                                         {"ok", "2"}}));
}

TEST_F(CommandsTest, ImportReportsEveryProblemInOneRun) {
    std::string csv = "name,number\n";
    std::string expected;
    for (int i = 1; i <= 25; ++i) {
        csv += "Good " + std::to_string(i) + ",1\n";
        // 16 digits, one more than fits.
        csv += "Bad " + std::to_string(i) + ",0123456789012345\n";
        // The first 20 problems are spelled out and the rest only counted.
        if (i <= 20) {
            expected += "tolvar-dir: l.csv: line " + std::to_string(2 * i + 1) +
                        ", number: \"0123456789012345\" needs 16 characters, but 15 fit; a number is never cut\n";
        }
    }
    // A quote still open at the end of the file is the last problem: 25 numbers and this make 26,
    // of which 20 are listed and 6 are not.
    csv += "\"unclosed,1\n";
    expected += "tolvar-dir: l.csv: and 6 more problems (26 in all)\ntolvar-dir: l.csv: 26 problems, nothing was written\n";
    writeFile(folder / "l.csv", csv);
    const testsupport::RunResult run = runDirTool({"import", "l.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, expected);
    // The 25 good lines are not written either, and no directory or temporary file is left.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"l.csv"});
}

TEST_F(CommandsTest, ImportGoesOnAfterAMalformedLine) {
    writeFile(folder / "l.csv", "Ann,1\n\"Bo\" x,2\nCid,3,4\nDag,caf\xe9\nEva,5\n");
    const testsupport::RunResult run = runDirTool({"import", "l.csv"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tolvar-dir: l.csv: line 2: text follows the closing quote of a field\n"
              "tolvar-dir: l.csv: line 3: 3 fields, but a line holds 2 (name,number)\n"
              "tolvar-dir: l.csv: line 4, number: not UTF-8 text (byte 0xE9)\n"
              "tolvar-dir: l.csv: the list is not UTF-8 text; it looks like WINDOWS-1252, which this converts: "
              "iconv -f WINDOWS-1252 -t UTF-8 l.csv > list-utf8.csv\n"
              "tolvar-dir: l.csv: 3 problems, nothing was written\n");
}

TEST_F(CommandsTest, EveryCommandFindsTheDirectoryInOtherLetterCase) {
    writeFile(folder / "VESKARO.DAT", records({{"bo", "2"}, {"Ann", "1"}}));
    // The cases run in this order on one file. Export must see the order as written, and the sort
    // moves bo from record 1 to record 2, which is the number that remove then reports.
    const struct {
        std::vector<std::string> arguments;
        std::string out;
    } cases[] = {
        {{"check"}, "VESKARO.DAT: 2 records\nno problems found\n"},
        {{"export"}, "name,number\nbo,2\nAnn,1\n"},
        {{"sort"}, "VESKARO.DAT: 2 records sorted\n"},
        {{"remove", "bo"}, "removed record 2: bo,2\nVESKARO.DAT: 1 record removed, 1 left\n"},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0] << run.err;
        EXPECT_EQ(run.out, c.out);
    }
    EXPECT_EQ(readFile(folder / "VESKARO.DAT"), record("Ann", "1"));
    // A command that went by the lower-case name would have left a second file here.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"VESKARO.DAT"});
}

TEST_F(CommandsTest, NewUsageErrors) {
    // The hint is the command whose help the last line of the message points to. None of the files
    // named in the cases exist, yet no message mentions that: the arguments are judged before a
    // file is opened. The number of operands depends on the form: remove takes a name, a number
    // and a file, but with --matching only a file, so there g is already one too many.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
        std::string hint;
    } cases[] = {
        {{"import", "a.csv", "--header", "--no-header"}, "--header and --no-header exclude each other", "import"},
        {{"import", "a.csv", "--no-header", "--name-column", "Name"},
         "--name-column 'Name' names a header column, but --no-header says there is none", "import"},
        {{"import", "a.csv", "--delimiter", "\""}, "--delimiter takes one ASCII character other than a quote, not '\"'",
         "import"},
        {{"import", "a.csv", "--delimiter", ";;"}, "--delimiter takes one ASCII character other than a quote, not ';;'",
         "import"},
        {{"import", "a.csv", "--number-column", "0"},
         "--number-column takes a header name or a column number from 1, not '0'", "import"},
        {{"import", "a.csv", "--name-column"}, "--name-column needs a column name or number", "import"},
        {{"add", "Ann"}, "add needs a NAME and a NUMBER", "add"},
        {{"add", "Ann", "1", "a.dat", "b"}, "too many arguments for add: 'b'", "add"},
        {{"add", "Ann", "1", "-o", "x"}, "unknown option '-o' for add", "add"},
        {{"remove"}, "remove needs a NAME (or --matching TEXT)", "remove"},
        {{"remove", "--matching"}, "--matching needs a text", "remove"},
        {{"remove", "--matching", "a", "f.dat", "g"}, "too many arguments for remove: 'g'", "remove"},
        {{"remove", "Ann", "1", "f.dat", "g"}, "too many arguments for remove: 'g'", "remove"},
        {{"remove", "Ann", "--truncate"}, "unknown option '--truncate' for remove", "remove"},
        {{"sort", "a", "b"}, "too many arguments for sort: 'b'", "sort"},
        {{"sort", "--yes"}, "unknown option '--yes' for sort", "sort"},
        {{"edit", "-o", "x"}, "unknown option '-o' for edit", "edit"},
        {{"check", "--force"}, "unknown option '--force' for check", "check"},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        // Status 2 tells a wrong command line from a command that was understood and failed, which
        // gives 1.
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, "tolvar-dir: " + c.message + "\nTry 'tolvar-dir " + c.hint + " --help'.\n");
        EXPECT_EQ(run.out, "");
        // The cases share one folder, so a file made by one of them would show in the later ones
        // too.
        EXPECT_TRUE(folderEntries(folder).empty()) << c.message;
    }
}

TEST_F(CommandsTest, VersionAndHelp) {
    const testsupport::RunResult version = runDirTool({"--version"});
    // The version and the help are results that were asked for, so they go to standard output with
    // status 0, unlike the usage errors above.
    EXPECT_EQ(version.status, 0);
    // The project's version, then the copyright and the licence as GNU programs give them.
    EXPECT_EQ(version.out, "tolvar-dir " TOLVAR_PROJECT_VERSION "\n"
                           "Copyright (C) 2026-2027 the tolvar developers\n"
                           "License GPL-2.0-or-later: GNU GPL version 2 or later\n"
                           "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
                           "This is free software: you are free to change and redistribute it.\n"
                           "There is NO WARRANTY, to the extent permitted by law.\n");
    EXPECT_EQ(version.err, "");
    // Both spellings, --help and -h, are tried after a command's name.
    const struct {
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"edit", "--help"}, "Usage: tolvar-dir edit [FILE] [--truncate] [--replace-with C] [--force]"},
        {{"add", "-h"}, "Usage: tolvar-dir add NAME NUMBER [FILE] [--truncate] [--replace-with C]"},
        {{"remove", "--help"}, "Usage: tolvar-dir remove NAME [FILE] [--yes] [--force]"},
        {{"sort", "--help"}, "Usage: tolvar-dir sort [FILE] [--force]"},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 0) << c.firstLine;
        // Only the usage line is compared, so the rest of a help text can be reworded without
        // touching this test.
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine);
    }
}

}  // namespace
}  // namespace dirtool
