// SPDX-License-Identifier: GPL-2.0-or-later
// A CSV list as directory records: its columns, its header line, the
// several numbers of one entry, and the lines that hold no entry.
#include "tolvar-dir/csv_list.h"

#include <algorithm>
#include <string_view>
#include <utility>
#include <vector>

#include "tolvar-dir/numbers.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

constexpr std::string_view headerName = "name";
constexpr std::string_view headerNumber = "number";
// Google Contacts joins the numbers of one kind in one cell so.
constexpr std::string_view numberSeparator = " ::: ";
constexpr std::size_t maxListedColumns = 40;

// The chosen columns as 0-based indexes.
struct Columns {
    std::vector<std::size_t> names;
    std::vector<std::size_t> numbers;
};

// What the first line showed about the whole list.
struct ListShape {
    Columns columns;
    // Export's own form, header "name,number": each line a record, empty fields included.
    bool exportForm = false;
    // A list from a program (a header other than export's, or chosen columns):
    // a name without a number is skipped, a number without a name refused.
    bool fromProgram = false;
    bool delimiterNamed = false;  // --delimiter was suggested
};

std::vector<ColumnChoice> nameChoices(const CommandLine& line) {
    return line.nameColumns.empty() ? std::vector<ColumnChoice>{{1, {}}} : line.nameColumns;
}

std::vector<ColumnChoice> numberChoices(const CommandLine& line) {
    return line.numberColumns.empty() ? std::vector<ColumnChoice>{{2, {}}} : line.numberColumns;
}

bool namedColumns(const CommandLine& line) {
    const auto byName = [](const ColumnChoice& choice) { return choice.position == 0; };
    return std::any_of(line.nameColumns.begin(), line.nameColumns.end(), byName) ||
           std::any_of(line.numberColumns.begin(), line.numberColumns.end(), byName);
}

// The columns given by number; those given by name wait for the header.
Columns positionsOf(const CommandLine& line) {
    Columns columns;
    for (const ColumnChoice& choice : nameChoices(line)) columns.names.push_back(choice.position - 1);
    for (const ColumnChoice& choice : numberChoices(line)) columns.numbers.push_back(choice.position - 1);
    return columns;
}

const std::string& fieldAt(const CsvRecord& record, std::size_t index) {
    static const std::string none;
    return index < record.fields.size() ? record.fields[index] : none;
}

// A number holds digits, and more of them than letters ("555-1234 ext 5");
// a column name may hold a digit too ("Phone 1 - Value"), but fewer.
bool looksLikeNumber(std::string_view text) {
    std::size_t digits = 0;
    std::size_t letters = 0;
    for (const char c : text) {
        if (c >= '0' && c <= '9') ++digits;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || static_cast<unsigned char>(c) >= 0x80) ++letters;
    }
    return digits > 0 && digits > letters;
}

bool numbersLookLikeNumbers(const CsvRecord& record, const Columns& columns) {
    return std::any_of(columns.numbers.begin(), columns.numbers.end(),
                       [&](std::size_t index) { return looksLikeNumber(fieldAt(record, index)); });
}

// Export's header: "name" and "number" where the default columns are.
bool isExportHeader(const CsvRecord& first, const CommandLine& line) {
    return !line.columnsGiven && first.fieldCount == 2 && sameName(first.fields[0], headerName) &&
           sameName(first.fields[1], headerNumber);
}

// Whether the header rules decide without the next line: told, implied by
// a column given by name, or "name" and "number" where the chosen columns are.
bool decidedHeader(const CsvRecord& first, const CommandLine& line, const Columns& columns, bool& header) {
    header = true;
    if (line.header == HeaderMode::exportForm) {
        header = isExportHeader(first, line);
        return true;
    }
    if (line.header != HeaderMode::automatic) {
        header = line.header == HeaderMode::present;
        return true;
    }
    if (namedColumns(line) || isExportHeader(first, line)) return true;
    header = line.columnsGiven && columns.names.size() == 1 && columns.numbers.size() == 1 &&
             sameName(fieldAt(first, columns.names[0]), headerName) &&
             sameName(fieldAt(first, columns.numbers[0]), headerNumber);
    return header;
}

std::string columnList(const CsvRecord& header) {
    std::string list;
    for (std::size_t i = 0; i < header.fields.size() && i < maxListedColumns; ++i) {
        list += (i == 0 ? "'" : ", '") + header.fields[i] + "'";
    }
    if (header.fieldCount > maxListedColumns) {
        list += " and " + std::to_string(header.fieldCount - maxListedColumns) + " more";
    }
    return list;
}

bool findColumn(const ColumnChoice& choice, const CsvRecord& header, std::size_t& index) {
    if (choice.position != 0) {
        index = choice.position - 1;
        return true;
    }
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        if (!sameName(header.fields[i], choice.name)) continue;
        index = i;
        return true;
    }
    return false;
}

