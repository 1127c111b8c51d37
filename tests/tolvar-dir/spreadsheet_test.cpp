// SPDX-License-Identifier: GPL-2.0-or-later
// Lists as spreadsheets and contact programs export them, imported by the
// built tool: headers, several columns for a name or for numbers, rows that
// hold no entry, and messages that say how to read what was refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// One import run and all that it must leave behind. The list is written to l.csv as it stands, so
// a case decides its own line ends, encoding and missing last newline.
struct ListCase {
    const char* what;
    std::string list;
    std::vector<std::string> options;
    // A status other than 0 also means that veskaro.dat must not exist afterwards, so one bad line
    // keeps the good ones out too.
    int status;
    std::string records;  // written, when status is 0
    // Lines are parted by a newline, with none after the last. Empty means that standard error
    // must stay empty, so a case that expects a notice or a warning has to spell it out even when
    // the import succeeds.
    std::string err;      // all of standard error, each line after "tolvar-dir: l.csv: "
};

// Puts the prefix back on each line that a case leaves bare. "a\nb" gives two full lines: the
// first ends at 1, then find returns npos, which min turns into the length 3, and start becomes 4,
// which ends the loop. A newline at the very end would add no empty message.
std::string messagesOf(const std::string& lines) {
    std::string err;
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        err += "tolvar-dir: l.csv: " + lines.substr(start, end - start) + "\n";
        start = end + 1;
    }
    return err;
}

