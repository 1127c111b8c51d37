// SPDX-License-Identifier: GPL-2.0-or-later
// import and export: the commands that read one file and write another.
#include "tolvar-dir/import_export.h"

#include <ostream>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_messages.h"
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

// The message, and the status of a command that failed.
int failed(std::ostream& err, std::string_view path, std::string_view message) {
    say(err, path, message);
    return exitFailed;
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
    if (!lockFolder(target, lock, error)) return failed(err, output, error);
    InputFile file;
    if (!openInput(input, file, error)) return failed(err, source, error);
    if (isOwnInput(target, file.fd, "list being imported", err)) return exitFailed;
    if (!callerMayReplace(target, error)) return failed(err, output, error);
    Replacement replacement;
    if (!startReplacement(target, replacement, error)) return failed(err, output, error);
    const ListOutcome outcome = importList(file, line, source, replacement, err);
    if (outcome.problems > 0 || outcome.stopped) return exitFailed;
    if (!finishReplacement(replacement, line.force || target.exists, error)) return failed(err, output, error);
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
    if (toFile && !findTarget(line.output, target, error)) return failed(err, line.output, error);
    if (toFile && target.exists && !line.force) {
        return failed(err, line.output, "it exists already (--force replaces it)");
    }
    RecordReader records;
    if (!openRecords(input, records, error)) return failed(err, input, error);
    if (toFile && isOwnInput(target, records.input.fd, "directory being exported", err)) return exitFailed;
    if (toFile && !callerMayReplace(target, error)) return failed(err, line.output, error);
    Replacement replacement;
    if (toFile && !startReplacement(target, replacement, error)) return failed(err, line.output, error);
    std::string failedPath = toFile ? line.output : std::string();
    std::size_t count = 0;
    if (!exportRecords(records, line.format == ListFormat::vcard, out, toFile ? &replacement : nullptr, error,
                       failedPath, count)) {
        if (!error.empty()) say(err, failedPath.empty() ? input : failedPath, error);
        return exitFailed;
    }
    if (toFile && !finishReplacement(replacement, line.force, error)) return failed(err, line.output, error);
    if (records.partialBytes != 0) {
        return failed(err, input,
                      "the last " + partialRecordText(records.partialBytes) + ", after record " +
                          std::to_string(count) + ", form a partial record, which was not exported");
    }
    return exitDone;
}

}  // namespace dirtool
