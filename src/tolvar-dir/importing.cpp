// The rules that turn a CSV list into directory records, shared by import
// and edit: columns, the header line, each field's fit, and the messages.
#include <cstdio>
#include <ostream>

#include "tolvar-dir/list_conversion.h"

#include "platform/cp437.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

// Enough to fix a list in one round; the rest are counted.
constexpr std::size_t maxReportedProblems = 20;
constexpr std::size_t maxReportedWarnings = 100;
constexpr std::string_view headerName = "name";
constexpr std::string_view headerNumber = "number";

struct FieldShape {
    std::string_view label;
    std::size_t width;
};

constexpr FieldShape nameShape{"name", nameWidth};
constexpr FieldShape numberShape{"number", numberWidth};

// Holds references, so the stream and the source string must outlive it. Beyond the tally,
// problems is also a switch: once it is above zero, takeRecord hands nothing more to the
// replacement.
struct Messages {
    std::ostream& err;
    const std::string& source;
    std::size_t problems = 0;
    std::size_t warnings = 0;
    // Set beside a count in problems, so that a caller can tell an output that failed from a list
    // that is at fault.
    bool writeFailed = false;
};

// One message about the list, "tolvar-dir: SOURCE: TEXT" where it has a source.
void sayAboutList(const Messages& messages, const std::string& text) {
    if (messages.source.empty()) {
        sayLine(messages.err, text);
    } else {
        say(messages.err, messages.source, text);
    }
}

void problem(Messages& messages, const std::string& text) {
    // Counted before the comparison, so the 20th problem is still shown and the 21st only raises
    // the count that summary reports.
    if (++messages.problems > maxReportedProblems) return;
    sayAboutList(messages, text);
}

void warning(Messages& messages, const std::string& where, const std::string& text) {
    if (++messages.warnings > maxReportedWarnings) return;
    sayAboutList(messages, where + ": warning: " + text);
}

// Called once the reading is over, as it works from the final counts. With 23 problems it says
// "and 3 more problems (23 in all)", then "23 problems, nothing was written". A single problem
// gets no closing line, since its own message has just been shown.
void summary(const Messages& messages) {
    const auto more = [&](std::size_t count, std::size_t shown, std::string_view one, std::string_view many) {
        if (count <= shown) return;
        sayAboutList(messages, "and " + std::to_string(count - shown) + " more " +
                                   std::string(count - shown == 1 ? one : many) + " (" + std::to_string(count) +
                                   " in all)");
    };
    more(messages.problems, maxReportedProblems, "problem", "problems");
    more(messages.warnings, maxReportedWarnings, "warning", "warnings");
    if (messages.problems > 1) {
        sayAboutList(messages, countText(messages.problems, "problem", "problems") + ", nothing was written");
    }
}

std::string codePointName(char32_t codePoint) {
    // Even a full 32-bit value takes only 11 of the 16: "U+", eight hex digits and the terminating
    // null.
    char text[16];
    (void)std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));  // always fits
    return text;
}

// A character as a message shows it: a control character printed as itself would garble it.
std::string characterName(char32_t codePoint) {
    const bool printable = codePoint >= 0x20 && codePoint != 0x7F;
    if (!printable) return codePointName(codePoint);
    // The code point follows the character to tell lookalikes apart: é becomes "é" (U+00E9), while
    // a tab, returned above, is just U+0009.
    std::string name(1, '"');
    name += utf8Text(codePoint);
    name += "\" (";
    name += codePointName(codePoint);
    name += ')';
    return name;
}

std::string fieldFaultText(const EncodedField& field, const FieldShape& shape, bool cut) {
    // Tested before the fault, because a cut field was encoded from its kept start alone: a length
    // or fault found there would not describe the whole field.
    if (cut) {
        return "more than " + std::to_string(maxFieldBytes) + " bytes, but " + std::to_string(shape.width) +
               " characters fit (--truncate cuts it)";
    }
    switch (field.fault) {
        case FieldFault::badUtf8: return "not UTF-8 text (byte " + hexText(field.badByte) + ")";
        case FieldFault::missingCharacter:
            return characterName(field.missing) + " is not in code page 437 (--replace-with C stores C in its place)";
        case FieldFault::tooLong:
            return std::to_string(field.length) + " characters, but " + std::to_string(shape.width) +
                   " fit (--truncate cuts it)";
        case FieldFault::none: break;
    }
    return {};
}

// The 0-based index of the column, or false when a header does not name it.
bool findColumn(const ColumnChoice& choice, const CsvRecord& header, std::size_t& index) {
    // Positions count from 1, and 0 means the column was given by name. Position 3 gives index 2
    // without a look at the header.
    if (choice.position != 0) {
        index = choice.position - 1;
        return true;
    }
    // When a header repeats a name, the leftmost column wins.
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        if (sameName(header.fields[i], choice.name)) {
            index = i;
            return true;
        }
    }
    return false;
}

struct Columns {
    std::size_t name = 0;
    std::size_t number = 1;
};

