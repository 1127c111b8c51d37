// SPDX-License-Identifier: GPL-2.0-or-later
// Contact files as phones and mail programs export them, imported by the
// built tool; and the cards that export writes, read back.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// One fixture with the options it is imported with and all that the run must leave behind. The
// records and standard output are compared whole, while messages are looked for within standard
// error; an empty list means that standard error must be empty too.
struct ExportCase {
    const char* fixture;
    std::vector<std::string> options;
    std::string records;  // the directory file written
    std::string out;
    std::vector<std::string> messages;  // each a part of standard error
};

const std::string nameA = "Anna Svensson";
// In code page 437 bytes, as stored with --transliterate: A1 and A0 are the accented i and a,
// which the code page has, while the r is a plain letter in place of U+0159, which it lacks.
const std::string antonin = "Anton\xA1n Dvor\xA0k";

// A card with several numbers gives one record for each, under the same name, and a card without a
// number appears only in the count of skipped ones. In the last row the shortened number is
// exactly 15 characters long, the most that fit, so it keeps its hyphens.
const std::vector<ExportCase> exportCases = {
    {"google.vcf", {},
     record(nameA, "+46 70 1234567") + record(nameA, "08-555 12 34") + record(nameA, "+46 8 555 0000") +
         record("Berg Taxi", "0771-12 34 56"),
     "veskaro.dat: 4 records written, 1 card without a number skipped\n", {}},
    {"iphone.vcf", {"--transliterate"},
     record(antonin, "+420 212345678") + record(antonin, "555-0142") + record("J\x81rgen M\x81ller", "+49 30 5550000"),
     "veskaro.dat: 3 records written\n",
     {"line 5, name: warning: \"\u0159\" (U+0159), which code page 437 lacks, stored as \"r\" (--transliterate)"}},
    {"android.vcf", {"--transliterate"},
     record("Hans Christian Orsted", "+4520123456") + record("Hans Christian Orsted", "33 12 34 56") +
         record("Jan Lukasiewicz", "+48 601 234 567"),
     "veskaro.dat: 3 records written, 1 card without a number skipped\n",
     {"line 5, name: warning: \"\u00d8\" (U+00D8), which code page 437 lacks, stored as \"O\" (--transliterate)",
      "line 26, name: warning: \"\u0141\" (U+0141), which code page 437 lacks, stored as \"L\" (--transliterate)"}},
    {"outlook.vcf", {},
     record("Maria Lindqvist", "(08) 555-0123") + record("Maria Lindqvist", "070-555 01 23"),
     "veskaro.dat: 2 records written\n", {}},
    {"thunderbird.vcf", {},
     record("Per \x8Fkesson", "031-55 55 55") + record("Per \x8Fkesson", "0701-23 45 67") +
         record("Lena Holm", "040-12 12 12"),
     "veskaro.dat: 3 records written\n", {}},
    {"evolution.vcf", {},
     record("Karin Nilsson", "+46731234567") + record("Karin Nilsson", "018-555555") +
         record("Karin Nilsson", "018-12 34 56"),
     "veskaro.dat: 3 records written\n", {}},
    {"rfc6350.vcf", {"--truncate"},
     record("Simon Perreault", "+1-418-656-9254") + record("Simon Perreault", "+1-418-262-6501"),
     "veskaro.dat: 2 records written\n",
     // The tel: URI's extension is written as x102; only that is left out, the digits never cut.
     {"line 13, number: warning: \"+1-418-656-9254x102\" stored as \"+1-418-656-9254\", its extension \"x102\" "
      "left out (--truncate)"}},
};

// Adds nothing to FolderTest; it gives these tests a suite name of their own.
class VcardImportTest : public testsupport::FolderTest {};

TEST_F(VcardImportTest, ExportsOfPhonesAndMailProgramsBecomeOneRecordPerNumber) {
    for (const ExportCase& c : exportCases) {
        // All rows write to the same file, as none passes -o. Removing it first keeps the result
        // of one row from passing for that of the next.
        std::filesystem::remove(folder / "veskaro.dat");
        // The fixture is copied into the test folder and imported by its bare name, so the
        // messages name the file without a path and can be compared as written.
        std::filesystem::copy_file(std::filesystem::path(TOLVAR_DIR_FIXTURES) / c.fixture, folder / c.fixture,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> arguments{"import", c.fixture};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_EQ(run.status, 0) << c.fixture << ": " << run.err;
        // These checks do not end the loop, so one run reports on every fixture; each carries the
        // fixture's name to tell them apart.
        EXPECT_EQ(run.out, c.out) << c.fixture;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), c.records) << c.fixture;
        for (const std::string& message : c.messages) {
            EXPECT_NE(run.err.find("tolvar-dir: " + std::string(c.fixture) + ": " + message), std::string::npos)
                << c.fixture << ": " << run.err;
        }
        // Without this, an unexpected warning in a row that lists no messages would go unnoticed.
        if (c.messages.empty()) {
            EXPECT_EQ(run.err, "") << c.fixture;
        }
    }
}

