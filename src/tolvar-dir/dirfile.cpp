// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/dirfile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/files.h"
#include "platform/record_layout.h"

namespace dirtool {

namespace {

constexpr const char* directoryName = platform::directoryFileName;
constexpr std::size_t writeChunk = 65536;
constexpr mode_t newFileMode = 0666;
constexpr int temporaryNameTries = 100;
constexpr std::string_view nameLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
constexpr int cleanedSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The one temporary name that exists on disk right now, if any, for the
// signal handler to remove: a handler can reach nothing but such a global.
// Only the process that made it removes it: a child forked meanwhile (an
// editor) inherits the handler but not the file.
char pendingTemporary[PATH_MAX];
volatile std::sig_atomic_t pendingSet = 0;
volatile std::sig_atomic_t pendingOwner = 0;

// A message that must reach the user even when a signal ends the run: where
// a file of theirs is kept.
char lastWords[PATH_MAX + 128];
volatile std::sig_atomic_t lastWordsLength = 0;

void removePendingAndDie(int signalNumber) {
    if (pendingSet && ::getpid() == pendingOwner) ::unlink(pendingTemporary);
    if (lastWordsLength > 0) (void)!::write(STDERR_FILENO, lastWords, static_cast<std::size_t>(lastWordsLength));
    // In a handler there is nothing better to do if either fails.
    (void)::signal(signalNumber, SIG_DFL);
    (void)::raise(signalNumber);
}

void installCleanup() {
    for (const int signalNumber : cleanedSignals) {
        struct sigaction old {};
        ::sigaction(signalNumber, nullptr, &old);
        if (old.sa_handler == SIG_IGN || old.sa_handler == removePendingAndDie) continue;  // nohup stays nohup
        struct sigaction action {};
        action.sa_handler = removePendingAndDie;
        sigemptyset(&action.sa_mask);
        ::sigaction(signalNumber, &action, nullptr);
    }
}

void setPending(const std::string& name) {
    pendingSet = 0;
    const int written = std::snprintf(pendingTemporary, sizeof pendingTemporary, "%s", name.c_str());
    // A name cut short could be another file's: such a name is not kept.
    if (written < 0 || static_cast<std::size_t>(written) >= sizeof pendingTemporary) return;
    pendingOwner = static_cast<std::sig_atomic_t>(::getpid());
    pendingSet = 1;
}

void clearPending() {
    pendingSet = 0;
}

}  // namespace

void setLastWords(std::string_view text) {
    lastWordsLength = 0;
    if (text.size() > sizeof lastWords) return;  // a message cut short would mislead
    std::memcpy(lastWords, text.data(), text.size());
    installCleanup();
    lastWordsLength = static_cast<std::sig_atomic_t>(text.size());
}

void clearLastWords() {
    lastWordsLength = 0;
}

namespace {

std::string systemError() {
    return std::strerror(errno);
}

std::string folderOf(const std::string& path) {
    const std::string folder = std::filesystem::path(path).parent_path().string();
    return folder.empty() ? std::string(".") : folder;
}

const char* kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not an ordinary file";
}

std::string temporaryName(const OutputTarget& target) {
    unsigned char random[6];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
        for (unsigned char& r : random) r = static_cast<unsigned char>(std::rand());
    }
    std::string name(1, '.');
    name += std::filesystem::path(target.path).filename().string();
    name += '.';
    for (const unsigned char r : random) name.push_back(nameLetters[r % nameLetters.size()]);
    return (std::filesystem::path(target.folder) / name).string();
}

mode_t modeFor(const OutputTarget& target) {
    if (target.exists) return target.mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return newFileMode & ~mask;
}

std::string baseName(const std::string& path) {
    return std::filesystem::path(path).filename().string();
}

// Gives the unnamed file a hidden name beside the target, for the rename.
bool nameUnnamedFile(Replacement& replacement, std::string& name) {
    const std::string procPath = "/proc/self/fd/" + std::to_string(replacement.fd);
    for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
        name = temporaryName(replacement.target);
        const std::string base = baseName(name);
        setPending(name);
        if (::linkat(AT_FDCWD, procPath.c_str(), replacement.folderFd, base.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            return true;
        }
        // Without /proc the descriptor itself can be linked (a privilege of root).
        if (errno == ENOENT && ::linkat(replacement.fd, "", replacement.folderFd, base.c_str(), AT_EMPTY_PATH) == 0) {
            return true;
        }
        clearPending();
        name.clear();
        if (errno != EEXIST) return false;
    }
    return false;
}

