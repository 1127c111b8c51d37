// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/folder_lock.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "tolvar-dir/path_walk.h"

namespace dirtool {

namespace {

constexpr const char* locksPath = "/proc/locks";
constexpr const char* unknownHolder = "another process";

std::string systemError() {
    return std::strerror(errno);
}

// A process's name as /proc shows it (its first 15 bytes); empty when hidden.
std::string processName(long pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// Who holds the flock on the open folder fd, as /proc/locks tells it: any
// process that can read a folder can lock it, not only tolvar-dir.
std::string lockHolders(int fd) {
    struct stat status {};
    std::ifstream locks(locksPath);
    if (::fstat(fd, &status) != 0 || !locks) return unknownHolder;
    std::string holders;
    std::size_t count = 0;
    // /proc/locks may list one holder's lock more than once; each process is named once.
    std::vector<long> named;
    std::string line;
    while (std::getline(locks, line)) {
        // "1: FLOCK  ADVISORY  WRITE 3275 fe:00:247066 0 EOF"; a waiter's line has "->" after the number.
        std::istringstream fields(line);
        std::string number, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> number >> kind) || kind != "FLOCK" || !(fields >> mode >> access >> pid >> device)) continue;
        unsigned major = 0;
        unsigned minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        if (major != ::major(status.st_dev) || minor != ::minor(status.st_dev) || inode != status.st_ino || pid <= 0) {
            continue;
        }
        if (std::find(named.begin(), named.end(), pid) != named.end()) continue;
        named.push_back(pid);
        if (count++ > 0) holders += ", ";
        holders += std::to_string(pid);
        const std::string name = processName(pid);
        if (!name.empty()) holders += " (" + name + ")";
    }
    if (count == 0) return unknownHolder;
    return (count == 1 ? "process " : "processes ") + holders;
}

}  // namespace

bool lockFolder(const OutputTarget& target, FolderLock& lock, std::string& error) {
    lock.fd = openWalkedFolder(target.folder);
    if (lock.fd < 0) {
        error = "cannot lock its folder " + target.folder + ": " + systemError();
        return false;
    }
    if (::flock(lock.fd, LOCK_EX | LOCK_NB) == 0) return true;
    error = errno == EWOULDBLOCK ? "the lock on its folder " + target.folder + " is held by " + lockHolders(lock.fd) +
                                       "; try again when it is free"
                                 : "cannot lock its folder " + target.folder + ": " + systemError();
    ::close(lock.fd);
    lock.fd = -1;
    return false;
}

FolderLock::FolderLock(FolderLock&& other) noexcept : fd(std::exchange(other.fd, -1)) {}

FolderLock& FolderLock::operator=(FolderLock&& other) noexcept {
    if (this != &other) {
        if (fd >= 0) ::close(fd);
        fd = std::exchange(other.fd, -1);
    }
    return *this;
}

// Closing the folder's descriptor releases the flock.
FolderLock::~FolderLock() {
    if (fd >= 0) ::close(fd);
}

}  // namespace dirtool
