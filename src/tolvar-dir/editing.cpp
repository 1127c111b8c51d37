// The commands that change a directory in place: edit, add, remove, sort.
// Each holds the folder lock for its whole run and writes through a
// replacement, so the file holds its old records or all the new ones.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <sys/wait.h>
#include <unistd.h>

#include "tolvar-dir/commands.h"

namespace dirtool {

namespace {

constexpr std::string_view editAgainQuestion = "Edit again (e) or quit without saving (q)? ";
constexpr std::string_view fallbackEditors[] = {"editor", "vi"};
constexpr const char* editorVariables[] = {"VISUAL", "EDITOR"};
constexpr const char* shellPath = "/bin/sh";
constexpr const char* terminalPath = "/dev/tty";
constexpr const char* temporaryFolderVariable = "TMPDIR";
constexpr const char* defaultTemporaryFolder = "/tmp";
constexpr std::string_view editFileTemplate = "/tolvar-dir-edit-XXXXXX.csv";
constexpr int editFileSuffix = 4;  // ".csv"
constexpr int commandNotRun = 127;

void say(std::ostream& err, const std::string& path, const std::string& message) {
    err << programName << ": " << path << ": " << message << '\n';
}

std::string directoryAt(const CommandLine& line, std::size_t index) {
    return line.operands.size() > index ? line.operands[index] : defaultDirectoryPath();
}

// A directory held for a change: found, locked, and whole unless --force drops its partial record.
struct HeldDirectory {
    OutputTarget target;
    FolderLock lock;
    std::size_t partialBytes = 0;
};

bool holdDirectory(const std::string& path, bool force, bool mustExist, HeldDirectory& held, std::ostream& err) {
    std::string error;
    bool found = findTarget(path, held.target, error);
    if (found && !lockFolder(held.target, held.lock, error)) found = false;
    // Looked at again under the lock: another writer may have replaced it meanwhile.
    if (found && !findTarget(path, held.target, error)) found = false;
    if (found && mustExist && !held.target.exists) {
        error = std::strerror(ENOENT);
        found = false;
    }
    if (!found) {
        unlockFolder(held.lock);
        say(err, path, error);
        return false;
    }
    held.partialBytes = static_cast<std::size_t>(held.target.size) % recordSize;
    if (held.partialBytes != 0 && !force) {
        say(err, path, "it ends in a partial record of " + partialRecordText(held.partialBytes) + " after record " +
                           std::to_string(held.target.size / static_cast<std::int64_t>(recordSize)) +
                           " (--force drops it)");
        unlockFolder(held.lock);
        return false;
    }
    return true;
}

bool openHeldRecords(const HeldDirectory& held, RecordReader& records, std::ostream& err) {
    records = {};
    if (!held.target.exists) return true;  // no records yet
    std::string error;
    if (openRecords(held.target.path, records, error)) return true;
    say(err, held.target.shown, error);
    return false;
}

bool finishChange(HeldDirectory& held, Replacement& replacement, std::ostream& err) {
    std::string error;
    if (finishReplacement(replacement, held.target.exists, error)) return true;
    say(err, held.target.shown, error);
    return false;
}

// A line typed on the terminal, or on standard input where there is none.
bool askUser(std::string_view question, std::ostream& err, std::string& answer) {
    const int terminal = ::open(terminalPath, O_RDWR | O_CLOEXEC | O_NOCTTY);
    const int in = terminal >= 0 ? terminal : STDIN_FILENO;
    if (terminal >= 0) {
        (void)!::write(terminal, question.data(), question.size());
    } else {
        err << question;
        err.flush();
    }
    answer.clear();
    char c = 0;
    ssize_t got = 0;
    while ((got = ::read(in, &c, 1)) == 1 && c != '\n') answer.push_back(c);
    // No answer at all: end the question's line, so the next message starts on its own.
    if (got != 1 && terminal >= 0) (void)!::write(terminal, "\n", 1);
    if (got != 1 && terminal < 0) err << '\n';
    if (terminal >= 0) ::close(terminal);
    return got == 1 || !answer.empty();
}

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

bool readAll(const std::string& path, std::string& text, std::string& error) {
    InputFile input;
    if (!openInput(path, input, error)) return false;
    text.clear();
    char buffer[65536];
    long got = 0;
    while ((got = readInput(input, buffer, sizeof buffer, error)) > 0) {
        text.append(buffer, static_cast<std::size_t>(got));
    }
    closeInput(input);
    return got == 0;
}

bool writeAllTo(int fd, std::string_view text) {
    while (!text.empty()) {
        const ssize_t written = ::write(fd, text.data(), text.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        text.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The records as CSV in a private file (mode 0600) for the editor.
bool writeEditFile(const HeldDirectory& held, std::string& exported, std::string& editPath, std::ostream& err) {
    RecordReader records;
    if (!openHeldRecords(held, records, err)) return false;
    exported = std::string(csvHeader);
    std::string_view record;
    while (held.target.exists && nextRecord(records, record)) exported += csvLine(record) + "\n";
    closeRecords(records);
    if (!records.error.empty()) {
        say(err, held.target.shown, records.error);
        return false;
    }
    const char* folder = std::getenv(temporaryFolderVariable);
    editPath = std::string(folder != nullptr && *folder != '\0' ? folder : defaultTemporaryFolder) +
               std::string(editFileTemplate);
    const int fd = ::mkstemps(editPath.data(), editFileSuffix);
    if (fd < 0) {
        say(err, editPath, std::strerror(errno));
        return false;
    }
    const bool written = writeAllTo(fd, exported) && ::fsync(fd) == 0;
    const int savedErrno = errno;
    ::close(fd);
    if (written) return true;
    say(err, editPath, std::strerror(savedErrno));
    ::unlink(editPath.c_str());
    return false;
}

enum class EditRound { saved, unchanged, refused, failed };

// Reads the edited list into a replacement and saves it when sound and the
// directory has not changed since it was exported.
EditRound saveEdit(HeldDirectory& held, const std::string& editPath, const FileStamp& exportedStamp,
                   std::ostream& out, std::ostream& err) {
    InputFile file;
    std::string error;
    Replacement replacement;
    if (!openInput(editPath, file, error) || !startReplacement(held.target, replacement, error)) {
        closeInput(file);
        say(err, file.fd < 0 ? editPath : held.target.shown, error);
        return EditRound::failed;
    }
    CsvReader reader = startCsvFile(file);
    const CommandLine importRules;
    const ListOutcome outcome = convertList(reader, importRules, editPath, replacement, err);
    closeInput(file);
    if (outcome.problems > 0 || outcome.stopped) {
        abandonReplacement(replacement);
        return outcome.problems > 0 ? EditRound::refused : EditRound::failed;
    }
    if (!sameStamp(exportedStamp, stampOf(held.target.path))) {
        abandonReplacement(replacement);
        say(err, held.target.shown, "it changed since it was exported for editing; not saved");
        return EditRound::failed;
    }
    if (!finishChange(held, replacement, err)) return EditRound::failed;
    out << held.target.shown << ": " << countText(outcome.records, "record", "records") << " written\n";
    return EditRound::saved;
}

EditRound editRound(HeldDirectory& held, const std::string& editPath, const std::string& exported,
                    const FileStamp& stamp, std::ostream& out, std::ostream& err) {
    out.flush();
    err.flush();
    const int status = runEditor(chooseEditor(), editPath);
    if (status != 0) {
        say(err, held.target.shown, "the editor ended with status " + std::to_string(status) + "; not saved");
        return EditRound::failed;
    }
    std::string edited;
    std::string error;
    if (!readAll(editPath, edited, error)) {
        say(err, editPath, error);
        return EditRound::failed;
    }
    // A dropped partial record is a change even when the list is not.
    if (edited == exported && held.partialBytes == 0) {
        out << held.target.shown << ": no changes\n";
        return EditRound::unchanged;
    }
    return saveEdit(held, editPath, stamp, out, err);
}

int editLoop(HeldDirectory& held, const std::string& editPath, const std::string& exported, std::ostream& out,
             std::ostream& err) {
    const FileStamp stamp = stampOf(held.target.path);
    for (;;) {
        const EditRound round = editRound(held, editPath, exported, stamp, out, err);
        if (round == EditRound::saved || round == EditRound::unchanged) {
            ::unlink(editPath.c_str());
            return exitDone;
        }
        std::string answer;
        if (round == EditRound::refused && askUser(editAgainQuestion, err, answer) && !answer.empty() &&
            (answer[0] == 'e' || answer[0] == 'E')) {
            continue;
        }
        err << programName << ": your edited list is kept in " << editPath << '\n';
        return exitFailed;
    }
}

bool sameNameIgnoringCase(std::string_view a, std::string_view b) {
    while (!a.empty() && a.back() == ' ') a.remove_suffix(1);
    while (!b.empty() && b.back() == ' ') b.remove_suffix(1);
    return upperName(a) == upperName(b);
}

// Whether a record goes: its name is the given one, or holds the text.
struct RemovalRule {
    bool matching = false;
    bool possible = false;  // false: the text has a character no name can hold
    std::string bytes;      // the name or text as code page 437 bytes
};

RemovalRule removalRule(const CommandLine& line) {
    RemovalRule rule;
    rule.matching = line.matching;
    const std::string& text = line.operands.front();
    const EncodedField field = encodeField(text, std::max(text.size(), nameWidth), FieldRules{});
    rule.possible = field.fault == FieldFault::none;
    rule.bytes = field.bytes.substr(0, field.used);
    return rule;
}

bool removes(const RemovalRule& rule, std::string_view record) {
    if (!rule.possible) return false;
    const std::string_view name = record.substr(0, nameWidth);
    if (!rule.matching) return sameNameIgnoringCase(name, rule.bytes);
    return upperName(name).find(upperName(rule.bytes)) != std::string::npos;
}

// For --matching: the records that would go, listed, and whether the user agrees.
bool confirmRemoval(const HeldDirectory& held, const RemovalRule& rule, std::ostream& out, std::ostream& err,
                    bool& confirmed) {
    RecordReader records;
    if (!openHeldRecords(held, records, err)) return false;
    std::string listing;
    std::size_t number = 0;
    std::size_t matches = 0;
    std::string_view record;
    while (held.target.exists && nextRecord(records, record)) {
        ++number;
        if (!removes(rule, record)) continue;
        ++matches;
        listing += "record " + std::to_string(number) + ": " + csvLine(record) + "\n";
    }
    closeRecords(records);
    if (!records.error.empty()) {
        say(err, held.target.shown, records.error);
        return false;
    }
    confirmed = matches <= 1;
    if (confirmed) return true;
    out << countText(matches, "record matches", "records match") << ":\n" << listing;
    out.flush();
    std::string answer;
    confirmed = askUser("Remove these " + std::to_string(matches) + " records? (y/n) ", err, answer) &&
                !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
    if (!confirmed) say(err, held.target.shown, "nothing removed (--yes removes them without asking)");
    return true;
}

// Folds a to z, then compares bytes: the order sort gives.
bool nameBefore(std::string_view a, std::string_view b) {
    const std::string upperA = upperName(a);
    const std::string upperB = upperName(b);
    if (upperA != upperB) return upperA < upperB;
    return a < b;
}

// Copies the records through a replacement, each one that keep() accepts,
// then appends extra; noting each record on the way. Shared by add and remove.
struct CopyResult {
    std::size_t read = 0;
    std::size_t sameName = 0;  // add: the first record that has the new name
    std::size_t removed = 0;
    std::string listing;       // remove: the records left out
};

bool copyThrough(HeldDirectory& held, const RemovalRule* rule, std::string_view extra, CopyResult& result,
                 std::ostream& err) {
    RecordReader records;
    Replacement replacement;
    std::string error;
    if (!openHeldRecords(held, records, err)) return false;
    if (!startReplacement(held.target, replacement, error)) {
        closeRecords(records);
        say(err, held.target.shown, error);
        return false;
    }
    const std::string extraName = extra.empty() ? std::string() : upperName(extra.substr(0, nameWidth));
    std::string_view record;
    while (error.empty() && held.target.exists && nextRecord(records, record)) {
        ++result.read;
        if (!extra.empty() && result.sameName == 0 && upperName(record.substr(0, nameWidth)) == extraName) {
            result.sameName = result.read;
        }
        if (rule != nullptr && removes(*rule, record)) {
            ++result.removed;
            result.listing += "removed record " + std::to_string(result.read) + ": " + csvLine(record) + "\n";
            continue;
        }
        writeReplacement(replacement, record, error);
    }
    closeRecords(records);
    if (error.empty()) error = records.error;
    if (error.empty() && !extra.empty() && result.read >= maxRecords) {
        error = "it holds " + std::to_string(maxRecords) + " records already, the most the search reads";
    }
    if (error.empty()) writeReplacement(replacement, extra, error);
    if (!error.empty()) say(err, held.target.shown, error);
    // remove with nothing to remove changes nothing.
    const bool worthWriting = error.empty() && (rule == nullptr || result.removed > 0);
    if (!worthWriting) {
        abandonReplacement(replacement);
        return error.empty();
    }
    return finishChange(held, replacement, err);
}

}  // namespace

int runEdit(const CommandLine& line, std::ostream& out, std::ostream& err) {
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 0), line.force, false, held, err)) return exitFailed;
    std::string exported;
    std::string editPath;
    int status = exitFailed;
    if (writeEditFile(held, exported, editPath, err)) status = editLoop(held, editPath, exported, out, err);
    unlockFolder(held.lock);
    return status;
}

int runAdd(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::string bytes;
    if (!encodeArgumentFields(line.operands[0], line.operands[1], line, bytes, err)) return exitFailed;
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 2), line.force, false, held, err)) return exitFailed;
    CopyResult result;
    // Refused before a copy of the whole file is made.
    if (static_cast<std::size_t>(held.target.size) / recordSize >= maxRecords) {
        say(err, held.target.shown,
            "it holds " + std::to_string(maxRecords) + " records already, the most the search reads");
        unlockFolder(held.lock);
        return exitFailed;
    }
    const bool done = copyThrough(held, nullptr, bytes, result, err);
    unlockFolder(held.lock);
    if (!done) return exitFailed;
    if (result.sameName != 0) {
        say(err, held.target.shown, "warning: record " + std::to_string(result.sameName) +
                                        " has this name already (\"" + decodeField(bytes.substr(0, nameWidth)) +
                                        "\"); added all the same");
    }
    out << held.target.shown << ": record " << result.read + 1 << " added: " << csvLine(bytes) << '\n';
    return exitDone;
}

