// SPDX-License-Identifier: GPL-2.0-or-later
// Reading and writing delimited text: quoted fields may hold the delimiter,
// doubled quotes and line breaks; lines end in CR LF, LF or CR. The reader
// takes its input a chunk at a time, so its memory does not grow with it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/textinput.h"

namespace dirtool {

// Past these a field or a line is counted, not kept: no real field comes
// near them, and they bound the memory a hostile line can take.
constexpr std::size_t maxFieldBytes = 4096;
constexpr std::size_t maxKeptFields = 1024;

struct CsvReader {
    TextInput source;  // the text, or the file a chunk at a time
    char delimiter = ',';
};

struct CsvRecord {
    std::vector<std::string> fields;  // the first maxKeptFields fields
    std::vector<bool> cut;            // for each kept field: longer than maxFieldBytes
    std::size_t fieldCount = 0;       // every field of the line
    long line = 0;                    // where the record starts
};

struct CsvError {
    long line = 0;
    std::string message;
};

// error: a malformed line, skipped (reading goes on at the next line);
// failed: the input cannot be read (source.readError says why).
enum class CsvStatus { record, end, error, failed };

// A reader over text, past its UTF-8 byte order mark if it has one. The
// commands read files (startCsvFile); the reader's tests use this form.
CsvReader startCsv(std::string_view text, char delimiter = ',');
// A reader over a file, read in chunks; lead holds its first bytes when
// they were read already.
CsvReader startCsvFile(InputFile& input, char delimiter = ',', std::string lead = {});

// The next record; empty lines are skipped, and so are blanks at the start
// of a field (quote the field to keep them).
CsvStatus readCsvRecord(CsvReader& reader, CsvRecord& record, CsvError& error);

// The delimiter of a list whose first line, read outside quotes, holds no
// comma but semicolons or tabs (the one it holds more of), where each of the
// next lines of text holds as many: ';', '\t', or 0 when the list gives no
// such sign. complete: text is the whole list, so its last line is whole too.
// Lines past the first few are not looked at.
char guessedDelimiter(std::string_view text, bool complete);

// The field as CSV, quoted when it holds a comma, a quote or a line break,
// or starts with a blank.
std::string csvField(std::string_view field);

}  // namespace dirtool
