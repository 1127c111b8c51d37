// import, export and check: the commands that read one file and write another.
#include "tolvar-dir/commands.h"

#include <ostream>
#include <sstream>
#include <unordered_map>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/import_rules.h"
#include "tolvar-dir/list_conversion.h"
#include "tolvar-dir/listformat.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {

namespace {

constexpr std::string_view standardStream = "-";
// Export's lines go out in pieces of about this size.
constexpr std::size_t exportChunk = recordSize * 1456;

std::string displayName(const std::string& path) {
    return path == standardStream ? std::string(standardInputName) : path;
}

std::string directoryOperand(const CommandLine& line) {
    return line.operands.empty() ? defaultDirectoryPath() : line.operands.front();
}

// The output of import: refused when it exists and holds records, unless forced.
bool prepareImportTarget(const CommandLine& line, const std::string& output, OutputTarget& target, std::ostream& err) {
    std::string error;
    if (!findTarget(output, target, error)) {
        say(err, output, error);
        return false;
    }
    if (target.exists && target.size > 0 && !line.force) {
        say(err, output, "it exists already (--force replaces it)");
        return false;
    }
    return true;
}

bool writeText(std::ostream& out, Replacement* replacement, std::string_view text, std::string& error) {
    if (replacement != nullptr) return writeReplacement(*replacement, text, error);
    out << text;
    // Standard output's failure is reported once, at the end of the run.
    error.clear();
    return static_cast<bool>(out);
}

// The export lines of every whole record; false on a read or write failure.
bool exportRecords(RecordReader& records, bool cards, std::ostream& out, Replacement* replacement,
                   std::string& error, std::string& failedPath, std::size_t& count) {
    std::string text(cards ? std::string_view() : csvHeader);
    std::string_view record;
    while (nextRecord(records, record)) {
        ++count;
        text += cards ? vcardOf(record) : csvLine(record) + '\n';
        if (text.size() < exportChunk) continue;
        if (!writeText(out, replacement, text, error)) return false;
        text.clear();
    }
    if (!records.error.empty()) {
        error = records.error;
        failedPath.clear();
        return false;
    }
    return writeText(out, replacement, text, error);
}

void reportControlBytes(std::size_t recordNumber, std::string_view record, std::ostream& out, std::size_t& problems) {
    const struct {
        std::string_view label;
        std::size_t offset;
        std::size_t width;
    } fields[] = {{"name", 0, nameWidth}, {"number", nameWidth, numberWidth}};
    for (const auto& field : fields) {
        const std::string text = controlBytesText(record.substr(field.offset, field.width));
        if (text.empty()) continue;
        out << "record " << recordNumber << ", " << field.label << ": " << text << '\n';
        ++problems;
    }
}

struct NameOccurrences {
    std::unordered_map<std::string, std::vector<std::size_t>> recordsByName;
    std::vector<std::string> namesInOrder;  // each name that occurs twice, in the order of its second record
    std::unordered_map<std::string, std::string> shownName;
};

void noteName(NameOccurrences& names, std::size_t recordNumber, std::string_view record) {
    std::string name = upperName(record.substr(0, nameWidth));
    std::vector<std::size_t>& numbers = names.recordsByName[name];
    if (numbers.empty()) names.shownName[name] = decodeField(record.substr(0, nameWidth));
    if (numbers.size() == 1) names.namesInOrder.push_back(name);
    numbers.push_back(recordNumber);
}

void reportDuplicates(const NameOccurrences& names, std::ostream& out, std::size_t& problems) {
    for (const std::string& name : names.namesInOrder) {
        const std::vector<std::size_t>& numbers = names.recordsByName.at(name);
        out << "duplicate name \"" << names.shownName.at(name) << "\": records";
        for (std::size_t i = 0; i < numbers.size(); ++i) out << (i == 0 ? " " : ", ") << numbers[i];
        out << '\n';
        ++problems;
    }
}

}  // namespace

