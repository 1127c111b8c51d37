// SPDX-License-Identifier: GPL-2.0-or-later
#include "lookup/directory.h"

#include <cerrno>
#include <cstring>
#include <limits>
#include <string>

#include "frame/run.h"
#include "platform/files.h"

namespace lookup {

namespace {

int directoryFd = -1;

bool refusedForPermission(int error) {
    // A read-only file system refuses write access like a read-only file:
    // the search then works on read-only access.
    return error == EACCES || error == EPERM || error == EROFS || error == ETXTBSY;
}

bool lockedByOther(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

[[noreturn]] void fail(int code) { frame::reportRunError(code); }

// The report for a refused request that the tables name no row for.
[[noreturn]] void failOther(int error) {
    if (const int device = frame::deviceError(error)) fail(device);
    if (error == ENOMEM) fail(frame::outOfMemory);
    fail(frame::pathFileAccessError);
}

[[noreturn]] void failCreation(int error) {
    if (error == ENOSPC || error == EDQUOT || error == EMLINK) fail(frame::tooManyFiles);
    if (error == ENOENT) fail(frame::fileNotFound);
    if (error == EACCES || error == EPERM) fail(frame::pathFileAccessError);
    failOther(error);
}

// Takes an opened descriptor as the directory, or refuses it: only an
// ordinary file is a directory file.
void takeOpened(int fd) {
    bool ordinary = false;
    const int error = platform::isOrdinaryFile(fd, ordinary);
    if (error != 0 || !ordinary) {
        platform::closeFile(fd);
        if (error != 0) failOther(error);
        fail(frame::pathFileAccessError);
    }
    directoryFd = fd;
}

}  // namespace

void openDirectory() {
    const std::string name = platform::findNameIgnoringCase(platform::directoryFileName);
    constexpr platform::AccessLevel levels[] = {platform::AccessLevel::readWrite,
                                                platform::AccessLevel::writeOnly,
                                                platform::AccessLevel::readOnly};
    int lastError = 0;
    for (const platform::AccessLevel level : levels) {
        int error = 0;
        int fd = platform::openFile(name.c_str(), level, error);
        if (fd >= 0) {
            takeOpened(fd);
            return;
        }
        if (error == ENOENT || error == ENOTDIR) {
            if (error == ENOTDIR || !platform::workingDirectoryExists()) fail(frame::pathNotFound);
            const int created = platform::createEmptyFile(name.c_str());
            // Another program may have made it meanwhile; a dangling link
            // is refused here and then reported missing below.
            if (created != 0 && created != EEXIST) failCreation(created);
            fd = platform::openFile(name.c_str(), level, error);
            if (fd >= 0) {
                takeOpened(fd);
                return;
            }
            if (error == ENOENT) fail(frame::fileNotFound);
            if (!refusedForPermission(error)) failOther(error);
        } else if (error == ENXIO && platform::isSocket(name.c_str())) {
            // A socket cannot be opened at all; it is no file, like a
            // folder or a FIFO.
            fail(frame::pathFileAccessError);
        } else if (!refusedForPermission(error) && !lockedByOther(error)) {
            // A level refused for permission or for another program's lease
            // steps down to the next; any other refusal is reported.
            failOther(error);
        }
        lastError = error;
    }
    fail(lockedByOther(lastError) ? frame::permissionDenied : frame::pathFileAccessError);
}

std::int32_t directorySize() {
    std::int64_t length = 0;
    if (platform::fileLength(directoryFd, length) != 0) fail(frame::badRecordNumber);
    // Beyond what a 32-bit count holds, the scan stops where single
    // precision stops counting anyway, and says so.
    if (length > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(length);
}

void readRecord(std::int32_t recordNumber, DirectoryRecord& record) {
    if (recordNumber < 1) fail(frame::badRecordNumber);
    const std::uint64_t offset = static_cast<std::uint64_t>(recordNumber - 1) * platform::recordLength;
    if (offset > std::numeric_limits<std::uint32_t>::max()) fail(frame::badRecordNumber);
    const long got = platform::readAt(directoryFd, &record, platform::recordLength, offset);
    if (got < 0) {
        const int error = static_cast<int>(-got);
        if (error == ESPIPE || error == EINVAL || error == EOVERFLOW) fail(frame::badRecordNumber);
        if (lockedByOther(error)) fail(frame::permissionDenied);
        if (const int device = frame::deviceError(error)) fail(device);
        fail(frame::pathFileAccessError);
    }
    if (got < platform::recordLength) {
        std::memset(reinterpret_cast<std::uint8_t*>(&record) + got, 0, static_cast<std::size_t>(platform::recordLength - got));
    }
}

float recordCountOf(std::int32_t size) {
    // The double quotient rounded once to single precision is the exact
    // quotient rounded to nearest, ties to even, for every 32-bit size.
    return static_cast<float>(static_cast<double>(size) / platform::recordLength);
}

}  // namespace lookup
