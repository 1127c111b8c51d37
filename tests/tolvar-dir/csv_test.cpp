// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "tolvar-dir/csv.h"

namespace dirtool {
namespace {

// Checks a CSV reader and writer against texts whose records are known. parseAll reads a text in
// memory and parseFile reads a file, and both collect what readCsvRecord gives as ParsedLine
// values, so the two ways of reading can be compared. A reader is started once and then asked for
// records until it answers with end or error. The writing test feeds the result of csvField back
// through parseAll, so a field has to survive the round trip.
struct ParsedLine {
    long line;
    std::vector<std::string> fields;
    bool operator==(const ParsedLine&) const = default;
};

// An error fails the running test but still returns the records read before it, so the caller's
// comparison shows how far the reader came.
std::vector<ParsedLine> parseAll(std::string_view text) {
    std::vector<ParsedLine> lines;
    CsvReader reader = startCsv(text);
    CsvRecord record;
    CsvError error;
    for (;;) {
        const CsvStatus status = readCsvRecord(reader, record, error);
        if (status == CsvStatus::end) break;
        EXPECT_EQ(status, CsvStatus::record) << "line " << error.line << ": " << error.message;
        if (status != CsvStatus::record) break;
        lines.push_back({record.line, record.fields});
    }
    return lines;
}

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParsedLine. Without it a failed comparison prints raw bytes.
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
        // Sound records ahead of the fault are passed over; the loop ends at the first answer that
        // is not a record.
        do {
            status = readCsvRecord(reader, record, error);
        } while (status == CsvStatus::record);
        EXPECT_EQ(status, CsvStatus::error) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text;
        EXPECT_NE(error.message.find(c.message), std::string::npos) << c.text << " gave: " << error.message;
    }
}

std::vector<ParsedLine> parseFile(const std::string& path) {
    std::vector<ParsedLine> lines;
    InputFile input;
    std::string error;
    EXPECT_TRUE(openInput(path, input, error)) << error;
    CsvReader reader = startCsvFile(input);
    CsvRecord record;
    CsvError csvError;
    while (readCsvRecord(reader, record, csvError) == CsvStatus::record) lines.push_back({record.line, record.fields});
    closeInput(input);
    return lines;
}

class CsvFileTest : public testsupport::FolderTest {};

TEST_F(CsvFileTest, ALineEndOrAQuotedFieldAcrossAChunkEdgeReadsAsInOnePiece) {
    // The file is read in chunks of 65536 bytes: put each awkward spot on the edge.
    const std::string tail = "\"two\r\nlines, \"\"q\"\"\",  x\r\nlast,\"\"\r\n";
    // The padding ends at offset 65536 - shift, so the tail's byte number shift is the first of
    // the second chunk. With shift 5 the tail starts at 65531, its first CR is byte 65535 and the
    // LF that belongs to it is byte 65536.
    for (std::size_t shift = 0; shift < tail.size(); ++shift) {
        std::string text = "\xEF\xBB\xBF";
        while (text.size() + 10 < 65536 - shift) text += "abc,defg\r\n";
        text += std::string(65536 - shift - text.size() - 1, 'z') + "\n";
        text += tail;
        testsupport::writeFile(folder / "l.csv", text);
        const std::vector<ParsedLine> whole = parseAll(text);
        ASSERT_FALSE(whole.empty());
        // The line number is taken from the result itself, so this compares the fields alone.
        EXPECT_EQ(whole.back(), (ParsedLine{whole.back().line, {"last", ""}}));
        EXPECT_EQ(parseFile((folder / "l.csv").string()), whole) << "shift " << shift;
    }
}

TEST(CsvReading, TakesTheDelimiterGiven) {
    CsvReader reader = startCsv("Anna Svensson; 555,12;x\n\"a;b\";c\n", ';');
    CsvRecord record;
    CsvError error;
    ASSERT_EQ(readCsvRecord(reader, record, error), CsvStatus::record);
    EXPECT_EQ(record.fields, (std::vector<std::string>{"Anna Svensson", "555,12", "x"}));
    ASSERT_EQ(readCsvRecord(reader, record, error), CsvStatus::record);
    EXPECT_EQ(record.fields, (std::vector<std::string>{"a;b", "c"}));
    EXPECT_EQ(readCsvRecord(reader, record, error), CsvStatus::end);
}

TEST(CsvReading, AHugeLineIsCountedNotKept) {
    std::string text(maxFieldBytes + 10, 'x');
    // One field is there already, so maxKeptFields + 5 more make maxKeptFields + 6. All of them
    // are counted, but the list stops at maxKeptFields and the first field at maxFieldBytes.
    for (std::size_t i = 0; i < maxKeptFields + 5; ++i) text += ",y";
    CsvReader reader = startCsv(text + "\nnext,1\n");
    CsvRecord record;
    CsvError error;
    ASSERT_EQ(readCsvRecord(reader, record, error), CsvStatus::record);
    EXPECT_EQ(record.fieldCount, maxKeptFields + 6);
    EXPECT_EQ(record.fields.size(), maxKeptFields);
    EXPECT_EQ(record.fields[0].size(), maxFieldBytes);
    EXPECT_TRUE(record.cut[0]);
    EXPECT_FALSE(record.cut[1]);
    // The rest of the huge line has to be skipped up to its end, or this record would begin inside
    // it.
    ASSERT_EQ(readCsvRecord(reader, record, error), CsvStatus::record);
    EXPECT_EQ(record.fields, (std::vector<std::string>{"next", "1"}));
}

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
        // The field is written twice because its place matters: blanks after a delimiter are
        // dropped unless quoted. The pair also keeps the empty field readable, since an empty line
        // alone would give no record.
        const std::string line = csvField(c.field) + "," + csvField(c.field) + "\n";
        const std::vector<ParsedLine> expected = {{1, {c.field, c.field}}};
        EXPECT_EQ(parseAll(line), expected) << line;
    }
}

}  // namespace
}  // namespace dirtool