bool namedColumns(const CommandLine& line) {
    return line.nameColumn.position == 0 || line.numberColumn.position == 0;
}

// Whether the first record is a header: told, implied by a column given by
// name, or the default column names where the chosen columns are.
bool isHeader(const CsvRecord& first, const CommandLine& line) {
    // The order matters. An explicit choice settles it first; then a column given by name needs a
    // header to be found in. Past these two tests both positions are at least 1, so the
    // subtractions below cannot wrap.
    if (line.header != HeaderMode::automatic) return line.header == HeaderMode::present;
    if (namedColumns(line)) return true;
    const std::size_t name = line.nameColumn.position - 1;
    const std::size_t number = line.numberColumn.position - 1;
    // Without chosen columns the list must have exactly two fields, so a first line
    // "name,number,room" is not taken as a header and goes on to hasColumns, which refuses it.
    if (!line.columnsGiven && first.fieldCount != 2) return false;
    // The bounds are checked against the fields kept, which can be fewer than fieldCount, before
    // either one is indexed.
    return name < first.fields.size() && number < first.fields.size() &&
           sameName(first.fields[name], headerName) && sameName(first.fields[number], headerNumber);
}

bool takeHeader(const CsvRecord& header, const CommandLine& line, Columns& columns, Messages& messages) {
    // The pairs hold pointers, so findColumn writes straight into columns. A column given by
    // position gets the same index again; one given by name gets its real index here.
    for (const auto& [choice, index] : {std::pair{&line.nameColumn, &columns.name},
                                        std::pair{&line.numberColumn, &columns.number}}) {
        if (findColumn(*choice, header, *index)) continue;
        problem(messages, "line " + std::to_string(header.line) + ": the header has no column named '" +
                              choice->name + "'");
        // Ends at the first name not found, so a second missing name is not reported. The caller
        // then stops the list, as no later line could be read without the index.
        return false;
    }
    return true;
}

bool hasColumns(const CsvRecord& record, const CommandLine& line, const Columns& columns, Messages& messages) {
    const std::string where = "line " + std::to_string(record.line) + ": ";
    const std::string fields = countText(record.fieldCount, "field", "fields");
    // By default a line must hold exactly two fields. With chosen columns it only has to reach
    // them, and further fields are ignored: with the number in column 5, a line of three gives "3
    // fields, but the number is in field 5".
    if (!line.columnsGiven) {
        if (record.fieldCount == 2) return true;
        problem(messages, where + fields + ", but a line holds 2 (name,number)");
        return false;
    }
    for (const auto& [shape, index] : {std::pair{&nameShape, columns.name}, std::pair{&numberShape, columns.number}}) {
        if (index < record.fieldCount) continue;
        problem(messages, where + fields + ", but the " + std::string(shape->label) + " is in field " +
                              std::to_string(index + 1));
        return false;
    }
    return true;
}

// For a field that was accepted. Warnings do not touch problems, so the record is still written.
// The replacement byte is turned back into Unicode through the code page table, to show the
// character that was stored.
void warnOfChanges(const EncodedField& field, const CommandLine& line, const std::string& where, Messages& messages) {
    if (field.truncated) warning(messages, where, "cut to " + std::to_string(field.used) + " characters (--truncate)");
    if (field.replaced == 1) {
        warning(messages, where,
                characterName(field.firstReplaced) + ", which code page 437 lacks, stored as \"" +
                    utf8Text(platform::cp437ToUnicode[line.replacementByte]) + "\" (--replace-with)");
    } else if (field.replaced > 1) {
        warning(messages, where,
                std::to_string(field.replaced) + " characters that code page 437 lacks stored as \"" +
                    utf8Text(platform::cp437ToUnicode[line.replacementByte]) + "\" (--replace-with), the first " +
                    characterName(field.firstReplaced));
    }
    // Looks at the encoded bytes, not the list's text, so it tells what the record will really
    // hold.
    const std::string controls = controlBytesText(field.bytes);
    if (!controls.empty()) warning(messages, where, "holds " + controls);
}

// One field's bytes appended to bytes, or false with the problem reported.
bool encodeOne(std::string_view text, bool cut, const FieldShape& shape, const std::string& where,
               const CommandLine& line, Messages& messages, std::string& bytes) {
    // On failure bytes is left as it was, and no warnings are given for a field that is refused
    // anyway.
    const EncodedField field = encodeField(text, shape.width, FieldRules{line.truncate, line.replacementByte});
    if (cut || field.fault != FieldFault::none) {
        problem(messages, where + ": " + fieldFaultText(field, shape, cut));
        return false;
    }
    warnOfChanges(field, line, where, messages);
    bytes += field.bytes;
    return true;
}

