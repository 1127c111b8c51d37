#include "tolvar-dir/commands.h"

#include <cstdio>
#include <ostream>
#include <string_view>
#include <unordered_map>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/dirfile.h"

namespace dirtool {

namespace {

constexpr std::string_view programName = "tolvar-dir";
constexpr std::string_view defaultDirectory = "veskaro.dat";
constexpr std::string_view standardStream = "-";
constexpr std::string_view headerName = "name";
constexpr std::string_view headerNumber = "number";
constexpr std::string_view csvHeader = "name,number\n";

struct FieldSpec {
    std::string_view label;
    std::size_t offset;
    std::size_t width;
};

constexpr FieldSpec fieldSpecs[] = {
    {"name", 0, nameWidth},
    {"number", nameWidth, numberWidth},
};

std::string hexByte(int byte) {
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", byte);
    return text;
}

std::string codePointName(char32_t codePoint) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04X", static_cast<unsigned>(codePoint));
    return text;
}

std::string displayName(const std::string& path) {
    return path == standardStream ? "standard input" : path;
}

bool sameAsciiFolded(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        if (x != b[i]) return false;
    }
    return true;
}

bool isHeader(const CsvRecord& record) {
    return record.fields.size() == 2 && sameAsciiFolded(record.fields[0], headerName) &&
           sameAsciiFolded(record.fields[1], headerNumber);
}

std::string fieldFaultText(const EncodedField& field, const FieldSpec& layout) {
    switch (field.fault) {
        case FieldFault::badUtf8:
            return "not UTF-8 text (byte " + hexByte(field.badByte) + ")";
        case FieldFault::missingCharacter: {
            // A control character printed as itself would garble the message.
            const bool printable = field.missing >= 0x20 && field.missing != 0x7F;
            return (printable ? "\"" + utf8Text(field.missing) + "\" (" + codePointName(field.missing) + ")"
                              : codePointName(field.missing)) +
                   " is not in code page 437 (--replace-with C stores C in its place)";
        }
        case FieldFault::tooLong:
            return std::to_string(field.length) + " characters, but " + std::to_string(layout.width) +
                   " fit (--truncate cuts it)";
        case FieldFault::none:
            break;
    }
    return {};
}

// The name with letters a to z in capitals, as the search compares names.
std::string upperName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return upper;
}

bool writeOutput(const CommandLine& line, const std::string& text, std::ostream& out, std::ostream& err) {
    if (line.output.empty() || line.output == standardStream) {
        out << text;
        out.flush();
        if (out) return true;
        err << programName << ": cannot write to standard output\n";
        return false;
    }
    std::string error;
    if (replaceFile(line.output, text, line.force, error)) return true;
    err << programName << ": " << line.output << ": " << error << '\n';
    return false;
}

bool readDirectory(const std::string& path, std::string& data, std::ostream& err) {
    std::string error;
    if (readWholeFile(path, data, error)) return true;
    err << programName << ": " << path << ": " << error << '\n';
    return false;
}

}  // namespace

int runImport(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& input = line.operands.front();
    const std::string output = line.output.empty() ? std::string(defaultDirectory) : line.output;
    const std::string source = displayName(input);
    // Refused before the input is read, so that a long import is not wasted.
    if (!line.force && fileExists(output)) {
        err << programName << ": " << output << ": it exists already (--force replaces it)\n";
        return exitFailed;
    }
    std::string text;
    std::string error;
    if (!readWholeFile(input, text, error)) {
        err << programName << ": " << source << ": " << error << '\n';
        return exitFailed;
    }
    const FieldRules rules{line.truncate, line.replacementByte};
    CsvReader reader = startCsv(text);
    CsvRecord record;
    CsvError csvError;
    std::string directory;
    std::size_t count = 0;
    bool first = true;
    for (;;) {
        const CsvStatus status = readCsvRecord(reader, record, csvError);
        if (status == CsvStatus::end) break;
        if (status == CsvStatus::error) {
            err << programName << ": " << source << ": line " << csvError.line << ": " << csvError.message << '\n';
            return exitFailed;
        }
        const bool header = first && isHeader(record);
        first = false;
        if (header) continue;
        if (record.fields.size() != 2) {
            err << programName << ": " << source << ": line " << record.line << ": " << record.fields.size()
                << (record.fields.size() == 1 ? " field" : " fields")
                << ", but a line holds 2 (name,number)\n";
            return exitFailed;
        }
        if (count == maxRecords) {
            err << programName << ": " << source << ": line " << record.line << ": more than " << maxRecords
                << " records, the most the search reads\n";
            return exitFailed;
        }
        for (std::size_t i = 0; i < 2; ++i) {
            const FieldSpec& layout = fieldSpecs[i];
            const EncodedField field = encodeField(record.fields[i], layout.width, rules);
            if (field.fault != FieldFault::none) {
                err << programName << ": " << source << ": line " << record.line << ", " << layout.label << ": "
                    << fieldFaultText(field, layout) << '\n';
                return exitFailed;
            }
            if (field.firstControlByte >= 0) {
                err << programName << ": " << source << ": line " << record.line << ", " << layout.label
                    << ": warning: holds control byte " << hexByte(field.firstControlByte)
                    << ", which the search shows as no character of its own\n";
            }
            directory += field.bytes;
        }
        ++count;
    }
    if (!replaceFile(output, directory, line.force, error)) {
        err << programName << ": " << output << ": " << error << '\n';
        return exitFailed;
    }
    out << output << ": " << count << (count == 1 ? " record" : " records") << " written\n";
    return exitDone;
}