int runRemove(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const RemovalRule rule = removalRule(line);
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 1), line.force, true, held, err)) return exitFailed;
    bool confirmed = true;
    if (rule.matching && !line.yes && !confirmRemoval(held, rule, out, err, confirmed)) confirmed = false;
    CopyResult result;
    const bool done = confirmed && copyThrough(held, &rule, {}, result, err);
    unlockFolder(held.lock);
    if (!done) return exitFailed;
    if (result.removed == 0) {
        say(err, held.target.shown,
            std::string(rule.matching ? "no name holds \"" : "no record named \"") + line.operands.front() + "\"");
        return exitFailed;
    }
    out << result.listing << held.target.shown << ": " << countText(result.removed, "record", "records")
        << " removed, " << result.read - result.removed << " left\n";
    return exitDone;
}

namespace {

bool readAllRecords(const HeldDirectory& held, std::string& data, std::ostream& err) {
    RecordReader records;
    if (!openHeldRecords(held, records, err)) return false;
    std::string_view record;
    while (nextRecord(records, record)) data += record;
    closeRecords(records);
    if (records.error.empty()) return true;
    say(err, held.target.shown, records.error);
    return false;
}

bool writeInOrder(HeldDirectory& held, std::string_view data, const std::vector<std::uint32_t>& order,
                  std::ostream& err) {
    Replacement replacement;
    std::string error;
    if (!startReplacement(held.target, replacement, error)) {
        say(err, held.target.shown, error);
        return false;
    }
    for (std::size_t i = 0; i < order.size() && error.empty(); ++i) {
        writeReplacement(replacement, data.substr(std::size_t{order[i]} * recordSize, recordSize), error);
    }
    if (error.empty()) return finishChange(held, replacement, err);
    say(err, held.target.shown, error);
    abandonReplacement(replacement);
    return false;
}

}  // namespace

int runSort(const CommandLine& line, std::ostream& out, std::ostream& err) {
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 0), line.force, true, held, err)) return exitFailed;
    std::string data;
    bool done = readAllRecords(held, data, err);
    const std::size_t count = data.size() / recordSize;
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    const auto nameOf = [&](std::uint32_t n) {
        return std::string_view(data).substr(std::size_t{n} * recordSize, nameWidth);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](std::uint32_t a, std::uint32_t b) { return nameBefore(nameOf(a), nameOf(b)); });
    const bool inOrder = std::is_sorted(order.begin(), order.end());
    const bool unchanged = inOrder && held.partialBytes == 0;
    if (done && !unchanged) done = writeInOrder(held, data, order, err);
    unlockFolder(held.lock);
    if (!done) return exitFailed;
    out << held.target.shown << ": " << countText(count, "record", "records")
        << (unchanged ? ", already in order\n" : " sorted\n");
    return exitDone;
}

}  // namespace dirtool