// Unlike ExportCase, this holds the complete text of standard error, so one message too many fails
// as well.
struct RefusedCase {
    const char* fixture;
    std::vector<std::string> options;
    std::string err;
};

TEST_F(VcardImportTest, EveryProblemOfTheCardsIsToldAndNothingWritten) {
    // The same fixtures import well above with --transliterate and --truncate; without these
    // options the run must refuse. Leaving out the hyphens does not save the second number: a
    // plus, 11 digits and "x102" make 16 characters, one more than fits.
    const RefusedCase cases[] = {
        {"iphone.vcf", {},
         // At the FN line, with the value.
         "tolvar-dir: iphone.vcf: line 5, name \"Anton\u00edn Dvo\u0159\u00e1k\": \"\u0159\" (U+0159) is not in code "
         "page 437 (--transliterate stores \"r\", --replace-with C stores C in its place)\n"
         "tolvar-dir: iphone.vcf: 1 problem, nothing was written\n"},
        {"rfc6350.vcf", {},
         "tolvar-dir: rfc6350.vcf: line 13, number: \"+1-418-656-9254x102\" needs 16 characters even as "
         "\"+14186569254x102\", but 15 fit; a number is never cut (--truncate leaves out its extension)\n"
         "tolvar-dir: rfc6350.vcf: 1 problem, nothing was written\n"},
    };
    for (const RefusedCase& c : cases) {
        std::filesystem::copy_file(std::filesystem::path(TOLVAR_DIR_FIXTURES) / c.fixture, folder / c.fixture,
                                   std::filesystem::copy_options::overwrite_existing);
        std::vector<std::string> arguments{"import", c.fixture};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_EQ(run.status, 1) << c.fixture;
        EXPECT_EQ(run.err, c.err) << c.fixture;
        // Both files also hold numbers that would fit, yet not even those may be written.
        EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat")) << c.fixture;
    }

    writeFile(folder / "faults.vcf",
              "BEGIN:VCARD\nFN:Ann\nTEL:1\nEND:VCARD\nBEGIN:VCARD\nEMAIL:x@y\nTEL:2\nEND:VCARD\n"
              "BEGIN:VCARD\nFN:\u4e2d\nTEL:3\nEND:VCARD\nBEGIN:VCARD\nFN:Bo\nTEL:4\n");
    const testsupport::RunResult run = runDirTool({"import", "faults.vcf"});
    EXPECT_EQ(run.status, 1);
    // All three problems come in one run, in file order. A missing name or END:VCARD is reported
    // at the line where the card begins, and an unsuitable character at the line it stands on.
    EXPECT_EQ(run.err,
              "tolvar-dir: faults.vcf: line 5: the card has a number but no name (FN, N, ORG or NICKNAME)\n"
              "tolvar-dir: faults.vcf: line 10, name \"\u4e2d\": \"\u4e2d\" (U+4E2D) is not in code page 437 (--replace-with C "
              "stores C in its place)\n"
              "tolvar-dir: faults.vcf: line 13: the card that starts here has no END:VCARD\n"
              "tolvar-dir: faults.vcf: 3 problems, nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat"));
}