// text as UTF-16 with its byte order mark.
std::string utf16(std::u16string_view text, bool bigEndian) {
    // The mark is U+FEFF in the byte order asked for; the importer is given no option that names
    // the encoding, so this is what tells it.
    std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
    // Goes by code units, not characters, so half of a surrogate pair passes through unchanged.
    // The case that breaks off inside a character needs this.
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        // The braces build a string of exactly two chars, zero bytes included: 'N' becomes 4E 00
        // in little-endian order. With parentheses it would be a count and a fill character
        // instead.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Seven columns, of which 1 is the name and 5 and 7 hold the numbers. It ends its own line so that
// a case can append rows directly, and it must stay above listCases, whose initializer reads it.
const std::string googleHeader =
    "Name,Given Name,Family Name,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n";

const std::vector<ListCase> listCases = {
    {"Google Contacts: several numbers in one cell, a contact without any, an empty row",
     googleHeader + "Anna Svensson,Anna,Svensson,Mobile,070-111 ::: 070-222,Work,08-333\n"
                    "Mail Only,Mail,Only,,,,\n,,,,,,\nBo Ek,Bo,Ek,,,Home,040-1\n",
     {"--name-column", "Name", "--number-column", "Phone 1 - Value", "--number-column", "Phone 2 - Value"}, 0,
     record("Anna Svensson", "070-111") + record("Anna Svensson", "070-222") + record("Anna Svensson", "08-333") +
         record("Bo Ek", "040-1"),
     "line 3: warning: \"Mail Only\" has no number; skipped"},
    {"Outlook: the name joined from its columns in the order given, empty ones left out",
     "First Name,Middle Name,Last Name,Mobile Phone,Business Phone\nMaria,,Lindqvist,070-1,08-2\nPer,J,Holm,,08-3\n",
     {"--name-column", "Last Name", "--name-column", "First Name", "--name-column", "Middle Name",
      "--number-column", "Mobile Phone", "--number-column", "Business Phone"},
     0, record("Lindqvist Maria", "070-1") + record("Lindqvist Maria", "08-2") + record("Holm Per J", "08-3"), ""},
    {"a number without a name is a problem", "First Name,Mobile\nAnn,1\n,2\n",
     {"--name-column", "First Name", "--number-column", "Mobile"}, 1, "",
     "line 3: a number but no name\n1 problem, nothing was written"},
    {"a header guessed from its number field, with semicolons", "Name;Telefon\nAnna;555 12\n", {"--delimiter", ";"}, 0,
     record("Anna", "555 12"), "line 1 read as a header; --no-header imports it"},
    {"a header guessed with numbered columns", "First,Full Name,E-mail,Mobile\nAnn,Ann Berg,a@b,070-1\n",
     {"--name-column", "2", "--number-column", "4"}, 0, record("Ann Berg", "070-1"),
     "line 1 read as a header; --no-header imports it"},
    {"a column name with a digit in it is no number", googleHeader + "Ann Berg,Ann,Berg,Mobile,070-1,,\n",
     {"--name-column", "1", "--number-column", "5"}, 0, record("Ann Berg", "070-1"),
     "line 1 read as a header; --no-header imports it"},
    {"a number with an extension is a number", "Taxi,555-0100 ext 12\nAnn,1\n", {}, 0,
     record("Taxi", "555-0100 ext 12") + record("Ann", "1"), ""},
    {"no header when the first number holds a digit too", "Ann,1\nBo,2\n", {}, 0, record("Ann", "1") + record("Bo", "2"),
     ""},
    {"--header decides against the guess", "Ann,1\nBo,2\n", {"--header"}, 0, record("Bo", "2"), ""},
    {"empty rows of a plain list are skipped", "Ann,1\n,\n\nBo,2\n", {}, 0, record("Ann", "1") + record("Bo", "2"), ""},
    {"more than two fields on the first line: the columns to choose from are listed",
     "First Name,Last Name,Mobile\nAnn,Berg,1\n", {}, 1, "",
     "line 1: 3 fields, but a line holds 2 (name,number); to read a list with more columns, choose them with "
     "--name-column and --number-column (a header name or a number from 1); line 1 holds 'First Name', 'Last Name', "
     "'Mobile'\nline 2: 3 fields, but a line holds 2 (name,number)\n2 problems, nothing was written"},
    {"semicolons and no commas on every line: they are the delimiter, and this is said", "Ann;1\nBo;2\n", {}, 0,
     record("Ann", "1") + record("Bo", "2"), "read as a list separated by semicolons; --delimiter reads it otherwise"},
    {"tabs and no commas", "Ann\t1\n", {}, 0, record("Ann", "1"),
     "read as a list separated by tabs; --delimiter reads it otherwise"},
    {"lines that disagree give no guess: --delimiter is suggested once", "Ann;1\nBo;2;x\nCid;3\n", {}, 1, "",
     "line 1: 1 field, but a line holds 2 (name,number); its fields are not separated by commas: --delimiter ';' "
     "reads such a list\nline 2: 1 field, but a line holds 2 (name,number)\nline 3: 1 field, but a line holds 2 "
     "(name,number)\n3 problems, nothing was written"},
    {"a comma on the first line outside quotes keeps the comma", "\"Ann;Bo\",1\nCid;2\n", {}, 1, "",
     "line 2: 1 field, but a line holds 2 (name,number); its fields are not separated by commas: --delimiter ';' "
     "reads such a list\n1 problem, nothing was written"},
    {"a tab given as the word", "Ann\t1\nBo\t2\n", {"--delimiter", "tab"}, 0, record("Ann", "1") + record("Bo", "2"), ""},
    {"a tab given as itself", "Ann\t1\n", {"--delimiter", "\t"}, 0, record("Ann", "1"), ""},
    {"Windows-1252 text is named with its conversion", "M\xFCller,1\n", {}, 1, "",
     "line 1, name: not UTF-8 text (byte 0xFC)\nthe list is not UTF-8 text; it looks like WINDOWS-1252, which this "
     "converts: iconv -f WINDOWS-1252 -t UTF-8 l.csv > list-utf8.csv\n1 problem, nothing was written"},
    {"code page 437 text is named with its conversion", "M\x81ller,1\nJ\x81rgen,2\n", {}, 1, "",
     "line 1, name: not UTF-8 text (byte 0x81)\nthe list is not UTF-8 text; it looks like CP437, which this "
     "converts: iconv -f CP437 -t UTF-8 l.csv > list-utf8.csv\nline 2, name: not UTF-8 text (byte 0x81)\n"
     "2 problems, nothing was written"},
    {"a UTF-16 file, told by its byte order mark, is read as the text it stands for",
     utf16(u"Name,Phone\n\u0141ukasz,1\r\n", false), {"--transliterate"}, 0, record("Lukasz", "1"),
     "line 1 read as a header; --no-header imports it\nline 2, name: warning: \"\u0141\" (U+0141), which code page "
     "437 lacks, stored as \"L\" (--transliterate)"},
    {"big-endian UTF-16 holding a card", utf16(u"BEGIN:VCARD\nFN:Ann\nTEL:1\nEND:VCARD\n", true), {}, 0,
     record("Ann", "1"), ""},
    {"UTF-16 that breaks off inside a character", utf16(u"Ann,1\n\xD800", false), {}, 1, "",
     "the list ends inside a UTF-16 character"},
    {"--truncate says what it stored; a number is compacted, not cut",
     "Anna Svensson-Lindqvist-Bergman Ek,070-123 456 789 00\n", {"--truncate"}, 0,
     record("Anna Svensson-Lindqvist-Bergma", "070-12345678900"),
     "line 1, name: warning: cut to 30 characters (--truncate), stored as \"Anna Svensson-Lindqvist-Bergma\"\n"
     "line 1, number: warning: \"070-123 456 789 00\" stored as \"070-12345678900\""},
    {"--transliterate on a list", "\u0141ukasz \u0152uvre,1\n", {"--transliterate"}, 0, record("Lukasz OEuvre", "1"),
     "line 1, name: warning: 2 characters that code page 437 lacks stored as their nearest forms (--transliterate), "
     "the first \"\u0141\" (U+0141) as \"L\""},
};

class SpreadsheetTest : public testsupport::FolderTest {};

// All cases share one folder and one test. The checks are EXPECT, not ASSERT, so a failing case is
// reported under its description and the rest still run.
TEST_F(SpreadsheetTest, ListsFromOtherProgramsAreReadAsTheyAre) {
    for (const ListCase& c : listCases) {
        // A case that succeeded leaves its directory here, and the next one may expect none. For
        // the first case there is nothing to remove, which is no error.
        std::filesystem::remove(folder / "veskaro.dat");
        writeFile(folder / "l.csv", c.list);
        std::vector<std::string> arguments{"import", "l.csv"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_EQ(run.status, c.status) << c.what << ": " << run.err;
        // The whole text is compared, so an additional notice fails the case as surely as a
        // missing one.
        EXPECT_EQ(run.err, c.err.empty() ? std::string() : messagesOf(c.err)) << c.what;
        if (c.status == 0) {
            // Byte for byte, which pins the order of the records and shows that no header line was
            // stored as an entry.
            EXPECT_EQ(readFile(folder / "veskaro.dat"), c.records) << c.what;
        } else {
            EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat")) << c.what;
        }
    }
}

// Both ways of choosing a column are tried, by number and by header name, since each fails at a
// different line.
TEST_F(SpreadsheetTest, AColumnPastTheFieldsALineKeepsIsRefusedNeverEmpty) {
    std::string header;
    std::string row;
    for (int i = 1; i <= 1500; ++i) {
        // Appended piece by piece: g++ 12 warns falsely of a literal plus a string in Release.
        header.append(i > 1 ? "," : "").append("c").append(std::to_string(i));
        // The row reads x,555,x and so on, with "Ann" in field 1200. The number is within the
        // first 1024 fields and the name beyond them, so only the name can be the cause of the
        // refusal.
        row.append(i > 1 ? "," : "").append(i == 1200 ? "Ann" : i == 2 ? "555" : "x");
    }
    writeFile(folder / "wide.csv", header + "\n" + row + "\n");
    const testsupport::RunResult byNumber =
        runDirTool({"import", "wide.csv", "--name-column", "1200", "--number-column", "2", "--header"});
    EXPECT_EQ(byNumber.status, 1);
    EXPECT_EQ(byNumber.err,
              "tolvar-dir: wide.csv: line 2: the name is in field 1200, but only the first 1024 fields of a line are "
              "read\ntolvar-dir: wide.csv: 1 problem, nothing was written\n");
    EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat"));

    const testsupport::RunResult byName =
        runDirTool({"import", "wide.csv", "--name-column", "c1200", "--number-column", "c2"});
    EXPECT_EQ(byName.status, 1);
    // Only the start of the message is looked for, because the list of columns goes on after 'c2'.
    EXPECT_NE(byName.err.find("line 1: the header has no column named 'c1200'; its columns are 'c1', 'c2'"),
              std::string::npos)
        << byName.err;
    EXPECT_FALSE(std::filesystem::exists(folder / "veskaro.dat"));
}

// The same conversion as in the list cases, reached through the two commands that take entries
// from the command line and from an editor.
TEST_F(SpreadsheetTest, AddAndEditTakeNearestFormsTooWhateverTheLocale) {
    // A locale that is not installed has no transliteration of its own.
    const testsupport::ScopedVariable locale("LC_ALL", "xx_XX.UTF-8");
    // Without the option the name is refused. The later comparison with a single record shows that
    // this attempt stored nothing.
    const testsupport::RunResult refused = runDirTool({"add", "\u0141ukasz", "1"});
    EXPECT_EQ(refused.status, 1);
    const testsupport::RunResult added = runDirTool({"add", "\u0141ukasz", "1", "--transliterate"});
    EXPECT_EQ(added.status, 0) << added.err;
    // The message names the field but no file or line, as the entry came from the arguments.
    EXPECT_EQ(added.err,
              "tolvar-dir: name: warning: \"\u0141\" (U+0141), which code page 437 lacks, stored as \"L\" "
              "(--transliterate)\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Lukasz", "1"));

    // The script replaces the whole file it is given, so it has to repeat Lukasz to keep him. The
    // doubled backslashes leave the escapes for the shell's printf, where octal 303 230 gives the
    // bytes C3 98, the UTF-8 form of U+00D8.
    writeFile(folder / "editor.sh", "#!/bin/sh\nprintf 'name,number\\nLukasz,1\\n\\303\\230rsted,2\\n' > \"$1\"\n");
    // The file is written as plain text; without the execute permission it could not be started as
    // an editor.
    std::filesystem::permissions(folder / "editor.sh", std::filesystem::perms::owner_all);
    const testsupport::ScopedVariable editor("VISUAL", (folder / "editor.sh").string());
    const testsupport::RunResult edited = runDirTool({"edit", "--transliterate"});
    EXPECT_EQ(edited.status, 0) << edited.err;
    // U+00D8 is stored as a plain O, and the name,number line that the script wrote did not become
    // a record.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Lukasz", "1") + record("Orsted", "2"));
}

}  // namespace
}  // namespace dirtool