// Both names are in the folder open as folder.
bool moveIntoPlace(int folder, const std::string& from, const std::string& to, bool mayReplace) {
    if (mayReplace) return ::renameat2(folder, from.c_str(), folder, to.c_str(), 0) == 0;
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Folders that cannot rename without replacing: a hard link refuses an existing name too.
    if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0) return false;
    ::unlinkat(folder, from.c_str(), 0);
    return true;
}

// The hidden name removed, in the folder it was made in where that is open.
void removeHiddenName(const Replacement& replacement) {
    if (replacement.folderFd >= 0) {
        ::unlinkat(replacement.folderFd, baseName(replacement.hiddenName).c_str(), 0);
    } else {
        ::unlink(replacement.hiddenName.c_str());
    }
}

void closeFolder(Replacement& replacement) {
    if (replacement.folderFd >= 0) ::close(replacement.folderFd);
    replacement.folderFd = -1;
}

bool flushBuffer(Replacement& replacement, std::string& error) {
    if (const int failure = platform::writeAll(replacement.fd, replacement.buffer.data(), replacement.buffer.size());
        failure != 0) {
        error = std::strerror(failure);
        return false;
    }
    replacement.buffer.clear();
    return true;
}

bool inGroup(gid_t group) {
    if (group == ::getegid()) return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0) return false;
    std::vector<gid_t> groups(static_cast<std::size_t>(count));
    const int got = ::getgroups(count, groups.data());
    return got > 0 && std::find(groups.begin(), groups.begin() + got, group) != groups.begin() + got;
}

// Mode, owner and data on disk before the file takes the target's name.
bool settleFile(Replacement& replacement, std::string& error) {
    const OutputTarget& target = replacement.target;
    // Owner first: changing it clears set-user-ID bits that fchmod then restores.
    if (target.exists && ::geteuid() == 0 && ::fchown(replacement.fd, target.owner, target.group) != 0) {
        error = systemError();
        return false;
    }
    // Another caller keeps the group (one of theirs, as callerMayReplace made sure) where the folder gave another.
    if (target.exists && ::geteuid() != 0 && ::fchown(replacement.fd, static_cast<uid_t>(-1), target.group) != 0) {
        error = "cannot keep its group: " + systemError();
        return false;
    }
    if (::fchmod(replacement.fd, modeFor(target)) != 0 || ::fsync(replacement.fd) != 0) {
        error = systemError();
        return false;
    }
    return true;
}

}  // namespace

std::string defaultDirectoryPath() {
    return platform::findNameIgnoringCase(directoryName);
}

bool findTarget(const std::string& path, OutputTarget& target, std::string& error) {
    target = {};
    target.shown = path;
    ResolvedPath resolved;
    if (!resolvePath(path, LinkUse::writing, resolved, error)) return false;
    target.path = resolved.path;
    target.folder = folderOf(resolved.path);
    struct stat status {};
    if (::lstat(target.path.c_str(), &status) != 0) {
        if (errno == ENOENT) return true;  // a new file, or the missing file a link names
        error = systemError();
        return false;
    }
    if (S_ISLNK(status.st_mode)) {
        // Made a link since it was walked: it is walked again on the next run.
        error = "it changed while its links were followed; try again";
        return false;
    }
    if (!S_ISREG(status.st_mode)) {
        error = std::string(kindOf(status.st_mode)) + ", not an ordinary file: it is never replaced";
        return false;
    }
    target.exists = true;
    target.size = status.st_size;
    target.mode = status.st_mode;
    target.owner = status.st_uid;
    target.group = status.st_gid;
    target.device = status.st_dev;
    target.inode = status.st_ino;
    target.links = status.st_nlink;
    return true;
}

