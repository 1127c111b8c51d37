// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/files.h"

#include <cerrno>
#include <strings.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The run opens one file; a few slots leave room for the tests.
constexpr int maxOpenFiles = 4;
// A slot holds an open descriptor or -1 when free, which is how closeAllFiles knows what is left
// to close.
int openFiles[maxOpenFiles] = {-1, -1, -1, -1};

// With all four slots taken the descriptor goes unrecorded: closeFile still closes it, but
// closeAllFiles does not reach it.
void remember(int fd) {
    for (int& slot : openFiles) {
        if (slot < 0) {
            slot = fd;
            return;
        }
    }
}

void forget(int fd) {
    for (int& slot : openFiles) {
        if (slot == fd) slot = -1;
    }
}

}  // namespace

// Returns 0 or an errno value. A short write goes round again with the rest: of 10 bytes with 4
// taken, 6 remain. On an error, the bytes already taken stay written.
int writeAll(int fd, const char* bytes, std::size_t length) {
    while (length > 0) {
        const ssize_t written = write(fd, bytes, length);
        if (written < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // Nothing taken and no reason given: trying again would never end,
        // so it counts as a full device.
        if (written == 0) return ENOSPC;
        bytes += written;
        length -= static_cast<std::size_t>(written);
    }
    return 0;
}

void openStandardDescriptors() {
    for (int fd = 0; fd <= 2; ++fd) {
        // Only EBADF means the number is closed. Left closed, it would go to the next file opened,
        // and text for standard error could land in that file.
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // The lower ones are open by now, so the lowest free number is fd.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened >= 0 && opened != fd) {
            dup2(opened, fd);
            close(opened);
        }
    }
}

int openFile(const char* name, AccessLevel level, int& error) {
    // O_NOCTTY keeps a terminal opened by name from becoming the controlling terminal.
    int flags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;
    switch (level) {
    case AccessLevel::readWrite: flags |= O_RDWR; break;
    case AccessLevel::writeOnly: flags |= O_WRONLY; break;
    case AccessLevel::readOnly: flags |= O_RDONLY; break;
    }
    int fd;
    do {
        fd = open(name, flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = errno;
        return -1;
    }
    // Non-blocking only served the opening (a FIFO would wait for a writer).
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    error = 0;
    remember(fd);
    return fd;
}

int createEmptyFile(const char* name) {
    int fd;
    do {
        // O_EXCL makes an existing name, even a dangling link, fail with EEXIST, so no file is
        // ever truncated here.
        fd = open(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return errno;
    close(fd);
    return 0;
}

int isOrdinaryFile(int fd, bool& ordinary) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    ordinary = S_ISREG(status.st_mode);
    return 0;
}

int fileLength(int fd, std::int64_t& length) {
    struct stat status {};
    if (fstat(fd, &status) != 0) return errno;
    length = status.st_size;
    return 0;
}

// Leaves the descriptor's own offset alone. Returns the bytes read, fewer than asked near the end
// and 0 past it, or a negated errno such as -EIO.
long readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = pread(fd, buffer, length, static_cast<off_t>(offset));
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -errno;
    }
}

void closeFile(int fd) {
    if (fd < 0) return;
    // A closed number is soon reused; a slot still holding it would let closeAllFiles close an
    // unrelated file.
    forget(fd);
    close(fd);
}

void closeAllFiles() {
    for (int& slot : openFiles) {
        if (slot >= 0) {
            close(slot);
            slot = -1;
        }
    }
}

bool isSocket(const char* name) {
    struct stat status {};
    return stat(name, &status) == 0 && S_ISSOCK(status.st_mode);
}

bool workingDirectoryExists() {
    struct stat status {};
    // A removed working directory still answers, but with no links left.
    return stat(".", &status) == 0 && status.st_nlink > 0;
}

std::string findNameIgnoringCase(const char* wanted) {
    struct stat status {};
    // An exact match wins, and lstat lets a dangling link count as one.
    if (lstat(wanted, &status) == 0) return wanted;
    DIR* folder = opendir(".");
    if (folder == nullptr) return wanted;
    std::string found;
    int matches = 0;
    while (const dirent* entry = readdir(folder)) {
        if (strcasecmp(entry->d_name, wanted) == 0) {
            found = entry->d_name;
            ++matches;
        }
    }
    closedir(folder);
    // Two candidates, such as README and Readme for readme, are ambiguous, so the name comes back
    // as given, as it does for none.
    return matches == 1 ? found : std::string(wanted);
}

}  // namespace platform