TEST_F(VcardImportTest, TheFirstLineTellsTheFormWhateverTheNameAndFormatOverrides) {
    // The card begins only on the third line, after an empty line and one of blanks, and in lower
    // case, so the guess has to pass over blank lines and ignore letter case.
    const std::string cards = "\r\n  \r\nbegin:VCARD\r\nFN:Ann\r\nTEL:1\r\nEND:VCARD\r\n";
    writeFile(folder / "contacts.csv", cards);
    const testsupport::RunResult guessed = runDirTool({"import", "contacts.csv", "-o", "a.dat"});
    EXPECT_EQ(guessed.status, 0) << guessed.err;
    EXPECT_EQ(readFile(folder / "a.dat"), record("Ann", "1"));

    // From standard input there is no file name at all, so only the content can decide.
    const testsupport::RunResult piped = runDirTool({"import", "-", "-o", "b.dat"}, cards);
    EXPECT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(readFile(folder / "b.dat"), record("Ann", "1"));

    const testsupport::RunResult asCsv = runDirTool({"import", "contacts.csv", "--format", "csv", "-o", "c.dat"});
    EXPECT_EQ(asCsv.status, 1);
    // The blank lines are counted though they hold nothing: the first line with text is the third,
    // and as CSV it has one field.
    EXPECT_NE(asCsv.err.find("line 3: 1 field"), std::string::npos) << asCsv.err;

    // A list whose first line is a name is no card file, though a card follows.
    writeFile(folder / "list.vcf", "Ann,1\nBEGIN:VCARD,2\n");
    const testsupport::RunResult list = runDirTool({"import", "list.vcf", "-o", "d.dat"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_EQ(readFile(folder / "d.dat"), record("Ann", "1") + record("BEGIN:VCARD", "2"));

    // Read as cards, the line before BEGIN:VCARD belongs to none and is passed over without an
    // error.
    writeFile(folder / "forced.txt", "Ann,1\nBEGIN:VCARD\nFN:Bo\nTEL:2\nEND:VCARD\n");
    const testsupport::RunResult forced = runDirTool({"import", "forced.txt", "--format=vcard", "-o", "e.dat"});
    EXPECT_EQ(forced.status, 0) << forced.err;
    EXPECT_EQ(readFile(folder / "e.dat"), record("Bo", "2"));

    const testsupport::RunResult bad = runDirTool({"import", "forced.txt", "--format", "ldif"});
    // A wrong option gives status 2, while input that is refused gives 1.
    EXPECT_EQ(bad.status, 2);
    EXPECT_NE(bad.err.find("--format takes csv or vcard, not 'ldif'"), std::string::npos) << bad.err;
}

// Compares the peak memory of importing one small card with that of importing about 80 MB of
// photos. The difference leaves out what the program needs in any case.
TEST_F(VcardImportTest, APhotoOfAnyLengthTakesNoMemory) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping grows with every allocation";
#else
    // The file lies beside the test folder and not in it, under a name made from the folder's, so
    // peakOf has to remove it itself.
    const std::filesystem::path peakFile = folder.parent_path() / (folder.filename().string() + "-peak");
    // Runs an import under the probe, which gets the file for its figure first and then the
    // command to run. The result is in KiB, or 0 if the probe wrote nothing.
    const auto peakOf = [&](const std::string& list) {
        const testsupport::RunResult run = testsupport::runProgram(
            TOLVAR_DIR_RSS_PROBE, {peakFile.string(), TOLVAR_DIR_BINARY, "import", list, "-o", list + ".dat"},
            folder);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string peak = readFile(peakFile);
        // Removed after each run, so that the second measurement cannot read the figure of the
        // first.
        std::filesystem::remove(peakFile);
        return peak.empty() ? 0L : std::stol(peak);
    };
    const std::string card = "BEGIN:VCARD\r\nFN:Ann\r\nTEL:1\r\nEND:VCARD\r\n";
    writeFile(folder / "small.vcf", card);
    const long small = peakOf("small.vcf");
    {
        // One folded photo of about 60 MB, and a 2.1 one of 20 MB on lines of their own.
        std::ofstream big(folder / "big.vcf", std::ios::binary);
        big << "BEGIN:VCARD\r\nFN:Ann\r\nPHOTO;ENCODING=b;TYPE=JPEG:";
        // One continuation line: CR LF, a blank and 74 characters, 77 bytes in all. 800,000 of
        // them make 61.6 MB that unfold to a single line.
        const std::string fold = "\r\n " + std::string(74, 'A');
        for (int i = 0; i < 800'000; ++i) big << fold;
        // The number stands after the photo, so it is found only if the reader gets past all the
        // folds. The second card has its data on lines without a leading blank, so unfolding does
        // not join them.
        big << "\r\nTEL:1\r\nEND:VCARD\r\nBEGIN:VCARD\r\nVERSION:2.1\r\nFN:Bo\r\nPHOTO;BASE64:\r\n";
        const std::string line = std::string(76, 'B') + "\r\n";
        for (int i = 0; i < 260'000; ++i) big << line;
        // The empty line ends the photo's data; the TEL after it is a property again. The closing
        // brace below then closes the stream, so the file is complete before the import reads it.
        big << "\r\nTEL:2\r\nEND:VCARD\r\n";
    }
    const long large = peakOf("big.vcf");
    EXPECT_EQ(readFile(folder / "big.vcf.dat"), record("Ann", "1") + record("Bo", "2"));
    // Catches a probe that gave no figure for the small file, which would make the comparison
    // below meaningless.
    EXPECT_GT(small, 0);
    // Allows 4 MiB of growth, a small part of the 80 MB read, so keeping even one of the photos in
    // memory would exceed it.
    EXPECT_LT(large - small, 4 * 1024) << "small: " << small << " KiB, large: " << large << " KiB";
#endif
}

}  // namespace
}  // namespace dirtool
