// SPDX-License-Identifier: GPL-2.0-or-later
// import and export: the commands that read one file and write another.
#include "tolvar-dir/import_export.h"

#include <ostream>

#include "tolvar-dir/card_folder.h"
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

// The output of import: refused when it exists and holds records, unless
// forced; with --append it must exist.
bool prepareImportTarget(const CommandLine& line, const std::string& output, OutputTarget& target, std::ostream& err) {
    std::string error;
    if (!findTarget(output, target, error)) {
        say(err, output, error);
        return false;
    }
    if (line.append && !target.exists) {
        say(err, output, "it does not exist; --append adds to a directory file (import without it makes one)");
        return false;
    }
    if (target.exists && target.size > 0 && !line.force && !line.append) {
        say(err, output, "it exists already (--force replaces it, --append adds to it)");
        return false;
    }
    return true;
}

// --append: the directory's own records first, all of them whole.
bool copyExisting(const OutputTarget& target, Replacement& replacement, std::size_t& count, std::ostream& err) {
    RecordReader records;
    std::string error;
    if (!openRecords(target.path, records, error)) {
        say(err, target.shown, error);
        return false;
    }
    std::string_view record;
    while (error.empty() && nextRecord(records, record)) {
        ++count;
        writeReplacement(replacement, record, error);
    }
    if (error.empty()) error = records.error;
    if (error.empty() && records.partialBytes != 0) {
        error = "the last " + partialRecordText(records.partialBytes) + " form a partial record; 'tolvar-dir check' " +
                "tells more, and --append adds only to whole records";
    }
    if (!error.empty()) say(err, target.shown, error);
    return error.empty();
}

// What import says it did on standard output.
std::string importSummary(const std::string& output, const ListOutcome& outcome, bool append) {
    std::string text = output + ": " + countText(outcome.records, "record", "records");
    text += append ? " added, the directory now holds " +
                         countText(outcome.recordsBefore + outcome.records, "record", "records")
                   : " written";
    if (outcome.cardsSkipped > 0) {
        text += ", " + countText(outcome.cardsSkipped, "card", "cards") + " without a number skipped";
    }
    if (outcome.cardsLeftOut > 0 || outcome.linesLeftOut > 0) {
        text += "; ";
        if (outcome.cardsLeftOut > 0) text += countText(outcome.cardsLeftOut, "card", "cards");
        if (outcome.cardsLeftOut > 0 && outcome.linesLeftOut > 0) text += " and ";
        if (outcome.linesLeftOut > 0) text += countText(outcome.linesLeftOut, "line", "lines");
        text += " left out";
    }
    return text;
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
    const bool folder = isFolder(input);
    InputFile file;
    if (!folder && !openInput(input, file, error)) return failed(err, source, error);
    if (!folder && isOwnInput(target, file.fd, "list being imported", err)) return exitFailed;
    if (!callerMayReplace(target, error)) return failed(err, output, error);
    Replacement replacement;
    if (!startReplacement(target, replacement, error)) return failed(err, output, error);
    std::size_t held = 0;
    if (line.append && !copyExisting(target, replacement, held, err)) return exitFailed;
    const ListOutcome outcome = folder ? importCardFolder(input, target, line, replacement, err, held)
                                       : importList(file, line, source, replacement, err, held);
    // --skip-bad writes what is sound, unless nothing is.
    if (outcome.stopped || (outcome.problems > 0 && (!line.skipBad || outcome.records == 0))) return exitFailed;
    if (!finishReplacement(replacement, line.force || target.exists, error)) return failed(err, output, error);
    out << importSummary(output, outcome, line.append) + '\n';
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