bool takeHeader(const CsvRecord& header, const CommandLine& line, Columns& columns, Messages& messages) {
    columns = {};
    for (const auto& [choices, indexes] : {std::pair{nameChoices(line), &columns.names},
                                           std::pair{numberChoices(line), &columns.numbers}}) {
        for (const ColumnChoice& choice : choices) {
            std::size_t index = 0;
            if (!findColumn(choice, header, index)) {
                problem(messages, "line " + std::to_string(header.line) + ": the header has no column named '" +
                                      choice.name + "'; its columns are " + columnList(header));
                return false;
            }
            indexes->push_back(index);
        }
    }
    return true;
}

// Whether the list's own rules (delimiter, columns, header) are the user's
// to choose: not for a list in export's form, whose command takes none.
bool listRulesChosen(const CommandLine& line) {
    return line.header != HeaderMode::exportForm;
}

// A line of one field that holds another likely delimiter.
std::string delimiterHint(const CsvRecord& record, const CommandLine& line, ListShape& shape) {
    if (!listRulesChosen(line) || shape.delimiterNamed || line.delimiter != ',' || record.fieldCount != 1) return {};
    const std::string& field = fieldAt(record, 0);
    const char* option = field.find(';') != std::string::npos    ? "--delimiter ';'"
                         : field.find('\t') != std::string::npos ? "--delimiter tab"
                                                                  : nullptr;
    if (option == nullptr) return {};
    shape.delimiterNamed = true;
    return "; its fields are not separated by commas: " + std::string(option) + " reads such a list";
}

bool hasColumns(const CsvRecord& record, const CommandLine& line, ListShape& shape, Messages& messages) {
    const std::string where = "line " + std::to_string(record.line) + ": ";
    const std::string fields = countText(record.fieldCount, "field", "fields");
    if (!line.columnsGiven) {
        if (record.fieldCount == 2) return true;
        std::string text = where + fields + ", but a line holds 2 (name,number)" + delimiterHint(record, line, shape);
        if (record.fieldCount > 2 && record.line == 1 && listRulesChosen(line)) {
            text += "; to read a list with more columns, choose them with --name-column and --number-column "
                    "(a header name or a number from 1); line 1 holds " + columnList(record);
        }
        problem(messages, text);
        return false;
    }
    for (const auto& [label, indexes] : {std::pair{"name", &shape.columns.names},
                                         std::pair{"number", &shape.columns.numbers}}) {
        for (const std::size_t index : *indexes) {
            if (index >= maxKeptFields) {
                problem(messages, where + "the " + std::string(label) + " is in field " + std::to_string(index + 1) +
                                      ", but only the first " + std::to_string(maxKeptFields) +
                                      " fields of a line are read");
                return false;
            }
            if (index < record.fieldCount) continue;
            problem(messages, where + fields + ", but the " + std::string(label) + " is in field " +
                                  std::to_string(index + 1) + delimiterHint(record, line, shape));
            return false;
        }
    }
    return true;
}

bool allFieldsEmpty(const CsvRecord& record) {
    return record.fieldCount == record.fields.size() &&
           std::all_of(record.fields.begin(), record.fields.end(), [](const std::string& f) { return f.empty(); });
}

// The name: the chosen fields joined by one blank, empty ones left out.
std::string joinedName(const CsvRecord& record, const Columns& columns, bool& cut) {
    std::string name;
    cut = false;
    for (const std::size_t index : columns.names) {
        const std::string& field = fieldAt(record, index);
        if (field.empty()) continue;
        if (!name.empty()) name.push_back(' ');
        name += field;
        cut = cut || (index < record.cut.size() && record.cut[index]);
    }
    return name;
}

struct ListedNumber {
    std::string_view text;
    bool cut;
};

// Each non-empty number of the chosen fields, a field holding several split at " ::: ".
std::vector<ListedNumber> numbersOf(const CsvRecord& record, const ListShape& shape) {
    std::vector<ListedNumber> numbers;
    for (const std::size_t index : shape.columns.numbers) {
        std::string_view field = fieldAt(record, index);
        const bool cut = index < record.cut.size() && record.cut[index];
        if (shape.exportForm) {
            numbers.push_back({field, cut});
            continue;
        }
        while (!field.empty()) {
            const std::size_t end = shape.fromProgram ? field.find(numberSeparator) : std::string_view::npos;
            const std::string_view number = field.substr(0, end);
            if (!number.empty()) numbers.push_back({number, cut});
            field = end == std::string_view::npos ? std::string_view() : field.substr(end + numberSeparator.size());
        }
    }
    return numbers;
}

