// SPDX-License-Identifier: GPL-2.0-or-later
// The shorter forms of a number, a tel: URI's extension, and the
// delimiter that a list's first lines show.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvar-dir/csv.h"
#include "tolvar-dir/numbers.h"

namespace dirtool {
namespace {

// Checks the text rules import relies on by calling the functions directly, with no tool run and
// no files. Tables of cases cover how a number is shortened step by step, how an extension is
// split off or taken from a tel: URI, and how the delimiter is guessed from the first lines of a
// list. Each failure prints its case, and the loops go on to the next one.
TEST(NumberForms, EachLeavesOutOneMoreKindOfFormattingAndNeverADigit) {
    // Each form builds on the one before, and a step that changes nothing adds none. "+1 (212)
    // 204-34456" loses its blanks, then the hyphen, then the parentheses. Sixteen bare digits give
    // an empty list, although they are too long for the 15-byte field.
    const struct {
        const char* number;
        std::vector<std::string> forms;
    } cases[] = {
        {"+46 70 555 01 02", {"+46705550102"}},
        {"+1 (212) 204-34456", {"+1(212)204-34456", "+1(212)20434456", "+121220434456"}},
        {"0049/30/1234-5678", {"0049/30/12345678", "00493012345678"}},
        {"+33 1 23.45.67.89", {"+33123.45.67.89", "+33123456789"}},
        // The extension first, in its short form, then the blanks.
        {"555-0100 ext. 12", {"555-0100x12", "5550100x12"}},
        {"555-0100 EXT 12", {"555-0100x12", "5550100x12"}},
        {"555 0100 x 12", {"555 0100x12", "5550100x12"}},
        // What is always kept: digits, +, *, #, letters and the pauses.
        {"*31# 1-800-FLOWERS,,12;3", {"*31#1-800-FLOWERS,,12;3", "*31#1800FLOWERS,,12;3"}},
        {"0123456789012345", {}},
        // A blank that does not break, as phones write one, is a blank.
        {"070\u00a0123", {"070123"}},
    };
    for (const auto& c : cases) EXPECT_EQ(compactedForms(c.number), c.forms) << c.number;
}

TEST(NumberForms, AnExtensionFollowsANumber) {
    // The main part loses the blank before the extension, while the extension keeps its own
    // spelling. An x counts only after a number: "x12" has nothing before it and "Box 12" has
    // letters, so both stay whole.
    const struct {
        const char* number;
        const char* main;
        const char* extension;
        const char* digits;
    } cases[] = {
        {"+1 212 555 0100 ext. 102", "+1 212 555 0100", "ext. 102", "102"},
        {"555-0100ext7", "555-0100", "ext7", "7"},
        {"555-0100 X 7", "555-0100", "X 7", "7"},
        {"x12", "x12", "", ""},
        {"555-0100", "555-0100", "", ""},
        {"Box 12", "Box 12", "", ""},
    };
    for (const auto& c : cases) {
        const NumberParts parts = splitExtension(c.number);
        EXPECT_EQ(parts.number, c.main) << c.number;
        EXPECT_EQ(parts.extension, c.extension) << c.number;
        EXPECT_EQ(parts.digits, c.digits) << c.number;
    }
}

TEST(NumberForms, ATelUrisExtensionIsWrittenAfterTheNumber) {
    // The ext parameter is found in either case and becomes x plus its digits; other parameters,
    // such as isub, stay behind it. A semicolon without ext is left alone.
    EXPECT_EQ(telUriNumber("+1-201-555-0123;ext=102"), "+1-201-555-0123x102");
    EXPECT_EQ(telUriNumber("+1-201-555-0123;EXT=7;isub=1"), "+1-201-555-0123x7;isub=1");
    EXPECT_EQ(telUriNumber("+46-8-1"), "+46-8-1");
    EXPECT_EQ(telUriNumber("1;2,3"), "1;2,3");
}

TEST(DelimiterGuess, TheFirstLineOutsideQuotesAndTheNextLinesDecide) {
    const struct {
        const char* what;
        std::string text;
        // False when the text may stop in the middle of a line. The last line is then ignored:
        // "Anna;1;2" has two semicolons against one in the header, which would otherwise spoil the
        // guess.
        bool complete;
        // Zero means that neither a semicolon nor a tab was settled on. Between the two, the more
        // frequent on the first line wins: two tabs beat one semicolon in "Name\tPhone\tA;B".
        char delimiter;
    } cases[] = {
        {"semicolons with quoted text cells", "\"Name\";\"Phone\"\n\"Svensson, Anna\";\"+46 70\"\n", true, ';'},
        {"tabs", "Name\tPhone\r\nAnna\t1\r\n", true, '\t'},
        {"a comma on the first line keeps commas", "Name,Phone;Fax\nAnna,1;2\n", true, 0},
        {"a comma inside quotes counts for nothing", "\"A,B\";1\nC;2\n", true, ';'},
        {"the next lines must agree", "Name;Phone\nAnna;1;2\n", true, 0},
        {"empty lines count for nothing", "Name;Phone\n\n\r\nAnna;1\n", true, ';'},
        {"a quoted line break stays in its line", "Name;Phone\n\"Anna\nSvensson\";1\n", true, ';'},
        {"the last line counts only when the text is whole", "Name;Phone\nAnna;1;2", false, ';'},
        {"the last line of a whole text counts", "Name;Phone\nAnna;1;2", true, 0},
        {"more tabs than semicolons", "Name\tPhone\tA;B\nAnna\t1\tx\n", true, '\t'},
        {"neither", "Anna\nBo\n", true, 0},
        {"nothing", "", true, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(guessedDelimiter(c.text, c.complete), c.delimiter) << c.what;
}

}  // namespace
}  // namespace dirtool
