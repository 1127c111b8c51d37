// Reading and writing comma-separated text: quoted fields may hold commas,
// doubled quotes and line breaks; lines end in CR LF, LF or CR.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dirtool {

struct CsvReader {
    std::string_view text;
    std::size_t position = 0;
    long line = 1;  // the line that the byte at position lies on
};

struct CsvRecord {
    std::vector<std::string> fields;
    long line = 0;  // where the record starts
};

struct CsvError {
    long line = 0;
    std::string message;
};

enum class CsvStatus { record, end, error };

// A reader over text, past its UTF-8 byte order mark if it has one.
CsvReader startCsv(std::string_view text);

// The next record; empty lines are skipped.
CsvStatus readCsvRecord(CsvReader& reader, CsvRecord& record, CsvError& error);

// The field as CSV, quoted when it holds a comma, a quote or a line break.
std::string csvField(std::string_view field);

}  // namespace dirtool