// In a list from a program a number without a digit is a placeholder
// ("n/a", "front desk"): left out with a warning.
void leaveOutDigitless(std::vector<ListedNumber>& numbers, const std::string& where, Messages& messages) {
    const auto noDigit = [](const ListedNumber& number) { return !holdsDigit(number.text); };
    for (const ListedNumber& number : numbers) {
        if (noDigit(number)) warning(messages, where, "number " + quotedValue(number.text) + " holds no digit; skipped");
    }
    numbers.erase(std::remove_if(numbers.begin(), numbers.end(), noDigit), numbers.end());
}

// The records of one line, stored only when the whole line is sound. False
// when the list cannot be read on.
bool takeLine(const CsvRecord& record, const CommandLine& line, const ListShape& shape, Messages& messages,
              Replacement& replacement, ListOutcome& outcome) {
    if (!shape.exportForm && allFieldsEmpty(record)) return true;
    const std::size_t problemsBefore = messages.problems;
    const std::string where = "line " + std::to_string(record.line);
    bool nameCut = false;
    const std::string name = joinedName(record, shape.columns, nameCut);
    std::vector<ListedNumber> numbers = numbersOf(record, shape);
    if (shape.fromProgram) {
        const bool hadNumbers = !numbers.empty();
        leaveOutDigitless(numbers, where, messages);
        if (numbers.empty()) {
            if (!hadNumbers) warning(messages, where, "\"" + name + "\" has no number; skipped");
            return true;
        }
        if (name.empty()) {
            problem(messages, where + ": a number but no name");
            ++outcome.linesLeftOut;
            return true;
        }
    }
    // A plain two-column list keeps a line with an empty number as a record.
    if (numbers.empty()) numbers.push_back({std::string_view(), false});
    std::string nameBytes;
    const bool nameSound =
        encodeOne(name, nameCut && !line.truncate, nameShape, where + ", name", line, messages, nameBytes);
    std::vector<std::string> entry;
    for (const ListedNumber& number : numbers) {
        if (!roomForRecord(outcome.recordsBefore + outcome.records + entry.size(), record.line, messages)) {
            return false;
        }
        std::string bytes = nameBytes;
        const bool numberSound = encodeNumber(number.text, number.cut, where + ", number", line, messages, bytes);
        if (!nameSound || !numberSound) continue;
        entry.push_back(std::move(bytes));
    }
    return storeEntry(entry, problemsBefore, messages, replacement, outcome, outcome.linesLeftOut);
}

}  // namespace

ListOutcome convertList(CsvReader& reader, const CommandLine& line, const std::string& source,
                        Replacement& replacement, std::ostream& err, std::size_t recordsBefore) {
    Messages messages{err, source};
    messages.skipBad = line.skipBad;
    ListOutcome outcome;
    outcome.recordsBefore = recordsBefore;
    ListShape shape{positionsOf(line)};
    CsvRecord record;
    CsvError csvError;
    CsvStatus status = readCsvRecord(reader, record, csvError);
    // The line after the first, read ahead when only it can tell whether the first is a header.
    CsvRecord next;
    CsvError nextError;
    CsvStatus nextStatus = CsvStatus::end;
    bool readAhead = false;
    bool header = false;
    if (status == CsvStatus::record && !decidedHeader(record, line, shape.columns, header)) {
        nextStatus = readCsvRecord(reader, next, nextError);
        readAhead = true;
        header = nextStatus == CsvStatus::record && !numbersLookLikeNumbers(record, shape.columns) &&
                 numbersLookLikeNumbers(next, shape.columns);
        if (header) note(messages, "line " + std::to_string(record.line) + " read as a header; --no-header imports it");
    }
    shape.exportForm = line.header == HeaderMode::exportForm ||
                       (header && status == CsvStatus::record && isExportHeader(record, line));
    shape.fromProgram = !shape.exportForm && (header || line.columnsGiven);
    bool first = true;
    while (!outcome.stopped && status != CsvStatus::end) {
        if (status == CsvStatus::failed) {
            problem(messages, reader.source.readError);
            outcome.stopped = true;
        } else if (status == CsvStatus::error) {
            problem(messages, "line " + std::to_string(csvError.line) + ": " + csvError.message);
            ++outcome.linesLeftOut;
            // Without its header line a list read by column names cannot be read on.
            outcome.stopped = first && namedColumns(line);
        } else if (first && header) {
            outcome.stopped = !takeHeader(record, line, shape.columns, messages);
        } else if (hasColumns(record, line, shape, messages)) {
            outcome.stopped = !takeLine(record, line, shape, messages, replacement, outcome);
        } else {
            ++outcome.linesLeftOut;
        }
        first = false;
        if (readAhead) {
            std::swap(record, next);
            csvError = nextError;
            status = nextStatus;
            readAhead = false;
        } else if (!outcome.stopped) {
            status = readCsvRecord(reader, record, csvError);
        }
    }
    finishOutcome(messages, outcome);
    return outcome;
}

}  // namespace dirtool
