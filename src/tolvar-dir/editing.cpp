// SPDX-License-Identifier: GPL-2.0-or-later
// edit: the records exported to a private CSV file, the user's editor run
// on it, and the list saved back through a replacement when it is sound
// and the directory has not changed meanwhile; else edited again or kept.
#include "tolvar-dir/editing.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <ostream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv_list.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/keeping.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

constexpr std::string_view editAgainQuestion = "Edit again (e) or quit without saving (q)? ";
constexpr std::string_view fallbackEditors[] = {"editor", "vi"};
constexpr const char* editorVariables[] = {"VISUAL", "EDITOR"};
constexpr const char* shellPath = "/bin/sh";
constexpr const char* temporaryFolderVariable = "TMPDIR";
constexpr const char* defaultTemporaryFolder = "/tmp";
constexpr std::string_view editFileTemplate = "/tolvar-dir-edit-XXXXXX.csv";
constexpr int editFileSuffix = 4;  // ".csv"
constexpr int commandNotRun = 127;
// The edited list is written and compared in pieces of about this size.
constexpr std::size_t editChunk = 65536;

bool onPath(std::string_view program) {
    const char* path = std::getenv("PATH");
    std::string_view folders = path != nullptr ? path : "";
    while (!folders.empty()) {
        const std::size_t colon = folders.find(':');
        const std::string_view entry = folders.substr(0, colon);
        folders.remove_prefix(colon == std::string_view::npos ? folders.size() : colon + 1);
        // An empty entry is the current folder.
        std::string folder(entry.empty() ? std::string_view(".") : entry);
        folder += '/';
        folder += program;
        if (::access(folder.c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::string chooseEditor() {
    for (const char* variable : editorVariables) {
        const char* value = std::getenv(variable);
        if (value != nullptr && *value != '\0') return value;
    }
    return std::string(onPath(fallbackEditors[0]) ? fallbackEditors[0] : fallbackEditors[1]);
}

// The editor's exit status. The editor's text is the user's own command
// line, run by the shell as git and crontab do; the file reaches it as an
// argument ("$@"), never as part of the command text.
int runEditor(const std::string& editor, const std::string& file) {
    const std::string command = editor + " \"$@\"";
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    struct sigaction oldInterrupt {};
    struct sigaction oldQuit {};
    // Ctrl+C in the editor is the editor's; the tool must live to clean up.
    ::sigaction(SIGINT, &ignore, &oldInterrupt);
    ::sigaction(SIGQUIT, &ignore, &oldQuit);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::sigaction(SIGINT, &oldInterrupt, nullptr);
        ::sigaction(SIGQUIT, &oldQuit, nullptr);
        ::execl(shellPath, "sh", "-c", command.c_str(), editor.c_str(), file.c_str(), static_cast<char*>(nullptr));
        ::_exit(commandNotRun);
    }
    int status = 0;
    pid_t waited = -1;
    while (pid > 0 && (waited = ::waitpid(pid, &status, 0)) < 0 && errno == EINTR) {
    }
    ::sigaction(SIGINT, &oldInterrupt, nullptr);
    ::sigaction(SIGQUIT, &oldQuit, nullptr);
    if (pid < 0 || waited != pid) return commandNotRun;
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return 128 + WTERMSIG(status);
}

// The edited list, opened without waiting (an editor may leave a FIFO in
// its place) and kept open only when it is an ordinary file.
bool openEditedList(const std::string& path, InputFile& input, std::string& error) {
    ResolvedPath resolved;
    if (!resolvePath(path, LinkUse::reading, resolved, error)) return false;
    input = InputFile(openWalked(resolved, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (input.fd < 0) {
        error = errno == ENOENT ? "the editor left no list here; not saved" : std::strerror(errno);
        return false;
    }
    struct stat status {};
    if (::fstat(input.fd, &status) != 0 || !S_ISREG(status.st_mode) || ::fcntl(input.fd, F_SETFL, 0) != 0) {
        error = S_ISREG(status.st_mode) ? std::strerror(errno)
                                        : "the editor left something other than an ordinary file here; not read";
        closeInput(input);
        return false;
    }
    return true;
}

// The held records as export writes them, a chunk at a time, so that edit's
// memory stays flat: the list is written, compared and read as a stream.
struct ExportChunks {
    RecordReader records;
    bool headerGiven = false;
};

// The next chunk in text; false at the end or on a read failure (records.error).
bool nextExportChunk(const HeldDirectory& held, ExportChunks& chunks, std::string& text) {
    text.clear();
    if (!chunks.headerGiven) {
        text = csvHeader;
        chunks.headerGiven = true;
    }
    std::string_view record;
    while (text.size() < editChunk && held.target.exists && nextRecord(chunks.records, record)) {
        text += csvLine(record);
        text.push_back('\n');
    }
    return !text.empty();
}

// Exactly length bytes, fewer only at the end; -1 on a read failure.
long readFully(InputFile& input, char* buffer, std::size_t length, std::string& error) {
    std::size_t got = 0;
    while (got < length) {
        const long part = readInput(input, buffer + got, length - got, error);
        if (part < 0) return -1;
        if (part == 0) break;
        got += static_cast<std::size_t>(part);
    }
    return static_cast<long>(got);
}

// Whether the edited list holds the bytes of the export, neither more nor
// fewer; false with the reason said when either cannot be read.
bool sameAsExport(const HeldDirectory& held, InputFile& edited, const std::string& editPath, bool& same,
                  std::ostream& err) {
    same = false;
    ExportChunks chunks;
    if (!openHeldRecords(held, chunks.records, err)) return false;
    std::string expected;
    std::string got;
    std::string error;
    bool differs = false;
    while (!differs && nextExportChunk(held, chunks, expected)) {
        got.resize(expected.size());
        const long read = readFully(edited, got.data(), got.size(), error);
        if (read < 0) break;
        differs = static_cast<std::size_t>(read) != expected.size() || got != expected;
    }
    if (!chunks.records.error.empty()) {
        say(err, held.target.shown, chunks.records.error);
        return false;
    }
    char extra = 0;
    const long more = error.empty() && !differs ? readFully(edited, &extra, 1, error) : 0;
    if (!error.empty()) {
        say(err, editPath, error);
        return false;
    }
    same = !differs && more == 0;
    return true;
}

bool isOrdinaryFile(const std::string& path) {
    struct stat status {};
    return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

std::string keptText(const std::string& editPath) {
    return "your edited list is kept in " + editPath;
}

// The records as CSV in a private file (mode 0600) for the editor.
bool writeEditFile(const HeldDirectory& held, std::string& editPath, std::ostream& err) {
    ExportChunks chunks;
    if (!openHeldRecords(held, chunks.records, err)) return false;
    const char* variable = std::getenv(temporaryFolderVariable);
    const std::string folder = variable != nullptr && *variable != '\0' ? variable : defaultTemporaryFolder;
    ResolvedPath resolved;
    std::string error;
    if (!resolvePath(folder, LinkUse::writing, resolved, error)) {
        say(err, folder, error);
        return false;
    }
    editPath = resolved.path + std::string(editFileTemplate);
    const int fd = ::mkstemps(editPath.data(), editFileSuffix);
    if (fd < 0) {
        say(err, editPath, std::strerror(errno));
        return false;
    }
    // From here a signal that ends the run says where the list is.
    setLastWords(std::string(programName) + ": " + keptText(editPath) + "\n");
    int savedErrno = 0;
    std::string text;
    while (savedErrno == 0 && nextExportChunk(held, chunks, text)) {
        savedErrno = platform::writeAll(fd, text.data(), text.size());
    }
    if (savedErrno == 0 && chunks.records.error.empty() && ::fsync(fd) != 0) savedErrno = errno;
    const bool written = savedErrno == 0 && chunks.records.error.empty();
    ::close(fd);
    if (written) return true;
    if (!chunks.records.error.empty()) {
        say(err, held.target.shown, chunks.records.error);
    } else {
        say(err, editPath, std::strerror(savedErrno));
    }
    clearLastWords();
    ::unlink(editPath.c_str());
    return false;
}

enum class EditRound { saved, unchanged, refused, failed };

// What an edit goes by: the rules for the list's fields, and the directory
// as it was before the export, which must be so still when the list is saved.
struct EditRules {
    CommandLine fieldRules;
    FileStamp stamp;
};

// An empty list would remove every record: only when the user says so.
bool mayEmpty(const HeldDirectory& held, const ListOutcome& outcome, std::ostream& err) {
    const auto records = static_cast<std::size_t>(held.target.size) / recordSize;
    if (outcome.records > 0 || records == 0) return true;
    if (userAgrees("The edited list holds no records. Remove all " + countText(records, "record", "records") +
                       " of " + held.target.shown + "? (y/n) ",
                   err)) {
        return true;
    }
    say(err, held.target.shown, "not saved");
    return false;
}

// Turns the edited list into a replacement and saves it when sound and the
// directory has not changed since before it was exported.
EditRound saveEdit(HeldDirectory& held, const std::string& editPath, InputFile& edited, const EditRules& rules,
                   std::ostream& out, std::ostream& err) {
    std::string error;
    Replacement replacement;
    if (!startReplacement(held.target, replacement, error)) {
        say(err, held.target.shown, error);
        return EditRound::failed;
    }
    CsvReader reader = startCsvFile(edited);
    const ListOutcome outcome = convertList(reader, rules.fieldRules, editPath, replacement, err);
    // A disk that is full is no fault of the list: editing it again cannot help.
    if (outcome.writeFailed || outcome.problems > 0 || outcome.stopped) {
        return outcome.problems > 0 && !outcome.writeFailed ? EditRound::refused : EditRound::failed;
    }
    if (!mayEmpty(held, outcome, err)) return EditRound::failed;
    if (!sameStamp(rules.stamp, stampOf(held.target.path))) {
        say(err, held.target.shown, "it changed since it was exported for editing; not saved");
        return EditRound::failed;
    }
    if (!finishChange(held, replacement, err)) return EditRound::failed;
    out << held.target.shown << ": " << countText(outcome.records, "record", "records") << " written\n";
    return EditRound::saved;
}

EditRound editRound(HeldDirectory& held, const std::string& editPath, const EditRules& rules, std::ostream& out,
                    std::ostream& err) {
    out.flush();
    err.flush();
    const int status = runEditor(chooseEditor(), editPath);
    if (status != 0) {
        say(err, held.target.shown, "the editor ended with status " + std::to_string(status) + "; not saved");
        return EditRound::failed;
    }
    InputFile edited;
    std::string error;
    if (!openEditedList(editPath, edited, error)) {
        say(err, editPath, error);
        return EditRound::failed;
    }
    bool same = false;
    if (!sameAsExport(held, edited, editPath, same, err)) {
        closeInput(edited);
        return EditRound::failed;
    }
    // A dropped partial record is a change even when the list is not.
    if (same && held.partialBytes == 0) {
        closeInput(edited);
        out << held.target.shown << ": no changes\n";
        return EditRound::unchanged;
    }
    if (::lseek(edited.fd, 0, SEEK_SET) != 0) {
        say(err, editPath, std::strerror(errno));
        closeInput(edited);
        return EditRound::failed;
    }
    const EditRound round = saveEdit(held, editPath, edited, rules, out, err);
    closeInput(edited);
    return round;
}

int editLoop(HeldDirectory& held, const std::string& editPath, const EditRules& rules, std::ostream& out,
             std::ostream& err) {
    for (;;) {
        const EditRound round = editRound(held, editPath, rules, out, err);
        if (round == EditRound::saved || round == EditRound::unchanged) {
            clearLastWords();
            ::unlink(editPath.c_str());
            return exitDone;
        }
        std::string answer;
        if (round == EditRound::refused && askUser(editAgainQuestion, err, answer) && !answer.empty() &&
            (answer[0] == 'e' || answer[0] == 'E')) {
            continue;
        }
        clearLastWords();
        // Where the editor removed the list or left something else, there is no list to point to.
        if (isOrdinaryFile(editPath)) sayLine(err, keptText(editPath));
        return exitFailed;
    }
}

}  // namespace

int runEdit(const CommandLine& line, std::ostream& out, std::ostream& err) {
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 0), line.force, false, held, err)) return exitFailed;
    EditRules rules;
    // edit takes import's field rules and none of its list rules: the list
    // is read as export wrote it (a comma, two fields a line, every line a
    // record) with the field rules the user chose.
    rules.fieldRules = line;
    rules.fieldRules.header = HeaderMode::exportForm;
    // Taken before the export, so that a change made while it runs is caught too.
    rules.stamp = stampOf(held.target.path);
    std::string editPath;
    try {
        if (!writeEditFile(held, editPath, err)) return exitFailed;
        return editLoop(held, editPath, rules, out, err);
    } catch (const std::bad_alloc&) {
        clearLastWords();
        if (!editPath.empty() && isOrdinaryFile(editPath)) sayLine(err, keptText(editPath));
        throw;
    }
}

}  // namespace dirtool
