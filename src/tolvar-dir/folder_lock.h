// SPDX-License-Identifier: GPL-2.0-or-later
// The lock on an output's folder, and the naming of its holder when it is
// taken.
#pragma once

#include <string>

#include "tolvar-dir/dirfile.h"

namespace dirtool {

// The lock that keeps two writers apart: flock on the folder that holds the
// file, because the replace gives the file a new inode at every write. It
// is released when its owner goes, on every path.
struct FolderLock {
    int fd = -1;

    FolderLock() = default;
    FolderLock(FolderLock&& other) noexcept;
    FolderLock& operator=(FolderLock&& other) noexcept;
    ~FolderLock();
};

// Takes the lock without waiting; false and error set when another holds it.
bool lockFolder(const OutputTarget& target, FolderLock& lock, std::string& error);

}  // namespace dirtool
