// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/csv.h"

namespace dirtool {

namespace {

// Reads CSV records one at a time and quotes single fields for writing. readCsvRecord skips empty
// lines, then picks readQuotedField or readPlainField by a field's first character; both leave the
// delimiter or line end unread, and readCsvRecord uses it to decide whether another field follows.
// Bytes past maxFieldBytes are dropped here and mark the field as cut, while reading goes on so
// that the position in the source stays right.
void keep(std::string& field, bool& cut, int c) {
    if (field.size() < maxFieldBytes) {
        field.push_back(static_cast<char>(c));
    } else {
        cut = true;
    }
}

// After a fault the rest of the line is skipped, so the next record is read whole.
void skipRestOfLine(CsvReader& reader) {
    TextInput& source = reader.source;
    for (int c = peekInput(source); c != endOfInput && !isLineEnd(c); c = peekInput(source)) takeInput(source);
    if (peekInput(source) != endOfInput) takeLineEnd(source);
}

bool readQuotedField(CsvReader& reader, std::string& field, bool& cut, CsvError& error) {
    TextInput& source = reader.source;
    // The field can span many lines, so its first line is remembered for the message about a
    // missing closing quote.
    const long startLine = source.line;
    takeInput(source);
    for (;;) {
        const int c = peekInput(source);
        if (c == endOfInput) {
            error = {startLine, "the quoted field that starts here has no closing quote"};
            return false;
        }
        if (c == '"') {
            takeInput(source);
            // A quote followed by another is one quote of the text; a lone one closes the field.
            // Thus "a""b" is read as a"b.
            if (peekInput(source) != '"') break;
            takeInput(source);
            keep(field, cut, '"');
            continue;
        }
        if (isLineEnd(c)) {
            // The line break belongs to the field, as written.
            std::string lineEnd;
            takeLineEnd(source, &lineEnd);
            for (const char e : lineEnd) keep(field, cut, static_cast<unsigned char>(e));
            continue;
        }
        keep(field, cut, c);
        takeInput(source);
    }
    const int next = peekInput(source);
    // Only a delimiter, a line end or the end of the input may follow the closing quote; even a
    // blank before the delimiter is refused.
    if (next != endOfInput && !isLineEnd(next) && next != static_cast<unsigned char>(reader.delimiter)) {
        error = {source.line, "text follows the closing quote of a field"};
        return false;
    }
    return true;
}

bool readPlainField(CsvReader& reader, std::string& field, bool& cut, CsvError& error) {
    TextInput& source = reader.source;
    const int delimiter = static_cast<unsigned char>(reader.delimiter);
    for (int c = peekInput(source); c != endOfInput && !isLineEnd(c) && c != delimiter; c = peekInput(source)) {
        if (c == '"') {
            error = {source.line,
                     "a quote inside a field that does not start with one (quote the field and double the quote)"};
            return false;
        }
        keep(field, cut, c);
        takeInput(source);
    }
    return true;
}

// Lets a quoted field follow a blank after the delimiter, as in a, "b", where the quote must come
// first to be recognised. When the blank is itself the delimiter, skipping it would swallow empty
// fields.
void skipLeadingBlanks(CsvReader& reader) {
    TextInput& source = reader.source;
    if (reader.delimiter == ' ') return;
    while (peekInput(source) == ' ') takeInput(source);
}

}  // namespace

CsvReader startCsv(std::string_view text, char delimiter) {
    CsvReader reader;
    reader.source = textInputOf(text);
    reader.delimiter = delimiter;
    return reader;
}

CsvReader startCsvFile(InputFile& input, char delimiter, std::string lead) {
    CsvReader reader;
    reader.source = textInputFrom(input, std::move(lead));
    reader.delimiter = delimiter;
    return reader;
}

CsvStatus readCsvRecord(CsvReader& reader, CsvRecord& record, CsvError& error) {
    TextInput& source = reader.source;
    while (isLineEnd(peekInput(source))) takeLineEnd(source);
    // Tested before the end of the input, so that a failed read is not reported as the end of the
    // list.
    if (!source.readError.empty()) return CsvStatus::failed;
    if (peekInput(source) == endOfInput) return CsvStatus::end;
    record.fields.clear();
    record.cut.clear();
    record.fieldCount = 0;
    // Taken after the empty lines are skipped, so it is the line where the record itself starts.
    record.line = source.line;
    for (;;) {
        std::string field;
        bool cut = false;
        skipLeadingBlanks(reader);
        const bool read = peekInput(source) == '"' ? readQuotedField(reader, field, cut, error)
                                              : readPlainField(reader, field, cut, error);
        // A failed read outranks a syntax error, which may be no more than its result, such as a
        // quote left open.
        if (!source.readError.empty()) return CsvStatus::failed;
        if (!read) {
            skipRestOfLine(reader);
            return CsvStatus::error;
        }
        if (record.fieldCount < maxKeptFields) {
            record.fields.push_back(std::move(field));
            record.cut.push_back(cut);
        }
        // Counts the fields beyond maxKeptFields too, so fieldCount can be larger than
        // fields.size().
        ++record.fieldCount;
        const int next = peekInput(source);
        if (next == endOfInput) return CsvStatus::record;
        if (isLineEnd(next)) {
            takeLineEnd(source);
            return CsvStatus::record;
        }
        // The loop then reads one more field even if nothing follows, so "a," is a record of two
        // fields, the second empty.
        takeInput(source);  // the delimiter
    }
}

std::string csvField(std::string_view field) {
    // A leading blank needs quotes because skipLeadingBlanks would drop it on reading, and an
    // inner quote because readPlainField refuses it: a"b is written as "a""b".
    const bool quote = field.find_first_of(",\"\r\n") != std::string_view::npos || (!field.empty() && field[0] == ' ');
    if (!quote) return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace dirtool
