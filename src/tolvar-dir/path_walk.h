// SPDX-License-Identifier: GPL-2.0-or-later
// The walk of a path that follows each symbolic link on it itself, and the
// opening of a walked path so that no link put there since is followed.
#pragma once

#include <string>

namespace dirtool {

// How a path is used: a file read may be one that only the kernel can reach
// (/dev/stdin of a pipe, a /proc/PID/fd link); a file written must have a path.
enum class LinkUse { reading, writing };

// A path with each symbolic link on it followed by tolvar-dir itself, so
// that the rule of sticky folders holds whatever fs.protected_symlinks says:
// a link in a sticky folder that others may write is followed only for its
// owner or the folder's. A link whose target is not a path (a /proc/PID/fd
// link to a deleted file, a pipe) is refused for writing; for reading the
// kernel follows it (byKernel).
struct ResolvedPath {
    std::string path;
    bool byKernel = false;
};

bool resolvePath(const std::string& path, LinkUse use, ResolvedPath& resolved, std::string& error);
// Opens a resolved path so that no link on it is followed (ELOOP when one
// was put there since the walk), but for a path only the kernel can follow.
int openWalked(const ResolvedPath& resolved, int flags);

// A walked folder opened for the steps that work in it (a lock, a
// replacement); -1 with errno set on failure.
int openWalkedFolder(const std::string& folder);

}  // namespace dirtool