bool callerMayReplace(const OutputTarget& target, std::string& error) {
    if (!target.exists) return true;
    if (target.links > 1) {
        error = "it has " + std::to_string(target.links) +
                " names (hard links); a new file in its place would leave the old records under the others, so it "
                "is not replaced";
        return false;
    }
    if (::faccessat(AT_FDCWD, target.path.c_str(), W_OK, AT_EACCESS) != 0) {
        error = systemError() + ": you may not write to the file itself, so it is not replaced";
        return false;
    }
    if (::geteuid() == 0) return true;  // root keeps owner and group
    if (target.owner != ::geteuid()) {
        error = "it belongs to another user (" + std::to_string(target.owner) +
                "), and a new file in its place would be yours; it is not replaced";
        return false;
    }
    if (!inGroup(target.group)) {
        error = "its group (" + std::to_string(target.group) +
                ") is not one of yours, and a new file in its place could not keep it; it is not replaced";
        return false;
    }
    return true;
}

bool isTarget(const OutputTarget& target, int fd) {
    struct stat status {};
    return target.exists && ::fstat(fd, &status) == 0 && status.st_dev == target.device &&
           status.st_ino == target.inode;
}

// A replacement's steps (ReplacementStep); at every one the target holds
// all its old bytes or all the new ones:
//
//   startReplacement            finishReplacement, step by step
//   ---------------> writing -----> settled -----> named -----> inPlace -----> synced
//                    ^     |        all written,   the O_TMPFILE  renamed over  the folder
//                    +-----+        mode, owner,   file linked to the target    fsync'd
//              writeReplacement     fsync          a hidden name (a named
//                 (buffered)                       temporary has it from the start)
//
//   A failure before inPlace, or abandonReplacement, ends in dropped: the
//   hidden name is removed and the old file is untouched. A kill leaves at
//   most a hidden name, which the signal handler removes where it can.
Replacement::Replacement(Replacement&& other) noexcept
    : target(std::move(other.target)),
      fd(std::exchange(other.fd, -1)),
      folderFd(std::exchange(other.folderFd, -1)),
      unnamed(other.unnamed),
      hiddenName(std::move(other.hiddenName)),
      owner(other.owner),
      step(other.step),
      buffer(std::move(other.buffer)),
      written(other.written) {
    other.hiddenName.clear();
}

Replacement& Replacement::operator=(Replacement&& other) noexcept {
    if (this == &other) return *this;
    abandonReplacement(*this);
    target = std::move(other.target);
    fd = std::exchange(other.fd, -1);
    folderFd = std::exchange(other.folderFd, -1);
    unnamed = other.unnamed;
    hiddenName = std::move(other.hiddenName);
    other.hiddenName.clear();
    owner = other.owner;
    step = other.step;
    buffer = std::move(other.buffer);
    written = other.written;
    return *this;
}

Replacement::~Replacement() {
    abandonReplacement(*this);
}

