// SPDX-License-Identifier: GPL-2.0-or-later
// Contact lists imported whole by the built tool: numbers of several
// countries made to fit without losing a digit, lists as spreadsheets save
// them, spreadsheet files themselves, a folder of cards, and the ways to
// import what is sound (--skip-bad) or to add a second source (--append).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

class ContactListTest : public testsupport::FolderTest {};

struct NumberCase {
    const char* written;
    std::vector<std::string> options;
    std::string stored;   // empty: refused
    std::string message;  // after "tolvar-dir: l.csv: line 1, number: "
};

// Each stored form is the number as written with one kind of formatting
// after another left out, only until it fits 15 characters.
const std::vector<NumberCase> numberCases = {
    {"+46 70 555 01 02", {}, "+46705550102", "warning: \"+46 70 555 01 02\" stored as \"+46705550102\""},
    {"+1 (212) 204-34456", {}, "+1(212)20434456", "warning: \"+1 (212) 204-34456\" stored as \"+1(212)20434456\""},
    {"+420 555 111 222", {}, "+420555111222", "warning: \"+420 555 111 222\" stored as \"+420555111222\""},
    {"0049/30/1234-5678", {}, "00493012345678", "warning: \"0049/30/1234-5678\" stored as \"00493012345678\""},
    {"+44 20 7946 0958", {}, "+442079460958", "warning: \"+44 20 7946 0958\" stored as \"+442079460958\""},
    // The dots stay: leaving out the blanks was enough.
    {"+33 1 23.45.67.89", {}, "+33123.45.67.89", "warning: \"+33 1 23.45.67.89\" stored as \"+33123.45.67.89\""},
    {"+49 (0) 30 1234 5678", {}, "+4903012345678",
     "warning: \"+49 (0) 30 1234 5678\" stored as \"+4903012345678\""},
    {"555-0100 ext. 12", {}, "555-0100x12", "warning: \"555-0100 ext. 12\" stored as \"555-0100x12\""},
    {"+1 212 555 0100 ext 99", {}, "+12125550100x99",
     "warning: \"+1 212 555 0100 ext 99\" stored as \"+12125550100x99\""},
    // A number that fits is stored as written.
    {"+81 3-1234-5678", {}, "+81 3-1234-5678", ""},
    {"01.23.45.67.89", {}, "01.23.45.67.89", ""},
    // The pauses and digits are never left out.
    {"+46 8 123 456 78,,1234", {}, "",
     "\"+46 8 123 456 78,,1234\" needs 18 characters even as \"+46812345678,,1234\", but 15 fit; a number is "
     "never cut"},
    {"+1 (212) 204-3445 ext. 102345", {}, "",
     "\"+1 (212) 204-3445 ext. 102345\" needs 19 characters even as \"+12122043445x102345\", but 15 fit; a number "
     "is never cut (--truncate leaves out its extension)"},
    // --truncate leaves out the extension, the rest compacted only as far as it needs.
    {"+1 (212) 204-3445 ext. 102345", {"--truncate"}, "+1(212)204-3445",
     "warning: \"+1 (212) 204-3445 ext. 102345\" stored as \"+1(212)204-3445\", its extension \"ext. 102345\" left "
     "out (--truncate)"},
    // Without an extension --truncate has nothing it may leave out.
    {"0123456789012345", {"--truncate"}, "",
     "\"0123456789012345\" needs 16 characters, but 15 fit; a number is never cut"},
};

TEST_F(ContactListTest, NumbersOfManyCountriesAreMadeToFitNeverCut) {
    for (const NumberCase& c : numberCases) {
        std::filesystem::remove(folder / "veskaro.dat");
        writeFile(folder / "l.csv", std::string("Anna,\"") + c.written + "\"\n");
        std::vector<std::string> arguments{"import", "l.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testsupport::RunResult run = runDirTool(arguments);
        std::string err = c.message.empty() ? "" : "tolvar-dir: l.csv: line 1, number: " + c.message + "\n";
        if (c.stored.empty()) {
            err += "tolvar-dir: l.csv: 1 problem, nothing was written\n";
            EXPECT_EQ(run.status, 1) << c.written;
            EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat")) << c.written;
        } else {
            EXPECT_EQ(run.status, 0) << c.written << run.err;
            EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", c.stored)) << c.written;
        }
        EXPECT_EQ(run.err, err) << c.written;
    }
}

TEST_F(ContactListTest, AddAndEditStoreANumberByTheSameRule) {
    testsupport::RunResult run = runDirTool({"add", "Anna", "+46 70 555 01 02"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tolvar-dir: number: warning: \"+46 70 555 01 02\" stored as \"+46705550102\"\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", "+46705550102"));
    run = runDirTool({"add", "Bo", "0123456789 0123456"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: number: \"0123456789 0123456\" needs 17 characters even as \"01234567890123456\", "
                       "but 15 fit; a number is never cut\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", "+46705550102"));

    // An editor that writes a list with a long number over the file it is given.
    const std::filesystem::path editor = folder.parent_path() / (folder.filename().string() + "-editor");
    writeFile(editor, "#!/bin/sh\nfor file; do :; done\nprintf 'name,number\\nAnna,+420 555 111 222\\n' > \"$file\"\n");
    std::filesystem::permissions(editor, std::filesystem::perms::owner_all);
    {
        const testsupport::ScopedVariable visual("VISUAL", editor.string());
        run = runDirTool({"edit"});
    }
    std::filesystem::remove(editor);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.err.find("line 2, number: warning: \"+420 555 111 222\" stored as \"+420555111222\"\n"),
              std::string::npos)
        << run.err;
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", "+420555111222"));
}

