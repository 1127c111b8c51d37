// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/card_folder.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "platform/letter_case.h"
#include "tolvar-dir/card_list.h"
#include "tolvar-dir/list_messages.h"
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
    return platform::sameLetters(name.substr(name.size() - cardSuffix.size()), cardSuffix);
}

// The card files' names are taken in batches of at most this many, each a
// pass over the folder: memory stays the same whatever the folder holds.
constexpr std::size_t nameBatch = 16384;

// The next card files' names after after (from the first when first is
// set), in byte order, at most nameBatch of them; false with error set.
bool nextCardNames(const std::string& folder, const std::string& after, bool first, std::vector<std::string>& batch,
                   std::string& error) {
    batch.clear();
    FolderHandle handle;
    handle.folder = ::opendir(folder.c_str());
    if (handle.folder == nullptr) {
        error = std::strerror(errno);
        return false;
    }
    // A heap of the smallest names seen so far, the largest on top.
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(handle.folder);
        if (entry == nullptr) break;
        const std::string_view name = entry->d_name;
        if (!isCardFileName(name) || (!first && name <= after)) continue;
        if (batch.size() == nameBatch) {
            if (name >= batch.front()) continue;
            std::pop_heap(batch.begin(), batch.end());
            batch.back() = std::string(name);
        } else {
            batch.emplace_back(name);
        }
        std::push_heap(batch.begin(), batch.end());
    }
    if (errno != 0) {
        error = std::strerror(errno);
        return false;
    }
    std::sort_heap(batch.begin(), batch.end());
    return true;
}

std::string pathIn(const std::string& folder, const std::string& name) {
    return !folder.empty() && folder.back() == '/' ? folder + name : folder + "/" + name;
}

// One file's cards into outcome; false when the list cannot be read on.
bool takeCardFile(const std::string& path, const OutputTarget& target, const CommandLine& line, Messages& messages,
                  Replacement& replacement, ListOutcome& outcome) {
    messages.source = path;
    // Without blocking, so that a FIFO so named is told apart, not waited on.
    InputFile file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat status;
    // A file that cannot be read is a problem of the list; the others are read on.
    if (file.fd < 0 || ::fstat(file.fd, &status) != 0) {
        problem(messages, std::strerror(errno));
        return true;
    }
    // A folder or another kind of file that is named so is no card file.
    if (!S_ISREG(status.st_mode)) return true;
    if (target.exists && status.st_dev == target.device && status.st_ino == target.inode) {
        problem(messages, "it is the output, which is never written over while it is read");
        return false;
    }
    VcardReader reader = startVcardFile(file, {});
    takeCards(reader, line, messages, replacement, outcome);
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
    std::string last;
    bool first = true;
    while (!outcome.stopped) {
        if (!nextCardNames(folder, last, first, names, error)) {
            messages.source = folder;
            problem(messages, error);
            outcome.stopped = true;
            break;
        }
        if (first && names.empty()) {
            problem(messages, "the folder holds no .vcf file; import reads the cards of each one");
            outcome.stopped = true;
        }
        for (const std::string& name : names) {
            if (takeCardFile(pathIn(folder, name), target, line, messages, replacement, outcome)) continue;
            outcome.stopped = true;
            break;
        }
        // A batch that is not full was the last.
        if (names.size() < nameBatch) break;
        last = names.back();
        first = false;
    }
    messages.source = folder;
    finishOutcome(messages, outcome);
    return outcome;
}

}  // namespace dirtool