int runExport(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string input = line.operands.empty() ? std::string(defaultDirectory) : line.operands.front();
    const bool toFile = !line.output.empty() && line.output != standardStream;
    if (toFile && !line.force && fileExists(line.output)) {
        err << programName << ": " << line.output << ": it exists already (--force replaces it)\n";
        return exitFailed;
    }
    std::string data;
    if (!readDirectory(input, data, err)) return exitFailed;
    const std::size_t count = data.size() / recordSize;
    std::string text(csvHeader);
    for (std::size_t n = 0; n < count; ++n) {
        const std::string_view record = std::string_view(data).substr(n * recordSize, recordSize);
        for (const FieldSpec& layout : fieldSpecs) {
            if (layout.offset != 0) text += ',';
            text += csvField(decodeField(record.substr(layout.offset, layout.width)));
        }
        text += '\n';
    }
    if (!writeOutput(line, text, out, err)) return exitFailed;
    const std::size_t partial = data.size() % recordSize;
    if (partial != 0) {
        err << programName << ": " << input << ": the last " << partial << (partial == 1 ? " byte" : " bytes")
            << ", after record " << count << ", form a partial record, which was not exported\n";
        return exitFailed;
    }
    return exitDone;
}

int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string input = line.operands.empty() ? std::string(defaultDirectory) : line.operands.front();
    std::string data;
    if (!readDirectory(input, data, err)) return exitFailed;
    const std::size_t count = data.size() / recordSize;
    const std::size_t partial = data.size() % recordSize;
    std::size_t problems = 0;
    out << input << ": " << count << (count == 1 ? " record" : " records") << '\n';
    if (count > maxRecords) {
        out << "more records than the search reads: at most " << maxRecords << '\n';
        ++problems;
    }
    if (partial != 0) {
        out << "partial record: " << partial << (partial == 1 ? " byte" : " bytes") << " after record " << count
            << '\n';
        ++problems;
    }
    std::unordered_map<std::string, std::vector<std::size_t>> recordsByName;
    std::vector<std::string> namesInOrder;
    for (std::size_t n = 0; n < count; ++n) {
        const std::string_view record = std::string_view(data).substr(n * recordSize, recordSize);
        for (const FieldSpec& layout : fieldSpecs) {
            const std::string_view field = record.substr(layout.offset, layout.width);
            std::size_t first = field.size();
            std::size_t found = 0;
            for (std::size_t i = 0; i < field.size(); ++i) {
                if (!isControlByte(static_cast<std::uint8_t>(field[i]))) continue;
                if (found == 0) first = i;
                ++found;
            }
            if (found == 0) continue;
            const int byte = static_cast<std::uint8_t>(field[first]);
            out << "record " << n + 1 << ", " << layout.label << ": "
                << (byte == 0 ? std::string("zero byte") : "control byte " + hexByte(byte)) << " at column "
                << first + 1;
            if (found > 1) out << " (and " << found - 1 << " more)";
            out << '\n';
            ++problems;
        }
        std::string name = upperName(record.substr(0, nameWidth));
        std::vector<std::size_t>& numbers = recordsByName[name];
        if (numbers.size() == 1) namesInOrder.push_back(std::move(name));
        numbers.push_back(n + 1);
    }
    for (const std::string& name : namesInOrder) {
        const std::vector<std::size_t>& numbers = recordsByName[name];
        const std::size_t firstRecord = numbers.front() - 1;
        out << "duplicate name \"" << decodeField(std::string_view(data).substr(firstRecord * recordSize, nameWidth))
            << "\": records";
        for (std::size_t i = 0; i < numbers.size(); ++i) out << (i == 0 ? " " : ", ") << numbers[i];
        out << '\n';
        ++problems;
    }
    if (problems == 0) {
        out << "no problems found\n";
        return exitDone;
    }
    out << problems << (problems == 1 ? " problem" : " problems") << " found\n";
    return exitFailed;
}

}  // namespace dirtool
