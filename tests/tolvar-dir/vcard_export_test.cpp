// SPDX-License-Identifier: GPL-2.0-or-later
// export --format vcard: cards that import reads back as the same records,
// and that a vCard reader of another make reads as the same names and numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

// An independent reader of cards that the test command installs: missing
// there it fails the test, elsewhere the test says it was skipped.
#if defined(TOLVAR_REQUIRE_TESTS)
#define NEED_READER(found, what, package)                                                        \
    do {                                                                                         \
        if (!(found)) GTEST_FAIL() << (what) << " is missing, which the test command installs"; \
    } while (false)
#else
// This branch serves a build without TOLVAR_REQUIRE_TESTS, and only here is the package argument
// used. Both GTEST_FAIL and GTEST_SKIP return from the function the macro stands in, so it belongs
// directly in a test body that returns void, before the first use of the reader. The do-while
// makes it one statement that takes a semicolon.
#define NEED_READER(found, what, package)                                                            \
    do {                                                                                             \
        if (!(found)) GTEST_SKIP() << (what) << " is missing (apt-get install " << (package) << ")"; \
    } while (false)
#endif

namespace dirtool {
namespace {

using testsupport::record;
using testsupport::readFile;
using testsupport::writeFile;

// A record in two forms. The first pair goes into the directory file and must come back from
// import byte for byte. The second pair is what a reader that knows nothing of code page 437 must
// get from the same card.
struct TrickyRecord {
    std::string name;    // code page 437 bytes
    std::string number;
    std::string shownName;    // as UTF-8, by the code page's glyphs, trailing blanks left out
    std::string shownNumber;
};

// Each row strains another part of the writer: separators and backslashes that vCard escapes,
// control bytes that would break lines if written raw, names too long for one line, leading
// blanks, and an empty number. The number with a NUL in it is built with its length, 3, because a
// plain literal would end at the NUL. All names differ, which the tests below need, since export
// gathers the records of one name in one card.
const std::vector<TrickyRecord> trickyRecords = {
    {"Svensson, Anna", "555-1234", "Svensson, Anna", "555-1234"},
    {"A;B\\C,D;", "1;2,3\\", "A;B\\C,D;", "1;2,3\\"},
    {"Bell\x07 Tab\x09 LF\x0A CR\x0D", std::string("\x01\x00x", 3), "Bell\u2022 Tab\u25cb LF\u25d9 CR\u266a",
     "\u263a\u2400x"},
    {std::string(30, '\xCD'), std::string(15, '\xB3'),
     [] {
         std::string s;
         // Each of the 30 glyphs takes three octets in UTF-8, so the name alone is 90 octets long
         // and its FN line has to fold.
         for (int i = 0; i < 30; ++i) s += "\u2550";
         return s;
     }(),
     [] {
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\u2502";
         return s;
     }()},
    {"  Indented", " 42", "  Indented", " 42"},
    {"M\x81ller, J\x81rgen\xFF", "+49 30 555 0000", "M\u00fcller, J\u00fcrgen\u00a0", "+49 30 555 0000"},
    {"abcdefghijklmnopqrstuvwxyz:;,.", "", "abcdefghijklmnopqrstuvwxyz:;,.", ""},
};

// Exports the tricky records once per test, so that each test starts from a finished out.vcf in
// its folder and from the same text in cards.
class VcardExportTest : public testsupport::FolderTest {
protected:
    void SetUp() override {
        // This override takes the place of the base class's SetUp, so it has to call that itself,
        // before anything is written to the folder.
        FolderTest::SetUp();
        std::string directory;
        for (const TrickyRecord& r : trickyRecords) directory += record(r.name, r.number);
        writeFile(folder / "tricky.dat", directory);
        const testsupport::RunResult exported = runDirTool({"export", "tricky.dat", "--format", "vcard", "-o", "out.vcf"});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on to judge
        // cards that were not written.
        ASSERT_EQ(exported.status, 0) << exported.err;
        cards = readFile(folder / "out.vcf");
    }
    // The text of out.vcf with its CR LFs and folds still in it, which the test of line ends
    // depends on.
    std::string cards;
};

TEST_F(VcardExportTest, ImportOfTheExportGivesTheSameRecords) {
    const testsupport::RunResult imported = runDirTool({"import", "out.vcf", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // The names differ: every record comes back in its place, the one without a number too.
    std::string expected;
    // Built just as SetUp built tricky.dat, so the comparison below is between whole files and
    // covers padding and order as well as the text.
    for (const TrickyRecord& r : trickyRecords) expected += record(r.name, r.number);
    EXPECT_EQ(imported.out, "again.dat: " + std::to_string(trickyRecords.size()) + " records written\n");
    EXPECT_EQ(readFile(folder / "again.dat"), expected);
}

// Walks the export line by line as it stands, folds included. A continuation line counts as a line
// of its own, with its leading blank among the 75 octets.
TEST_F(VcardExportTest, LinesEndInCrLfAndFoldAt75Octets) {
    std::size_t start = 0;
    std::size_t cardsSeen = 0;
    while (start < cards.size()) {
        const std::size_t end = cards.find("\r\n", start);
        // Without this stop, npos would be taken for a line end and the sums below would go wrong.
        ASSERT_NE(end, std::string::npos) << "the last line has no CR LF";
        const std::string line = cards.substr(start, end - start);
        // The search above stops at a CR LF pair, so a CR or LF that stands alone would remain
        // inside the line. The record with the bytes 0A and 0D in its name would leave such a
        // trace if they were written raw.
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        // The size of a std::string counts bytes, which is what the limit is in; a glyph such as
        // U+2550 counts as three.
        EXPECT_LE(line.size(), 75u) << line;
        if (line == "VERSION:3.0") ++cardsSeen;
        // Steps over the CR and the LF. After the last line start equals the size of the text and
        // the loop ends.
        start = end + 2;
    }
    // Also keeps an empty export from passing, as the loop would then not run at all.
    EXPECT_EQ(cardsSeen, trickyRecords.size());
    // The first 72 characters are the three opening lines of 13, 13 and 42 characters with their
    // CR LFs, and the 4 of "UID:". The value after them differs from card to card and is left out.
    EXPECT_EQ(cards.substr(0, 72), "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//tolvar//NONSGML tolvar-dir//EN\r\nUID:");
}

// The Debian python3 comes with the packaged vobject; another python on the PATH may not.
std::string pythonWithVobject(const std::filesystem::path& folder) {
    // Tries the two fixed paths in turn and returns the first interpreter that can import vobject.
    // If neither can, the result is empty, and the callers hand that to NEED_READER before they
    // run anything.
    for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        if (!std::filesystem::exists(python)) continue;
        // Python ends with a status other than 0 when the import fails, so the status alone
        // answers the question.
        const testsupport::RunResult probe =
            testsupport::runProgram(python, {"-c", "import vobject"}, folder);
        if (probe.status == 0) return python;
    }
    return {};
}

// Checks the cards against an outside parser, since export and import could share a mistake and
// still agree with each other.
TEST_F(VcardExportTest, AnotherVcardReaderReadsEveryNameAndNumber) {
    const std::string python = pythonWithVobject(folder);
    NEED_READER(!python.empty(), "python3 with vobject", "python3-vobject");
    // newline="" keeps Python from turning CR LF into LF, so vobject sees the line ends as
    // written. The output goes out as UTF-8 bytes, whatever the locale. Name and numbers are
    // parted by the control characters 1F and 1E, which no expected text contains, as the glyphs
    // stand in for control bytes. A card without TEL and one with an empty TEL print alike here.
    const std::string script = R"(import sys, vobject
text = open(sys.argv[1], encoding="utf-8", newline="").read()
for card in vobject.readComponents(text):
    tels = [t.value for t in card.contents.get("tel", [])]
    sys.stdout.buffer.write((card.fn.value + "\x1f" + "\x1e".join(tels) + "\n").encode("utf-8"))
)";
    writeFile(folder / "read.py", script);
    const testsupport::RunResult read = testsupport::runProgram(python, {"read.py", "out.vcf"}, folder);
    ASSERT_EQ(read.status, 0) << read.err;
    std::string expected;
    // One number is expected per card, so a 1E in the output, which would mean a second TEL, fails
    // the comparison.
    for (const TrickyRecord& r : trickyRecords) expected += r.shownName + "\x1f" + r.shownNumber + "\n";
    EXPECT_EQ(read.out, expected);
}

// The UIDs as Python's uuid.uuid5 gives them for tolvar-dir's namespace
// 70f28034-6d41-4959-9064-a83180f489e2 and each name in UTF-8.
const std::string ekUid = "2c8052e8-88d3-59be-b090-d6d4be4cdd71";
const std::string lindUid = "e282af46-d62f-527d-978e-c268c888a6e4";
// Differs from the UID of "Ek", since the UID is made from the name with its letter case.
const std::string smallEkUid = "d5d8e47d-4289-5b47-830d-501d1948448b";
const std::string abergUid = "f203573a-96b6-590f-b0f9-9708dde08bc1";

// What each card starts with: tolvar-dir's PRODID tells its empty TEL apart.
const std::string cardHead = "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//tolvar//NONSGML tolvar-dir//EN\r\nUID:";

// Builds the card expected for a simple name: the whole name stands as the family name in N, and
// the other four parts are empty. It neither escapes nor folds, so it suits only short names
// without commas, semicolons or backslashes. The numbers become TEL lines in the order given.
std::string cardText(const std::string& uid, const std::string& name, const std::vector<std::string>& numbers) {
    std::string card = cardHead + uid + "\r\nFN:" + name + "\r\nN:" + name + ";;;;\r\n";
    for (const std::string& number : numbers) card += "TEL:" + number + "\r\n";
    return card + "END:VCARD\r\n";
}

// Names that come back, interleaved, and one that differs from another only in letter case.
class CardPerNameTest : public testsupport::FolderTest {
protected:
    // Each number is the record's position in the file, so a result shows at once where its
    // records came from. The literal for the last name is split after \x8F because the b and e
    // that follow are hexadecimal digits and would be read as part of the escape.
    void SetUp() override {
        FolderTest::SetUp();
        writeFile(folder / "phones.dat", record("Ek", "1") + record("Lind", "2") + record("Ek", "3") +
                                             record("ek", "4") + record("Lind", "5") + record("Ek", "6") +
                                             record("\x8F" "berg, Lena", "7"));
    }
    // Cards stand in the order in which their names first appear, here Ek, Lind, ek and then the
    // last name. That one is written out by hand because of its comma: FN keeps the comma,
    // escaped, while N is split there into family and given name.
    const std::string expectedCards = cardText(ekUid, "Ek", {"1", "3", "6"}) + cardText(lindUid, "Lind", {"2", "5"}) +
                                      cardText(smallEkUid, "ek", {"4"}) +
                                      cardHead + abergUid +
                                      "\r\nFN:\u00c5berg\\, Lena\r\nN:\u00c5berg;Lena;;;\r\nTEL:7\r\nEND:VCARD\r\n";
};

TEST_F(CardPerNameTest, EachNameIsOneCardWithItsNumbersInFileOrder) {
    const testsupport::RunResult exported = runDirTool({"export", "phones.dat", "--format", "vcard"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Without -o the cards go to standard output, and the whole text is compared, so nothing else
    // may be printed there.
    EXPECT_EQ(exported.out, expectedCards);
    // The same from a pipe, which cannot be read twice.
    const testsupport::RunResult piped =
        runDirTool({"export", "-", "--format", "vcard"}, readFile(folder / "phones.dat"));
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(piped.out, expectedCards);
}

// A damaged end must cost only the incomplete record: the whole ones are exported, and the exit
// status still tells that something was left out.
TEST_F(CardPerNameTest, APartialRecordAtTheEndIsReportedAfterTheCardsOfTheWholeOnes) {
    // Three bytes are far too few for a record, so they are the "last 3 bytes" of the message, and
    // the seven records of SetUp are the whole ones before them.
    writeFile(folder / "phones.dat", readFile(folder / "phones.dat") + "Ek ");
    // Runs once to standard output and once into a new folder, as both ways of writing must
    // deliver the cards before the error ends the run.
    for (const char* output : {"-", "cards/"}) {
        const testsupport::RunResult exported = runDirTool({"export", "phones.dat", "--format", "vcard", "-o", output});
        EXPECT_EQ(exported.status, 1) << output;
        EXPECT_NE(exported.err.find("the last 3 bytes, after record 7, form a partial record, which was not exported"),
                  std::string::npos)
            << exported.err;
        // Only the first run prints cards. The folder's result is checked after the loop, by Ek's
        // file.
        if (std::string(output) == "-") {
            EXPECT_EQ(exported.out, expectedCards);
        }
    }
    EXPECT_EQ(readFile(folder / "cards" / (ekUid + ".vcf")), cardText(ekUid, "Ek", {"1", "3", "6"}));
}

TEST_F(CardPerNameTest, ImportOfTheExportGivesEveryRecordGroupedByName) {
    ASSERT_EQ(runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "cards.vcf"}).status, 0);
    const testsupport::RunResult imported = runDirTool({"import", "cards.vcf", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Nothing is lost, but the order changes: the numbers 1 to 7 come back as 1, 3, 6, 2, 5, 4, 7,
    // because each card holds all the numbers of its name.
    EXPECT_EQ(readFile(folder / "again.dat"), record("Ek", "1") + record("Ek", "3") + record("Ek", "6") +
                                                  record("Lind", "2") + record("Lind", "5") + record("ek", "4") +
                                                  record("\x8F" "berg, Lena", "7"));
}

// A folder lists its entries in no fixed order, so they are sorted before they are compared with a
// written list.
std::vector<std::string> sortedEntries(const std::filesystem::path& folder) {
    std::vector<std::string> names = testsupport::folderEntries(folder);
    std::sort(names.begin(), names.end());
    return names;
}

// Records without a number, as people keep headings, among a name's numbers and as names of their own.
TEST_F(CardPerNameTest, RecordsWithoutANumberComeBackFromTheirOwnCards) {
    // Five records under three names. Ek has an empty number between two real ones, which checks
    // that the empty one keeps its place within a card.
    writeFile(folder / "headings.dat", record("--- Doctors ---", "") + record("Ek", "1") + record("Ek", "") +
                                           record("Pharmacy", "") + record("Ek", "2"));
    ASSERT_EQ(runDirTool({"export", "headings.dat", "--format", "vcard", "-o", "cards.vcf"}).status, 0);
    const testsupport::RunResult imported = runDirTool({"import", "cards.vcf", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "again.dat: 5 records written\n");
    EXPECT_EQ(imported.err, "");
    // Pharmacy moves behind Ek's last record, because Ek's card stands where Ek first appeared and
    // takes in the later "2".
    EXPECT_EQ(readFile(folder / "again.dat"), record("--- Doctors ---", "") + record("Ek", "1") + record("Ek", "") +
                                                  record("Ek", "2") + record("Pharmacy", ""));

    // The folder form, read in the order of the files' names: Python's uuid5
    // of "--- Doctors ---" and "Pharmacy" come before Ek's.
    ASSERT_EQ(runDirTool({"export", "headings.dat", "--format", "vcard", "-o", "cards/"}).status, 0);
    EXPECT_EQ(sortedEntries(folder / "cards"),
              (std::vector<std::string>{"09eb27ad-d3e0-51eb-8f68-d9dd50f2c0fb.vcf",
                                        "103e5ec0-d207-5b2b-8f57-1a274844bdcf.vcf", ekUid + ".vcf"}));
    const testsupport::RunResult fromFolder = runDirTool({"import", "cards/", "-o", "folder.dat"});
    ASSERT_EQ(fromFolder.status, 0) << fromFolder.err;
    EXPECT_EQ(fromFolder.out, "folder.dat: 5 records written\n");
    // Here Pharmacy comes before Ek, unlike in the single file, since the order now follows the
    // UIDs and no longer the directory file.
    EXPECT_EQ(readFile(folder / "folder.dat"), record("--- Doctors ---", "") + record("Pharmacy", "") +
                                                   record("Ek", "1") + record("Ek", "") + record("Ek", "2"));

    // Without the PRODID that says they are tolvar-dir's they are another
    // program's cards, whose empty TEL is no number.
    std::string foreign = readFile(folder / "cards.vcf");
    const std::string prodid = "PRODID:-//tolvar//NONSGML tolvar-dir//EN\r\n";
    // Each pass searches from the start and removes one line, until none is left in any of the
    // three cards.
    for (std::size_t at; (at = foreign.find(prodid)) != std::string::npos;) foreign.erase(at, prodid.size());
    writeFile(folder / "foreign.vcf", foreign);
    const testsupport::RunResult skipped = runDirTool({"import", "foreign.vcf", "-o", "foreign.dat"});
    ASSERT_EQ(skipped.status, 0) << skipped.err;
    // The two skipped cards are the headings. Ek's card also has an empty TEL, but it is not
    // counted as skipped because it has two real numbers; only the empty one is dropped.
    EXPECT_EQ(skipped.out, "foreign.dat: 2 records written, 2 cards without a number skipped\n");
    EXPECT_EQ(readFile(folder / "foreign.dat"), record("Ek", "1") + record("Ek", "2"));
}

TEST_F(CardPerNameTest, TheUidOfANameStaysAcrossExports) {
    // Other records before it and more numbers change the file, not the name's UID.
    writeFile(folder / "other.dat", record("Zeta", "9") + record("Ek", "8") + record("Lind", "0"));
    const testsupport::RunResult exported = runDirTool({"export", "other.dat", "--format", "vcard"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // Searches for the complete card, so this checks the UID and also that Ek has the number 8 and
    // no other.
    EXPECT_NE(exported.out.find(cardText(ekUid, "Ek", {"8"})), std::string::npos) << exported.out;
    EXPECT_NE(exported.out.find(cardText(lindUid, "Lind", {"0"})), std::string::npos) << exported.out;
}

TEST_F(CardPerNameTest, ANameWithMoreNumbersThanACardHoldsGetsFurtherCards) {
    // The vCard reader takes at most 100 numbers a card: 230 records of one name are three cards.
    std::string many;
    std::string expectedBack;
    // 230 numbers fill two cards of 100 and leave 30 for a third.
    for (int i = 0; i < 230; ++i) {
        // Adds a Lind record at 0, 50, 100, 150 and 200, so that the long run of one name is
        // broken up by another.
        many += record("Ek", std::to_string(i)) + (i % 50 == 0 ? record("Lind", std::to_string(i)) : "");
        expectedBack += record("Ek", std::to_string(i));
    }
    // Lind's five records are expected after all 230 of Ek's, which means that Ek's further cards
    // come before Lind's card and not at the end of the file.
    for (int i = 0; i < 230; i += 50) expectedBack += record("Lind", std::to_string(i));
    writeFile(folder / "many.dat", many);
    const testsupport::RunResult exported = runDirTool({"export", "many.dat", "--format", "vcard", "-o", "many.vcf"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    const std::string cards = readFile(folder / "many.vcf");
    // Python's uuid5 of "Ek\n2" and "Ek\n3".
    for (const std::string& uid : {ekUid, std::string("b767abae-ab33-55db-9de6-7037d9d81b4e")}) {
        // The CR LF in the search makes sure the UID ends there.
        EXPECT_NE(cards.find("UID:" + uid + "\r\n"), std::string::npos) << uid;
    }
    const testsupport::RunResult imported = runDirTool({"import", "many.vcf", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(readFile(folder / "again.dat"), expectedBack);
}

TEST_F(CardPerNameTest, AFolderGetsOneFileACardNamedByItsUid) {
    const testsupport::RunResult exported = runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "cards/"});
    ASSERT_EQ(exported.status, 0) << exported.err;
    // With cards going into a folder, standard output stays empty.
    EXPECT_EQ(exported.out, "");
    std::vector<std::string> expected = {abergUid + ".vcf", ekUid + ".vcf", lindUid + ".vcf", smallEkUid + ".vcf"};
    std::sort(expected.begin(), expected.end());
    // This stops the test if a file is missing or one too many is there, as the lines below read
    // files of this list.
    ASSERT_EQ(sortedEntries(folder / "cards"), expected);
    EXPECT_EQ(readFile(folder / "cards" / (ekUid + ".vcf")), cardText(ekUid, "Ek", {"1", "3", "6"}));
    EXPECT_EQ(readFile(folder / "cards" / (lindUid + ".vcf")), cardText(lindUid, "Lind", {"2", "5"}));

    // A folder that holds cards is refused unless forced, and left as it was.
    writeFile(folder / "phones.dat", record("Ek", "10"));
    // An existing folder counts as one with or without the slash, so both spellings must be
    // refused alike.
    for (const char* output : {"cards", "cards/"}) {
        const testsupport::RunResult again = runDirTool({"export", "phones.dat", "--format", "vcard", "-o", output});
        EXPECT_EQ(again.status, 1) << output;
        EXPECT_NE(again.err.find("it holds cards already (--force replaces those of the same UID)"),
                  std::string::npos)
            << again.err;
    }
    EXPECT_EQ(readFile(folder / "cards" / (ekUid + ".vcf")), cardText(ekUid, "Ek", {"1", "3", "6"}));
    // An existing folder without the slash, forced: the card of the same UID is replaced, the others stay.
    const testsupport::RunResult forced =
        runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "cards", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    // The old numbers are gone: a forced export replaces the file and does not merge the numbers.
    EXPECT_EQ(readFile(folder / "cards" / (ekUid + ".vcf")), cardText(ekUid, "Ek", {"10"}));
    EXPECT_EQ(sortedEntries(folder / "cards"), expected);
}

TEST_F(CardPerNameTest, AFolderTakesOnlyCards) {
    // No --format is given here, and the message shows that this does not mean vcard.
    const testsupport::RunResult csv = runDirTool({"export", "phones.dat", "-o", "list/"});
    EXPECT_EQ(csv.status, 1);
    EXPECT_NE(csv.err.find("list/: it is a folder, which only --format vcard writes into"), std::string::npos)
        << csv.err;
    // The refusal has to come before the folder is made, or an empty one would stay behind.
    EXPECT_FALSE(std::filesystem::exists(folder / "list"));
    // Nor is one made for a directory file that cannot be read.
    const testsupport::RunResult missing = runDirTool({"export", "missing.dat", "--format", "vcard", "-o", "new/"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_NE(missing.err.find("missing.dat: No such file or directory"), std::string::npos) << missing.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "new"));
    // A folder whose parent is missing is not made.
    const testsupport::RunResult deep = runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "a/b/"});
    EXPECT_EQ(deep.status, 1);
    EXPECT_NE(deep.err.find("a/b/: No such file or directory"), std::string::npos) << deep.err;
}

// python3-vobject, as Debian packages it; the test command installs it.
TEST_F(CardPerNameTest, VobjectReadsEachNameOnceWithAllItsNumbers) {
    const std::string python = pythonWithVobject(folder);
    NEED_READER(!python.empty(), "python3 with vobject", "python3-vobject");
    // The same cards are written in both forms, as one file and as a folder, so that one script
    // and one expected text can serve for both.
    ASSERT_EQ(runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "all.vcf"}).status, 0);
    ASSERT_EQ(runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "cards/"}).status, 0);
    // For a folder the function calls itself on each entry, so a file and a folder give the same
    // stream of cards. The lines are sorted before printing because the two forms hold the cards
    // in different orders.
    const std::string script = R"(import sys, os, vobject
def cards(path):
    if os.path.isdir(path):
        for name in sorted(os.listdir(path)):
            yield from cards(os.path.join(path, name))
        return
    yield from vobject.readComponents(open(path, encoding="utf-8", newline="").read())
lines = []
for card in cards(sys.argv[1]):
    tels = [t.value for t in card.contents.get("tel", [])]
    lines.append(card.uid.value + " " + card.fn.value + ": " + ",".join(tels))
sys.stdout.buffer.write(("\n".join(sorted(lines)) + "\n").encode("utf-8"))
)";
    writeFile(folder / "read.py", script);
    const std::string expected = ekUid + " Ek: 1,3,6\n" + lindUid + " Lind: 2,5\n" + smallEkUid + " ek: 4\n" +
                                 abergUid + " \u00c5berg, Lena: 7\n";
    std::string sortedExpected;
    {
        std::vector<std::string> lines;
        std::size_t start = 0;
        // Cuts the expected text after each line feed and keeps the line feed, so the sorted lines
        // can simply be joined again. Every line starts with a UID in plain ASCII and no two are
        // equal, so this order by bytes matches Python's order by code points.
        for (std::size_t end; (end = expected.find('\n', start)) != std::string::npos; start = end + 1) {
            lines.push_back(expected.substr(start, end - start + 1));
        }
        std::sort(lines.begin(), lines.end());
        for (const std::string& line : lines) sortedExpected += line;
    }
    for (const char* path : {"all.vcf", "cards"}) {
        const testsupport::RunResult read = testsupport::runProgram(python, {"read.py", path}, folder);
        ASSERT_EQ(read.status, 0) << read.err;
        EXPECT_EQ(read.out, sortedExpected) << path;
    }
}

// khard, a contact program that keeps a folder of cards and tells them
// apart by UID; the test command installs it.
TEST_F(CardPerNameTest, KhardListsEachContactOnceWithAllItsNumbers) {
    const char* khard = "/usr/bin/khard";
    NEED_READER(std::filesystem::exists(khard), "khard", "khard");
    ASSERT_EQ(runDirTool({"export", "phones.dat", "--format", "vcard", "-o", "cards/"}).status, 0);
    // Its own settings, in a home of the test's.
    std::filesystem::create_directories(folder / "home" / "config" / "khard");
    // The address book named phones points at the exported folder; its name returns as the last
    // column of the contact list below.
    writeFile(folder / "home" / "config" / "khard" / "khard.conf",
              "[addressbooks]\n[[phones]]\npath = " + (folder / "cards").string() + "\n[general]\ndefault_action = list\n");
    // These are named variables, not temporaries, because both runs of khard below need the
    // settings and the variables have to last until then.
    const testsupport::ScopedVariable home("HOME", (folder / "home").string());
    const testsupport::ScopedVariable config("XDG_CONFIG_HOME", (folder / "home" / "config").string());
    const testsupport::RunResult listed = testsupport::runProgram(khard, {"list", "--parsable"}, folder);
    ASSERT_EQ(listed.status, 0) << listed.err;
    // One line a contact: its UID, its name as khard shows it, the address book.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = listed.out.find('\n', start)) != std::string::npos; start = end + 1) {
        lines.push_back(listed.out.substr(start, end - start));
    }
    std::sort(lines.begin(), lines.end());
    // The lines sort by the UIDs they begin with. khard puts the given name first, which it can do
    // only because N holds the family and given name apart.
    EXPECT_EQ(lines, (std::vector<std::string>{ekUid + "\tEk\tphones", smallEkUid + "\tek\tphones",
                                               lindUid + "\tLind\tphones", abergUid + "\tLena \u00c5berg\tphones"}))
        << listed.out;
    const testsupport::RunResult phones = testsupport::runProgram(khard, {"phone", "--parsable"}, folder);
    ASSERT_EQ(phones.status, 0) << phones.err;
    std::vector<std::string> numbers;
    // The second loop uses start again, so it has to go back to the beginning of the new text.
    start = 0;
    for (std::size_t end; (end = phones.out.find('\n', start)) != std::string::npos; start = end + 1) {
        numbers.push_back(phones.out.substr(start, end - start));
    }
    std::sort(numbers.begin(), numbers.end());
    // One line per number, sorted by the number it begins with, so all seven records are accounted
    // for. The cards give their TEL no type, and khard lists such a number as voice.
    EXPECT_EQ(numbers, (std::vector<std::string>{"1\tEk\tvoice", "2\tLind\tvoice", "3\tEk\tvoice", "4\tek\tvoice",
                                                 "5\tLind\tvoice", "6\tEk\tvoice", "7\tLena \u00c5berg\tvoice"}))
        << phones.out;
}

}  // namespace
}  // namespace dirtool
