// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/card_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <vector>

#include "tolvar-dir/import_rules.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {

namespace {

constexpr std::string_view cardSuffix = ".vcf";

// An open folder, closed when it goes.
struct FolderHandle {
    DIR* folder = nullptr;
    FolderHandle() = default;
    FolderHandle(const FolderHandle&) = delete;
    FolderHandle& operator=(const FolderHandle&) = delete;
    ~FolderHandle() {
        if (folder != nullptr) ::closedir(folder);
    }
};

bool isCardFileName(std::string_view name) {
    if (name.size() <= cardSuffix.size() || name.front() == '.') return false;
    const std::string_view end = name.substr(name.size() - cardSuffix.size());
    return std::equal(end.begin(), end.end(), cardSuffix.begin(), [](char a, char b) {
        return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
    });
}

// The names of the card files, sorted; false with error set.
bool cardFileNames(const std::string& folder, std::vector<std::string>& names, std::string& error) {
    FolderHandle handle;
    handle.folder = ::opendir(folder.c_str());
    if (handle.folder == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(handle.folder);
        if (entry == nullptr) break;
        if (isCardFileName(entry->d_name)) names.emplace_back(entry->d_name);
    }
    if (errno != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::sort(names.begin(), names.end());
    return true;
}

std::string pathIn(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// One file's cards into outcome; false when the list cannot be read on.
bool takeCardFile(const std::string& path, const OutputTarget& target, const CommandLine& line, Messages& messages,
                  Replacement& replacement, ListOutcome& outcome) {
    messages.source = path;
    InputFile file;
    std::string error;
    struct stat status;
    // A folder or another kind of file that is named so is no card file.
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) return true;
    if (!openInput(path, file, error)) {
        problem(messages, error);
        return false;
    }
    if (isTarget(target, file.fd)) {
        closeInput(file);
        problem(messages, "it is the output, which is never written over while it is read");
        return false;
    }
    VcardReader reader = startVcardFile(file, {});
    takeCards(reader, line, messages, replacement, outcome);
    closeInput(file);
    return !outcome.stopped;
}

}  // namespace

bool isFolder(const std::string& path) {
    struct stat status;
    return path != "-" && ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

ListOutcome importCardFolder(const std::string& folder, const OutputTarget& target, const CommandLine& line,
                             Replacement& replacement, std::ostream& err, std::size_t recordsBefore) {
    Messages messages{err, folder};
    messages.skipBad = line.skipBad;
    ListOutcome outcome;
    outcome.recordsBefore = recordsBefore;
    std::vector<std::string> names;
    std::string error;
    if (!cardFileNames(folder, names, error)) {
        problem(messages, error);
        outcome.stopped = true;
    } else if (names.empty()) {
        problem(messages, "the folder holds no .vcf file; import reads the cards of each one");
        outcome.stopped = true;
    }
    for (const std::string& name : names) {
        if (!takeCardFile(pathIn(folder, name), target, line, messages, replacement, outcome)) {
            outcome.stopped = true;
            break;
        }
    }
    messages.source = folder;
    finishOutcome(messages, outcome);
    return outcome;
}

}  // namespace dirtool
