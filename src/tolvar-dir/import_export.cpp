// SPDX-License-Identifier: GPL-2.0-or-later
// import and export: the commands that read one file and write another.
#include "tolvar-dir/import_export.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

#include "tolvar-dir/card_export.h"
#include "tolvar-dir/card_folder.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/folder_lock.h"
#include "tolvar-dir/list_messages.h"
#include "tolvar-dir/listformat.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {

namespace {

constexpr std::string_view standardStream = "-";
constexpr std::string_view utf8ByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view cardFileEnding = ".vcf";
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

// The CSV lines of every whole record; false on a read or write failure.
bool exportLines(RecordReader& records, bool byteOrderMark, std::ostream& out, Replacement* replacement,
                 std::string& error, std::string& failedPath, std::size_t& count) {
    std::string text(byteOrderMark ? utf8ByteOrderMark : std::string_view());
    text += csvHeader;
    std::string_view record;
    while (nextRecord(records, record)) {
        ++count;
        text += csvLine(record) + '\n';
        if (text.size() < exportChunk) continue;
        if (!writeExportText(out, replacement, text, error)) return false;
        text.clear();
    }
    if (!records.error.empty()) {
        error = records.error;
        failedPath.clear();
        return false;
    }
    return writeExportText(out, replacement, text, error);
}

// The cards of every whole record; false on a read or write failure.
bool exportCardsTo(RecordReader& records, std::ostream& out, Replacement* replacement, const std::string& shown,
                   std::string& error, std::string& failedPath, std::size_t& count) {
    CardTarget target;
    target.out = &out;
    target.replacement = replacement;
    target.replacementShown = shown;
    CardExport result;
    const bool done = exportCards(records.input, target, result);
    count = result.records;
    records.partialBytes = result.partialBytes;
    error = result.error;
    failedPath = result.failedPath;
    return done;
}

// The end of an export whose records were all written: a partial record
// after them fails it.
int endOfExport(const std::string& input, std::size_t partialBytes, std::size_t count, std::ostream& err) {
    if (partialBytes == 0) return exitDone;
    say(err, input, "the last " + partialRecordText(partialBytes) + ", after record " + std::to_string(count) +
                        ", form a partial record, which was not exported");
    return exitFailed;
}

// -o DIR/: a folder that exists, or a name that ends in '/'.
bool isFolderOutput(const std::string& output) {
    if (output.empty() || output == standardStream) return false;
    if (output.back() == '/') return true;
    struct stat status;
    return ::stat(output.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Whether the open folder holds a card file already (a name ending in .vcf).
bool holdsCards(int folder) {
    const int listed = ::dup(folder);
    if (listed < 0) return false;
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return false;
    }
    bool found = false;
    while (const dirent* entry = ::readdir(entries)) {
        const std::string_view name = entry->d_name;
        if (name.size() > cardFileEnding.size() && name.substr(name.size() - cardFileEnding.size()) == cardFileEnding) {
            found = true;
            break;
        }
    }
    ::closedir(entries);
    return found;
}

// An open folder, closed when it goes.
struct OpenFolder {
    int fd = -1;
    OpenFolder() = default;
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;
    ~OpenFolder() {
        if (fd >= 0) ::close(fd);
    }
};

// export --format vcard -o DIR/: one file a card, named by its UID.
int exportToFolder(const CommandLine& line, const std::string& input, std::ostream& err) {
    const std::string& shown = line.output;
    if (line.format != ListFormat::vcard) {
        return failed(err, shown, "it is a folder, which only --format vcard writes into (one card a file)");
    }
    // The input first, so that a folder is not made for a file that cannot be read.
    RecordReader records;
    std::string error;
    if (!openRecords(input, records, error)) return failed(err, input, error);
    if (::mkdir(shown.c_str(), 0777) != 0 && errno != EEXIST) return failed(err, shown, std::strerror(errno));
    OpenFolder folder;
    folder.fd = ::open(shown.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder.fd < 0) return failed(err, shown, std::strerror(errno));
    if (!line.force && holdsCards(folder.fd)) {
        return failed(err, shown, "it holds cards already (--force replaces those of the same UID)");
    }
    CardTarget target;
    target.folder = folder.fd;
    target.folderShown = shown.back() == '/' ? shown : shown + "/";
    target.force = line.force;
    CardExport result;
    bool done = exportCards(records.input, target, result);
    // The cards reach the disk together, with the names the folder gives them.
    if (done && (::syncfs(folder.fd) != 0 || ::fsync(folder.fd) != 0)) {
        result.error = std::strerror(errno);
        result.failedPath = shown;
        done = false;
    }
    if (!done) return failed(err, result.failedPath.empty() ? input : result.failedPath, result.error);
    return endOfExport(input, result.partialBytes, result.records, err);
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
    // A folder is read as cards, for which the CSV options mean nothing.
    if (folder && line.format == ListFormat::csv) {
        return failed(err, source, "it is a folder, which import reads as vCard files (*.vcf), not as CSV");
    }
    if (folder && !line.listOptionsGiven.empty()) {
        return failed(err, source, "it is a folder of vCard files, and " + line.listOptionsGiven.front() +
                                       " is for CSV lists; cards have no columns or delimiter");
    }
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
    if (isFolderOutput(line.output)) return exportToFolder(line, input, err);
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
    Replacement* const into = toFile ? &replacement : nullptr;
    const bool done = line.format == ListFormat::vcard
                          ? exportCardsTo(records, out, into, line.output, error, failedPath, count)
                          : exportLines(records, line.byteOrderMark, out, into, error, failedPath, count);
    if (!done) {
        if (!error.empty()) say(err, failedPath.empty() ? input : failedPath, error);
        return exitFailed;
    }
    if (toFile && !finishReplacement(replacement, line.force, error)) return failed(err, line.output, error);
    return endOfExport(input, records.partialBytes, count, err);
}

}  // namespace dirtool
