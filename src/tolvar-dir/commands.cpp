#include "tolvar-dir/commands.h"

#include <ostream>

#include "platform/letter_case.h"

namespace dirtool {

namespace {

constexpr std::string_view standardStream = "-";
// Whole records, so a chunk never splits one.
constexpr std::size_t recordChunk = recordSize * 1456;

std::string displayName(const std::string& path) {
    return path == standardStream ? "standard input" : path;
}

std::string directoryOperand(const CommandLine& line) {
    return line.operands.empty() ? defaultDirectoryPath() : line.operands.front();
}

void say(std::ostream& err, const std::string& path, const std::string& message) {
    err << programName << ": " << path << ": " << message << '\n';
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

// Even --force never makes a command's input its output: the file would be
// written over while it is read.
bool isOwnInput(const OutputTarget& target, int inputFd, std::string_view what, std::ostream& err) {
    if (!isTarget(target, inputFd)) return false;
    say(err, target.shown, "it is the " + std::string(what) + ", which is never written over while it is read");
    return true;
}

bool writeText(std::ostream& out, Replacement* replacement, std::string_view text, std::string& error) {
    if (replacement != nullptr) return writeReplacement(*replacement, text, error);
    out << text;
    if (out) return true;
    error = "cannot write to standard output";
    return false;
}

// The export lines of every whole record; false on a read or write failure.
bool exportRecords(RecordReader& records, std::ostream& out, Replacement* replacement, std::string& error,
                   std::string& failedPath, std::size_t& count) {
    std::string text(csvHeader);
    std::string_view record;
    while (nextRecord(records, record)) {
        ++count;
        text += csvLine(record);
        text += '\n';
        if (text.size() < recordChunk) continue;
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

}  // namespace

std::string countText(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string partialRecordText(std::size_t bytes) {
    return countText(bytes, "byte", "bytes");
}

std::string upperName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(c)));
    return upper;
}

std::string csvLine(std::string_view record) {
    return csvField(decodeField(record.substr(0, nameWidth))) + "," +
           csvField(decodeField(record.substr(nameWidth, numberWidth)));
}

bool openRecords(const std::string& path, RecordReader& reader, std::string& error) {
    reader = {};
    return openInput(path, reader.input, error);
}

bool nextRecord(RecordReader& reader, std::string_view& record) {
    if (reader.chunk.size() - reader.position < recordSize) {
        // Keep the bytes of a record that a short read split.
        reader.chunk.erase(0, reader.position);
        reader.position = 0;
        while (reader.chunk.size() < recordChunk && reader.input.fd >= 0) {
            const std::size_t have = reader.chunk.size();
            reader.chunk.resize(recordChunk);
            const long got = readInput(reader.input, reader.chunk.data() + have, recordChunk - have, reader.error);
            reader.chunk.resize(have + static_cast<std::size_t>(got > 0 ? got : 0));
            if (got <= 0) {
                closeRecords(reader);
                break;
            }
        }
        if (reader.chunk.size() < recordSize) {
            reader.partialBytes = reader.error.empty() ? reader.chunk.size() : 0;
            return false;
        }
    }
    record = std::string_view(reader.chunk).substr(reader.position, recordSize);
    reader.position += recordSize;
    return true;
}

void closeRecords(RecordReader& reader) {
    closeInput(reader.input);
}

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
    if (isOwnInput(target, file.fd, "list being imported", err)) {
        closeInput(file);
        return exitFailed;
    }
    if (!mayReplace(target, error)) {
        closeInput(file);
        say(err, output, error);
        return exitFailed;
    }
    Replacement replacement;
    if (!startReplacement(target, replacement, error)) {
        closeInput(file);
        say(err, output, error);
        return exitFailed;
    }
    CsvReader reader = startCsvFile(file, line.delimiter);
    const ListOutcome outcome = convertList(reader, line, source, replacement, err);
    closeInput(file);
    if (outcome.problems > 0 || outcome.stopped) {
        abandonReplacement(replacement);
        return exitFailed;
    }
    if (!finishReplacement(replacement, line.force || target.exists, error)) {
        say(err, output, error);
        return exitFailed;
    }
    out << output << ": " << countText(outcome.records, "record", "records") << " written\n";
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
    if (toFile && isOwnInput(target, records.input.fd, "directory being exported", err)) {
        closeRecords(records);
        return exitFailed;
    }
    if (toFile && !mayReplace(target, error)) {
        closeRecords(records);
        say(err, line.output, error);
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
    const bool done = exportRecords(records, out, toFile ? &replacement : nullptr, error, failedPath, count);
    closeRecords(records);
    if (!done) {
        if (toFile) abandonReplacement(replacement);
        say(err, failedPath.empty() ? input : failedPath, error);
        return exitFailed;
    }
    out.flush();
    if (toFile ? !finishReplacement(replacement, line.force, error) : !out) {
        say(err, toFile ? line.output : std::string("standard output"), toFile ? error : "cannot write");
        return exitFailed;
    }
    if (records.partialBytes != 0) {
        err << programName << ": " << input << ": the last " << partialRecordText(records.partialBytes)
            << ", after record " << count << ", form a partial record, which was not exported\n";
        return exitFailed;
    }
    return exitDone;
}

}  // namespace dirtool
