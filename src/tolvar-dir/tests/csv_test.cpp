/*
 * Checks the CSV reader and the field writer against tables of short texts. The reading tests
 * compare whole parsed results, line numbers included, or the line and message of the first error.
 * The writing test feeds what csvField gives back through the same parse helper, so reader and
 * writer must agree.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvar-dir/csv.h"

namespace dirtool {
namespace {

struct ParsedLine {
    long line;
    std::vector<std::string> fields;
    // EXPECT_EQ on the vectors needs this; it compares the line number as well as the fields.
    bool operator==(const ParsedLine&) const = default;
};

std::vector<ParsedLine> parseAll(std::string_view text) {
    std::vector<ParsedLine> lines;
    CsvReader reader = startCsv(text);
    CsvRecord record;
    CsvError error;
    for (;;) {
        const CsvStatus status = readCsvRecord(reader, record, error);
        if (status == CsvStatus::end) break;
        EXPECT_EQ(status, CsvStatus::record) << "line " << error.line << ": " << error.message;
        // EXPECT_EQ does not leave the function, so the loop has to stop here itself after an
        // error.
        if (status != CsvStatus::record) break;
        lines.push_back({record.line, record.fields});
    }
    return lines;
}

// GoogleTest finds this by its name and argument type and uses it to show a ParsedLine when a
// comparison fails.
void PrintTo(const ParsedLine& line, std::ostream* out) {
    *out << "line " << line.line << ":";
    for (const std::string& field : line.fields) *out << " [" << field << "]";
}

TEST(CsvReading, SplitsRecordsAndFields) {
    const struct {
        const char* text;
        std::vector<ParsedLine> expected;
    } cases[] = {
        {"a,b\n", {{1, {"a", "b"}}}},
        {"a,b", {{1, {"a", "b"}}}},
        {"a,b\r\nc,d\r\n", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"a,b\rc,d", {{1, {"a", "b"}}, {2, {"c", "d"}}}},
        {"\"x,y\",\"say \"\"hi\"\"\"\n", {{1, {"x,y", "say \"hi\""}}}},
        {"\"two\r\nlines\",n\nnext,1\n", {{1, {"two\r\nlines", "n"}}, {3, {"next", "1"}}}},
        {",\n", {{1, {"", ""}}}},
        {"a,", {{1, {"a", ""}}}},
        {"\"\",\"\"\n", {{1, {"", ""}}}},
        {"\n\r\n\na,b\n\n", {{4, {"a", "b"}}}},
        {"\xEF\xBB\xBFname,number\n", {{1, {"name", "number"}}}},
        {"a,b,c\nd\n", {{1, {"a", "b", "c"}}, {2, {"d"}}}},
        // Blanks after the delimiter are spacing; a quoted field keeps its own.
        {" a , b \n", {{1, {"a ", "b "}}}},
        {"Anna Svensson, 555-1234\n", {{1, {"Anna Svensson", "555-1234"}}}},
        {"a,  \"  b, c\"\n", {{1, {"a", "  b, c"}}}},
        {"\xEF\xBB\xBF", {}},
        {"", {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parseAll(c.text), c.expected) << "text: " << c.text;
    }
}

TEST(CsvReading, NamesTheLineOfMalformedText) {
    const struct {
        const char* text;
        long line;
        const char* message;
    } cases[] = {
        {"a,b\n\"abc,d\ne,f\n", 2, "no closing quote"},
        {"a,b\nc\"d,e\n", 2, "a quote inside a field"},
        {"\"ab\"c,d\n", 1, "text follows the closing quote"},
        {"a,b\n\"multi\nline\"x,1\n", 3, "text follows the closing quote"},
        {"a,\"b\" \n", 1, "text follows the closing quote"},
    };
    for (const auto& c : cases) {
        CsvReader reader = startCsv(c.text);
        CsvRecord record;
        CsvError error;
        CsvStatus status;
        // Sound records before the fault are read and dropped; the loop ends at the first error,
        // or at the end, which then fails the check below.
        do {
            status = readCsvRecord(reader, record, error);
        } while (status == CsvStatus::record);
        EXPECT_EQ(status, CsvStatus::error) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << " gave: " << error.message;
    }
}

// Leading blanks need quotes because the reader drops blanks after a delimiter; trailing ones
// survive without.
TEST(CsvWriting, QuotesOnlyWhatNeedsItAndReadsBackTheSame) {
    const struct {
        const char* field;
        const char* written;
    } cases[] = {
        {"plain", "plain"},
        {"", ""},
        {"  spaced  ", "\"  spaced  \""},
        {"trailing  ", "trailing  "},
        {"Lee, Ann", "\"Lee, Ann\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"line\nbreak", "\"line\nbreak\""},
        {"M\u00fcller", "M\u00fcller"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(csvField(c.field), c.written);
        // The field stands twice, so it is read back both at the start of a line and after a
        // comma.
        const std::string line = csvField(c.field) + "," + csvField(c.field) + "\n";
        const std::vector<ParsedLine> expected = {{1, {c.field, c.field}}};
        EXPECT_EQ(parseAll(line), expected) << line;
    }
}

}  // namespace
}  // namespace dirtool