// The record's 45 bytes, or false with the problems reported.
bool encodeRecord(const CsvRecord& record, const CommandLine& line, const Columns& columns, Messages& messages,
                  std::string& bytes) {
    bytes.clear();
    // A flag instead of an early return, so that a line with a bad name and a bad number has both
    // reported. After a failure bytes may hold one field alone and must not be written.
    bool sound = true;
    // The name comes before the number because encodeOne appends, and this order becomes the
    // record's layout.
    for (const auto& [shape, index] : {std::pair{&nameShape, columns.name}, std::pair{&numberShape, columns.number}}) {
        const std::string where = "line " + std::to_string(record.line) + ", " + std::string(shape->label);
        // A field past the kept columns is empty: hasColumns made sure it exists.
        const std::string& text = index < record.fields.size() ? record.fields[index] : std::string();
        // With --truncate the kept start counts as the field's text, so its having been cut is no
        // problem.
        const bool cut = index < record.cut.size() && record.cut[index] && !line.truncate;
        if (!encodeOne(text, cut, *shape, where, line, messages, bytes)) sound = false;
    }
    return sound;
}

// One data record: counted, and written while the list has shown no
// problem (after one nothing will be written, so there is no need to).
// False when the list cannot be read on. bytes is the caller's, reused from
// record to record.
bool takeRecord(const CsvRecord& record, const CommandLine& line, const Columns& columns, Messages& messages,
                Replacement& replacement, std::size_t& records, std::string& bytes) {
    // Tested before encoding: the record that brings the count to maxRecords is accepted, and the
    // next one stops the list. Records refused for a bad field do not use up the limit.
    if (records == maxRecords) {
        problem(messages, "line " + std::to_string(record.line) + ": more than " + std::to_string(maxRecords) +
                              " records, the most the search reads");
        return false;
    }
    // A bad field returns true, so reading goes on and later lines can report their problems in
    // the same run.
    if (!encodeRecord(record, line, columns, messages, bytes)) return true;
    // Counted ahead of the test for earlier problems, so the limit holds for the whole list even
    // when nothing is being written any more.
    ++records;
    if (messages.problems > 0) return true;
    std::string error;
    if (!writeReplacement(replacement, bytes, error)) {
        // Said directly instead of through problem, which would put the list's name on a fault of
        // the output. This point is reached only with no problem counted, so the count becomes 1
        // and summary adds no closing line.
        say(messages.err, replacement.target.shown, error);
        ++messages.problems;
        messages.writeFailed = true;
        return false;
    }
    return true;
}

}  // namespace

bool encodeArgumentFields(std::string_view name, std::string_view number, const CommandLine& line,
                          std::string& bytes, std::ostream& err) {
    // A named string, because Messages keeps a reference to it. Being empty, it makes sayAboutList
    // leave out the source.
    const std::string noSource;
    Messages messages{err, noSource};
    bytes.clear();
    // Both results are taken before they are combined; calling encodeOne inside the && would hide
    // a bad number behind a bad name.
    const bool nameSound = encodeOne(name, false, nameShape, "name", line, messages, bytes);
    const bool numberSound = encodeOne(number, false, numberShape, "number", line, messages, bytes);
    return nameSound && numberSound;
}

// Reads to the end of the list or to a fault that stops it, passing each data line through
// hasColumns and then takeRecord. It neither starts nor finishes the replacement: sound records
// before the first problem may already be in it, so the outcome has to be checked before it is
// finished.
ListOutcome convertList(CsvReader& reader, const CommandLine& line, const std::string& source,
                        Replacement& replacement, std::ostream& err) {
    Messages messages{err, source};
    ListOutcome outcome;
    // A column given by name has position 0, which wraps to a huge index here until takeHeader
    // puts in the one found.
    Columns columns{line.nameColumn.position - 1, line.numberColumn.position - 1};
    CsvRecord record;
    CsvError csvError;
    std::string bytes;
    bool first = true;
    while (!outcome.stopped) {
        const CsvStatus status = readCsvRecord(reader, record, csvError);
        if (status == CsvStatus::end) break;
        if (status == CsvStatus::failed) {
            problem(messages, reader.readError);
            outcome.stopped = true;
            break;
        }
        // The status is tested before isHeader, which reads the record's fields; after an error
        // there may be no sound record to look at.
        const bool header = first && status == CsvStatus::record && isHeader(record, line);
        const bool wasFirst = first;
        first = false;
        if (status == CsvStatus::error) {
            problem(messages, "line " + std::to_string(csvError.line) + ": " + csvError.message);
            // Without its header line a list read by column names cannot be read on.
            outcome.stopped = wasFirst && namedColumns(line);
            continue;
        }
        if (header) {
            // A header line is not stored or counted as a record; it only settles the columns.
            outcome.stopped = !takeHeader(record, line, columns, messages);
            continue;
        }
        if (!hasColumns(record, line, columns, messages)) continue;
        outcome.stopped = !takeRecord(record, line, columns, messages, replacement, outcome.records, bytes);
    }
    // Also reached after a stop, so the closing counts are given however the loop ended.
    summary(messages);
    outcome.problems = messages.problems;
    outcome.writeFailed = messages.writeFailed;
    return outcome;
}

}  // namespace dirtool