bool startReplacement(const OutputTarget& target, Replacement& replacement, std::string& error) {
    replacement = Replacement{};
    replacement.target = target;
    replacement.owner = ::getpid();
    installCleanup();
    const mode_t mode = modeFor(target);
    replacement.folderFd = openWalkedFolder(target.folder);
    if (replacement.folderFd < 0) {
        error = "cannot create a temporary file in " + target.folder + ": " +
                (errno == ELOOP ? std::string("a symbolic link was put on its path meanwhile") : systemError());
        return false;
    }
    replacement.fd = ::openat(replacement.folderFd, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, mode);
    if (replacement.fd >= 0) {
        replacement.unnamed = true;
        return true;
    }
    // No unnamed files here: a hidden name, removed again by the signal handler.
    for (int attempt = 0; attempt < temporaryNameTries; ++attempt) {
        const std::string name = temporaryName(target);
        setPending(name);
        replacement.fd =
            ::openat(replacement.folderFd, baseName(name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (replacement.fd >= 0) {
            replacement.hiddenName = name;
            return true;
        }
        clearPending();
        if (errno != EEXIST) break;
    }
    error = "cannot create a temporary file in " + target.folder + ": " + systemError();
    closeFolder(replacement);
    return false;
}

bool writeReplacement(Replacement& replacement, std::string_view data, std::string& error) {
    replacement.buffer += data;
    replacement.written += data.size();
    if (replacement.buffer.size() < writeChunk) return true;
    return flushBuffer(replacement, error);
}

bool finishReplacement(Replacement& replacement, bool mayReplace, std::string& error) {
    if (flushBuffer(replacement, error) && settleFile(replacement, error)) replacement.step = ReplacementStep::settled;
    if (replacement.step == ReplacementStep::settled) {
        if (!replacement.hiddenName.empty() || nameUnnamedFile(replacement, replacement.hiddenName)) {
            replacement.step = ReplacementStep::named;
        } else {
            error = "cannot name the new file in " + replacement.target.folder + ": " + systemError();
        }
    }
    if (replacement.step == ReplacementStep::named) {
        if (moveIntoPlace(replacement.folderFd, baseName(replacement.hiddenName), baseName(replacement.target.path),
                          mayReplace)) {
            replacement.step = ReplacementStep::inPlace;
            replacement.hiddenName.clear();  // it is the target's name now
        } else {
            // Which option would help depends on the command: none is named here.
            error = errno == EEXIST ? "it appeared while the new file was written, so it is not replaced" : systemError();
        }
    }
    const bool done = replacement.step == ReplacementStep::inPlace;
    if (!replacement.hiddenName.empty()) removeHiddenName(replacement);
    clearPending();
    if (::close(replacement.fd) != 0 && done) {
        error = systemError();  // the data was fsync'd: the rename stands
    }
    replacement.fd = -1;
    if (done) ::fsync(replacement.folderFd);  // best effort: the rename is done either way
    closeFolder(replacement);
    replacement.step = done ? ReplacementStep::synced : ReplacementStep::dropped;
    return done;
}

void abandonReplacement(Replacement& replacement) {
    if (replacement.fd < 0) {
        closeFolder(replacement);
        return;
    }
    if (replacement.owner == ::getpid()) {
        if (!replacement.hiddenName.empty()) removeHiddenName(replacement);
        clearPending();
    }
    closeFolder(replacement);
    ::close(replacement.fd);
    replacement.fd = -1;
    replacement.step = ReplacementStep::dropped;
}

bool replaceFile(const std::string& path, std::string_view data, bool force, std::string& error) {
    OutputTarget target;
    if (!findTarget(path, target, error)) return false;
    if (!force && (target.exists || fileExists(path))) {
        error = "it exists already (--force replaces it)";
        return false;
    }
    Replacement replacement;
    return startReplacement(target, replacement, error) && writeReplacement(replacement, data, error) &&
           finishReplacement(replacement, force, error);
}

bool fileExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool openInput(const std::string& path, InputFile& input, std::string& error) {
    closeInput(input);
    input.standardInput = path == "-";
    ResolvedPath resolved;
    if (!input.standardInput && !resolvePath(path, LinkUse::reading, resolved, error)) return false;
    input.fd = input.standardInput ? STDIN_FILENO : openWalked(resolved, O_RDONLY | O_CLOEXEC);
    if (input.fd < 0) {
        error = systemError();
        return false;
    }
    struct stat status;
    if (::fstat(input.fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        closeInput(input);
        error = std::strerror(EISDIR);
        return false;
    }
    return true;
}

long readInput(InputFile& input, char* buffer, std::size_t length, std::string& error) {
    for (;;) {
        const ssize_t got = ::read(input.fd, buffer, length);
        if (got >= 0) return static_cast<long>(got);
        if (errno == EINTR) continue;
        error = systemError();
        return -1;
    }
}

void closeInput(InputFile& input) {
    if (input.fd >= 0 && !input.standardInput) ::close(input.fd);
    input.fd = -1;
}

InputFile::InputFile(InputFile&& other) noexcept
    : fd(std::exchange(other.fd, -1)), standardInput(std::exchange(other.standardInput, false)) {}

InputFile& InputFile::operator=(InputFile&& other) noexcept {
    if (this != &other) {
        closeInput(*this);
        fd = std::exchange(other.fd, -1);
        standardInput = std::exchange(other.standardInput, false);
    }
    return *this;
}

InputFile::~InputFile() {
    closeInput(*this);
}

FileStamp stampOf(const std::string& path) {
    FileStamp stamp;
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) return stamp;
    stamp.exists = true;
    stamp.device = status.st_dev;
    stamp.inode = status.st_ino;
    stamp.size = status.st_size;
    stamp.modified = status.st_mtim;
    return stamp;
}

bool sameStamp(const FileStamp& a, const FileStamp& b) {
    if (a.exists != b.exists) return false;
    if (!a.exists) return true;
    return a.device == b.device && a.inode == b.inode && a.size == b.size &&
           a.modified.tv_sec == b.modified.tv_sec && a.modified.tv_nsec == b.modified.tv_nsec;
}

}  // namespace dirtool
