#include "tolvar-dir/csv.h"

namespace dirtool {

namespace {

constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

bool atLineEnd(const CsvReader& reader) {
    const char c = reader.text[reader.position];
    return c == '\n' || c == '\r';
}

bool atEnd(const CsvReader& reader) {
    return reader.position >= reader.text.size();
}

// Takes one line end: CR LF, LF or CR.
void skipLineEnd(CsvReader& reader) {
    if (reader.text[reader.position] == '\r' && reader.position + 1 < reader.text.size() &&
        reader.text[reader.position + 1] == '\n') {
        ++reader.position;
    }
    ++reader.position;
    ++reader.line;
}

bool readQuotedField(CsvReader& reader, std::string& field, CsvError& error) {
    const long startLine = reader.line;
    ++reader.position;
    for (;;) {
        if (atEnd(reader)) {
            error = {startLine, "the quoted field that starts here has no closing quote"};
            return false;
        }
        const char c = reader.text[reader.position];
        if (c == '"') {
            if (reader.position + 1 < reader.text.size() && reader.text[reader.position + 1] == '"') {
                field.push_back('"');
                reader.position += 2;
                continue;
            }
            ++reader.position;
            break;
        }
        if (atLineEnd(reader)) {
            // The line break belongs to the field, as written.
            const std::size_t start = reader.position;
            skipLineEnd(reader);
            field.append(reader.text.substr(start, reader.position - start));
            continue;
        }
        field.push_back(c);
        ++reader.position;
    }
    if (!atEnd(reader) && !atLineEnd(reader) && reader.text[reader.position] != ',') {
        error = {reader.line, "text follows the closing quote of a field"};
        return false;
    }
    return true;
}

bool readPlainField(CsvReader& reader, std::string& field, CsvError& error) {
    while (!atEnd(reader) && !atLineEnd(reader) && reader.text[reader.position] != ',') {
        if (reader.text[reader.position] == '"') {
            error = {reader.line,
                     "a quote inside a field that does not start with one (quote the field and double the quote)"};
            return false;
        }
        field.push_back(reader.text[reader.position]);
        ++reader.position;
    }
    return true;
}

}  // namespace

CsvReader startCsv(std::string_view text) {
    CsvReader reader;
    reader.text = text;
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) reader.position = byteOrderMark.size();
    return reader;
}

CsvStatus readCsvRecord(CsvReader& reader, CsvRecord& record, CsvError& error) {
    while (!atEnd(reader) && atLineEnd(reader)) skipLineEnd(reader);
    if (atEnd(reader)) return CsvStatus::end;
    record.fields.clear();
    record.line = reader.line;
    for (;;) {
        std::string field;
        const bool read = !atEnd(reader) && reader.text[reader.position] == '"'
                              ? readQuotedField(reader, field, error)
                              : readPlainField(reader, field, error);
        if (!read) return CsvStatus::error;
        record.fields.push_back(std::move(field));
        if (atEnd(reader)) return CsvStatus::record;
        if (atLineEnd(reader)) {
            skipLineEnd(reader);
            return CsvStatus::record;
        }
        ++reader.position;  // the comma
    }
}

std::string csvField(std::string_view field) {
    if (field.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(field);
    std::string quoted = "\"";
    for (const char c : field) {
        if (c == '"') quoted.push_back('"');
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

}  // namespace dirtool