// text as UTF-16LE with its byte order mark, as LibreOffice saves "Unicode text".
std::string utf16le(std::u16string_view text) {
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST_F(ContactListTest, ListsAsSpreadsheetsSaveThemAreReadWithTheirDelimiter) {
    const std::string semicolons = "tolvar-dir: l.csv: read as a list separated by semicolons; --delimiter reads it "
                                   "otherwise\n";
    const std::string header = "tolvar-dir: l.csv: line 1 read as a header; --no-header imports it\n";
    // LibreOffice's CSV in much of Europe: semicolons, every text cell quoted.
    writeFile(folder / "l.csv",
              "\"Name\";\"Phone\"\n\"Svensson, Anna\";\"08-123 45\"\n\"Ek; Bo\";\"+46 70 555 01 02\"\n");
    testsupport::RunResult run = runDirTool({"import", "l.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, semicolons + header +
                           "tolvar-dir: l.csv: line 3, number: warning: \"+46 70 555 01 02\" stored as "
                           "\"+46705550102\"\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Svensson, Anna", "08-123 45") + record("Ek; Bo", "+46705550102"));

    // Its columns chosen by name, the guess the same.
    std::filesystem::remove(folder / "veskaro.dat");
    writeFile(folder / "l.csv",
              "\"First name\";\"Last name\";\"Mobile\";\"E-mail\"\n\"Anna\";\"Svensson\";\"070-1\";\"a@b.se\"\n"
              "\"Bo\";\"Ek\";\"front desk\";\"\"\n");
    run = runDirTool({"import", "l.csv", "--name-column", "First name", "--name-column", "Last name",
                      "--number-column", "Mobile"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, semicolons + "tolvar-dir: l.csv: line 3: warning: number \"front desk\" holds no digit; skipped\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna Svensson", "070-1"));

    // Its "Unicode text": UTF-16 with tabs and CR LF, text cells quoted.
    std::filesystem::remove(folder / "veskaro.dat");
    writeFile(folder / "l.csv",
              utf16le(u"\"Name\"\t\"Phone\"\r\n\"\u00c5sa Berg\"\t\"+46 8 555 000 11\"\r\n\"Bo\"\t1\r\n"));
    run = runDirTool({"import", "l.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tolvar-dir: l.csv: read as a list separated by tabs; --delimiter reads it otherwise\n" + header +
                           "tolvar-dir: l.csv: line 2, number: warning: \"+46 8 555 000 11\" stored as "
                           "\"+46855500011\"\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("\x8F" "sa Berg", "+46855500011") + record("Bo", "1"));

    // --delimiter decides: no guess is made or said.
    std::filesystem::remove(folder / "veskaro.dat");
    writeFile(folder / "l.csv", "Anna;1\n");
    run = runDirTool({"import", "l.csv", "--delimiter", ";"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", "1"));
}

TEST_F(ContactListTest, ASpreadsheetFileIsNamedWithTheLineThatConvertsIt) {
    const std::string convert = "; this makes a CSV list of it that import reads: soffice --headless --convert-to csv ";
    const struct {
        const char* file;
        std::string bytes;  // empty: the fixture of that name
        std::string message;
    } cases[] = {
        {"contacts.ods", "", "it is a spreadsheet file (.ods or .xlsx), not a list" + convert + "contacts.ods"},
        {"contacts.xlsx", "", "it is a spreadsheet file (.ods or .xlsx), not a list" + convert + "contacts.xlsx"},
        // A name a shell would split is quoted in the line to run.
        {"my contacts.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + std::string(504, '\0'),
         "it is a spreadsheet file (.xls), not a list" + convert + "'my contacts.xls'"},
        {"cards.zip", std::string("PK\x03\x04\x14\0\0\0\0\0", 10) + std::string(16, '\0') + "\x05\0\0\0a.vcf",
         "it is a ZIP archive, not a list"},
    };
    for (const auto& c : cases) {
        if (c.bytes.empty()) {
            std::filesystem::copy_file(std::filesystem::path(TOLVAR_DIR_FIXTURES) / c.file, folder / c.file);
        } else {
            writeFile(folder / c.file, c.bytes);
        }
        const testsupport::RunResult run = runDirTool({"import", c.file});
        EXPECT_EQ(run.status, 1) << c.file;
        EXPECT_EQ(run.err, "tolvar-dir: " + std::string(c.file) + ": " + c.message + "\n") << c.file;
        EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat")) << c.file;
    }
    // From standard input the line names a FILE to fill in.
    const testsupport::RunResult piped = runDirTool({"import", "-"}, readFile(folder / "contacts.ods"));
    EXPECT_EQ(piped.status, 1);
    EXPECT_EQ(piped.err, "tolvar-dir: standard input: it is a spreadsheet file (.ods or .xlsx), not a list" + convert +
                             "FILE\n");
}

const std::string cardsHead = "BEGIN:VCARD\r\nVERSION:3.0\r\n";

std::string card(const std::string& properties) {
    return cardsHead + properties + "END:VCARD\r\n";
}

TEST_F(ContactListTest, AFolderOfCardsIsOneListInNameOrder) {
    std::filesystem::create_directory(folder / "cards");
    writeFile(folder / "cards" / "b.vcf", card("FN:Bo Ek\r\nTEL:2\r\n"));
    writeFile(folder / "cards" / "a.vcf", card("FN:Anna\r\nTEL:1\r\n") + card("ORG:Acme AB;Sales\r\nTEL:11\r\n"));
    writeFile(folder / "cards" / "C.VCF", card("NICKNAME:Kalle,KB\r\nTEL;TYPE=cell:3\r\n"));
    writeFile(folder / "cards" / "d.vcf", card("FN:No Number\r\nTEL:\r\n"));
    // Neither a hidden file, nor another kind of file, nor a folder so named is read.
    writeFile(folder / "cards" / ".e.vcf", card("FN:Hidden\r\nTEL:9\r\n"));
    writeFile(folder / "cards" / "notes.txt", card("FN:Text\r\nTEL:9\r\n"));
    std::filesystem::create_directory(folder / "cards" / "old.vcf");
    testsupport::RunResult run = runDirTool({"import", "cards"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.out, "veskaro.dat: 4 records written, 1 card without a number skipped\n");
    // Byte order: capitals first.
    EXPECT_EQ(readFile(folder / "veskaro.dat"),
              record("Kalle", "3") + record("Anna", "1") + record("Acme AB Sales", "11") + record("Bo Ek", "2"));

    // Problems name the file and the line, and all are told.
    writeFile(folder / "cards" / "b.vcf", card("FN:Bo Ek\r\nTEL:2\r\nTEL:0123456789012345\r\n"));
    writeFile(folder / "cards" / "f.vcf", card("EMAIL:x@y\r\nTEL:5\r\n"));
    run = runDirTool({"import", "cards/", "-o", "new.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err,
              "tolvar-dir: cards/b.vcf: line 5, number: \"0123456789012345\" needs 16 characters, but 15 fit; a "
              "number is never cut\n"
              "tolvar-dir: cards/f.vcf: line 1: the card has a number but no name (FN, N, ORG or NICKNAME)\n"
              "tolvar-dir: cards/: 2 problems, nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.dat"));

    std::filesystem::create_directory(folder / "empty");
    writeFile(folder / "empty" / "list.csv", "Anna,1\n");
    run = runDirTool({"import", "empty", "-o", "new.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: empty: the folder holds no .vcf file; import reads the cards of each one\n"
                       "tolvar-dir: empty: 1 problem, nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "new.dat"));
}

// A CSV option given for cards, told by the file's first line or by being a
// folder, would change nothing; it is refused, and nothing is written.
TEST_F(ContactListTest, CsvOptionsForCardsAreRefusedNotPassedOver) {
    writeFile(folder / "c.vcf", card("FN:Anna\r\nTEL:1\r\n"));
    std::filesystem::create_directory(folder / "cards");
    writeFile(folder / "cards" / "a.vcf", card("FN:Anna\r\nTEL:1\r\n"));
    struct Case {
        std::vector<std::string> arguments;
        std::string err;
    };
    const std::vector<Case> cases = {
        {{"import", "c.vcf", "--delimiter", ";"},
         "tolvar-dir: c.vcf: it is a vCard file, and --delimiter is for CSV lists; cards have no columns or "
         "delimiter\n"},
        {{"import", "c.vcf", "--no-header"},
         "tolvar-dir: c.vcf: it is a vCard file, and --no-header is for CSV lists; cards have no columns or "
         "delimiter\n"},
        {{"import", "cards", "--name-column", "2"},
         "tolvar-dir: cards: it is a folder of vCard files, and --name-column is for CSV lists; cards have no "
         "columns or delimiter\n"},
        {{"import", "cards", "--format", "csv"},
         "tolvar-dir: cards: it is a folder, which import reads as vCard files (*.vcf), not as CSV\n"},
    };
    for (const Case& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.err;
        EXPECT_TRUE(run.err.rfind(c.err, 0) == 0) << run.err;
        EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat")) << c.err;
    }
}

TEST_F(ContactListTest, SkipBadLeavesOutEachEntryWithAProblemAndWritesTheRest) {
    // A line with a sound and a faulty number is left out whole.
    writeFile(folder / "l.csv", "Anna,1\n\"Bo\" x,2\nCid,3,4\nDag,5\nEva,6\nEva,0123456789012345\n");
    testsupport::RunResult run = runDirTool({"import", "l.csv", "--skip-bad"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "tolvar-dir: l.csv: line 2: text follows the closing quote of a field\n"
                       "tolvar-dir: l.csv: line 3: 3 fields, but a line holds 2 (name,number)\n"
                       "tolvar-dir: l.csv: line 6, number: \"0123456789012345\" needs 16 characters, but 15 fit; a "
                       "number is never cut\n");
    EXPECT_EQ(run.out, "veskaro.dat: 3 records written; 3 lines left out\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", "1") + record("Dag", "5") + record("Eva", "6"));

    // A card with one faulty number is left out whole.
    writeFile(folder / "c.vcf", card("FN:Ann\r\nTEL:1\r\nTEL:0123456789012345\r\n") + card("FN:Bo\r\nTEL:2\r\n") +
                                    card("TEL:3\r\n") + cardsHead + "FN:Cid\r\n");
    run = runDirTool({"import", "c.vcf", "--skip-bad", "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "veskaro.dat: 1 record written; 3 cards left out\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Bo", "2"));

    // Nothing sound: nothing written, and the run fails.
    writeFile(folder / "l.csv", "Anna,0123456789012345\n");
    run = runDirTool({"import", "l.csv", "--skip-bad", "--force"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "tolvar-dir: l.csv: line 1, number: \"0123456789012345\" needs 16 characters, but 15 fit; a "
                       "number is never cut\ntolvar-dir: l.csv: 1 problem, nothing was written\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Bo", "2"));
}

TEST_F(ContactListTest, AppendAddsASecondSourceAfterTheRecordsThere) {
    writeFile(folder / "veskaro.dat", record("Old", "0"));
    writeFile(folder / "c.vcf", card("FN:Anna\r\nTEL:1\r\nTEL:2\r\n"));
    testsupport::RunResult run = runDirTool({"import", "c.vcf", "--append"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "veskaro.dat: 2 records added, the directory now holds 3 records\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Old", "0") + record("Anna", "1") + record("Anna", "2"));
    EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"c.vcf", "veskaro.dat"}));

    // A refused list leaves the directory as it was.
    writeFile(folder / "l.csv", "Bo,3\nCid\n");
    run = runDirTool({"import", "l.csv", "--append"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Old", "0") + record("Anna", "1") + record("Anna", "2"));

    run = runDirTool({"import", "c.vcf", "--append", "--force"});
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.err, "tolvar-dir: --append and --force exclude each other\nTry 'tolvar-dir import --help'.\n");

    run = runDirTool({"import", "c.vcf", "--append", "-o", "none.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: none.dat: it does not exist; --append adds to a directory file (import without "
                       "it makes one)\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "none.dat"));

    // A partial record at the end is not built on.
    writeFile(folder / "part.dat", record("Old", "0") + "Half");
    run = runDirTool({"import", "c.vcf", "--append", "-o", "part.dat"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: part.dat: the last 4 bytes form a partial record; 'tolvar-dir check' tells "
                       "more, and --append adds only to whole records\n");
    EXPECT_EQ(readFile(folder / "part.dat"), record("Old", "0") + "Half");
}

}  // namespace
}  // namespace dirtool
