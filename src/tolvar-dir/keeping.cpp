// SPDX-License-Identifier: GPL-2.0-or-later
// The commands that change a directory in place (edit, add, remove, sort)
// hold the folder lock for their whole run and write through a
// replacement, so the file holds its old records or all the new ones.
#include "tolvar-dir/keeping.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ostream>
#include <unistd.h>

#include "platform/files.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/messages.h"

namespace dirtool {

namespace {

constexpr const char* terminalPath = "/dev/tty";

}  // namespace

std::string directoryAt(const CommandLine& line, std::size_t index) {
    return line.operands.size() > index ? line.operands[index] : defaultDirectoryPath();
}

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
    if (found && !callerMayReplace(held.target, error)) found = false;
    if (!found) {
        say(err, path, error);
        return false;
    }
    held.partialBytes = static_cast<std::size_t>(held.target.size) % recordSize;
    if (held.partialBytes != 0 && !force) {
        say(err, path, "it ends in a partial record of " + partialRecordText(held.partialBytes) + " after record " +
                           std::to_string(held.target.size / static_cast<std::int64_t>(recordSize)) +
                           " (--force drops it)");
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

bool askUser(std::string_view question, std::ostream& err, std::string& answer) {
    const int terminal = ::open(terminalPath, O_RDWR | O_CLOEXEC | O_NOCTTY);
    const int in = terminal >= 0 ? terminal : STDIN_FILENO;
    if (terminal >= 0) {
        (void)platform::writeAll(terminal, question.data(), question.size());
    } else {
        err.write(question.data(), static_cast<std::streamsize>(question.size()));
        err.flush();
    }
    answer.clear();
    char c = 0;
    ssize_t got = 0;
    while ((got = ::read(in, &c, 1)) == 1 && c != '\n') answer.push_back(c);
    // No answer at all: end the question's line, so the next message starts on its own.
    if (got != 1 && terminal >= 0) (void)platform::writeAll(terminal, "\n", 1);
    if (got != 1 && terminal < 0) err << '\n';
    if (terminal >= 0) ::close(terminal);
    return got == 1 || !answer.empty();
}

bool userAgrees(std::string_view question, std::ostream& err) {
    std::string answer;
    return askUser(question, err, answer) && !answer.empty() && (answer[0] == 'y' || answer[0] == 'Y');
}

}  // namespace dirtool