int runImport(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string& input = line.operands.front();
    const std::string output = line.output.empty() ? defaultDirectoryPath() : line.output;
    const std::string source = displayName(input);
    OutputTarget target;
    // Refused before the input is read, so that a long import is not wasted.
    if (!prepareImportTarget(line, output, target, err)) return exitFailed;
    FolderLock lock;
    std::string error;
    if (!lockFolder(target, lock, error)) {
        say(err, output, error);
        return exitFailed;
    }
    InputFile file;
    if (!openInput(input, file, error)) {
        say(err, source, error);
        return exitFailed;
    }
    Replacement replacement;
    if (!startReplacement(target, replacement, error)) {
        closeInput(file);
        say(err, output, error);
        return exitFailed;
    }
    const ListOutcome outcome = importList(file, line, source, replacement, err);
    closeInput(file);
    if (outcome.problems > 0 || outcome.stopped) {
        abandonReplacement(replacement);
        return exitFailed;
    }
    if (!finishReplacement(replacement, line.force || target.exists, error)) {
        say(err, output, error);
        return exitFailed;
    }
    std::string written = output + ": " + countText(outcome.records, "record", "records") + " written";
    if (outcome.cardsSkipped > 0) {
        written += ", " + countText(outcome.cardsSkipped, "card", "cards") + " without a number skipped";
    }
    out << written + '\n';
    return exitDone;
}

int runExport(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string input = directoryOperand(line);
    const bool toFile = !line.output.empty() && line.output != standardStream;
    OutputTarget target;
    std::string error;
    if (toFile) {
        if (!findTarget(line.output, target, error)) {
            say(err, line.output, error);
            return exitFailed;
        }
        if (target.exists && !line.force) {
            say(err, line.output, "it exists already (--force replaces it)");
            return exitFailed;
        }
    }
    RecordReader records;
    if (!openRecords(input, records, error)) {
        say(err, input, error);
        return exitFailed;
    }
    Replacement replacement;
    if (toFile && !startReplacement(target, replacement, error)) {
        closeRecords(records);
        say(err, line.output, error);
        return exitFailed;
    }
    std::string failedPath = toFile ? line.output : std::string();
    std::size_t count = 0;
    const bool done = exportRecords(records, line.format == ListFormat::vcard, out, toFile ? &replacement : nullptr,
                                    error, failedPath, count);
    closeRecords(records);
    if (!done) {
        if (toFile) abandonReplacement(replacement);
        if (!error.empty()) say(err, failedPath.empty() ? input : failedPath, error);
        return exitFailed;
    }
    if (toFile && !finishReplacement(replacement, line.force, error)) {
        say(err, line.output, error);
        return exitFailed;
    }
    if (records.partialBytes != 0) {
        say(err, input, "the last " + partialRecordText(records.partialBytes) + ", after record " +
                            std::to_string(count) + ", form a partial record, which was not exported");
        return exitFailed;
    }
    return exitDone;
}

int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string input = directoryOperand(line);
    RecordReader records;
    std::string error;
    if (!openRecords(input, records, error)) {
        say(err, input, error);
        return exitFailed;
    }
    std::size_t count = 0;
    std::size_t problems = 0;
    NameOccurrences names;
    std::string_view record;
    std::ostringstream found;
    while (nextRecord(records, record)) {
        ++count;
        reportControlBytes(count, record, found, problems);
        noteName(names, count, record);
    }
    closeRecords(records);
    if (!records.error.empty()) {
        say(err, input, records.error);
        return exitFailed;
    }
    out << input << ": " << countText(count, "record", "records") << '\n';
    if (count > maxRecords) {
        out << "more records than the search reads: at most " << maxRecords << '\n';
        ++problems;
    }
    if (records.partialBytes != 0) {
        out << "partial record: " << partialRecordText(records.partialBytes) << " after record " << count << '\n';
        ++problems;
    }
    out << found.str();
    reportDuplicates(names, out, problems);
    if (problems == 0) {
        out << "no problems found\n";
        return exitDone;
    }
    out << countText(problems, "problem", "problems") << " found\n";
    out << "to repair: tolvar-dir edit " << input
        << (records.partialBytes != 0 ? " --force (which drops the partial record)" : "")
        << ", or export it, correct the CSV and import it again with --force\n";
    return exitFailed;
}

}  // namespace dirtool
