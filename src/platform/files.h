// SPDX-License-Identifier: GPL-2.0-or-later
// Files: the thin layer over the host's calls that the directory file needs.
// Every call reports the host's errno; mapping it onto the tool's errors is
// the caller's business.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform {

// Writes all bytes to fd, retrying short writes and EINTR; gives up on any
// other error (a dead terminal must not make the tool loop) and returns its
// errno, or 0 when every byte went out. A write that takes nothing fails as
// ENOSPC.
int writeAll(int fd, const char* bytes, std::size_t length);

// Makes sure standard input, output and error are open, each on /dev/null
// where it is not, so that no file the run opens lands on one of them.
// First thing at start-up.
void openStandardDescriptors();

enum class AccessLevel { readWrite, writeOnly, readOnly };

// Opens an existing file; the descriptor, or -1 with error set. Never
// blocks on a FIFO, never creates, and takes no lock.
int openFile(const char* name, AccessLevel level, int& error);
// Creates an empty ordinary file, failing if the name exists in any form
// (so that a dangling link is never written through); 0 or errno.
int createEmptyFile(const char* name);
// Whether the descriptor is an ordinary file; errno on failure, else 0.
int isOrdinaryFile(int fd, bool& ordinary);
// The file's current length; 0 or errno. The position does not move.
int fileLength(int fd, std::int64_t& length);
// One positioned read of up to length bytes; the count, or -errno.
long readAt(int fd, void* buffer, std::size_t length, std::uint64_t offset);
void closeFile(int fd);
// Closes every file opened through openFile that is still open.
void closeAllFiles();
// Whether name denotes a socket (following links).
bool isSocket(const char* name);
// Whether the working directory still exists.
bool workingDirectoryExists();
// The name under which wanted exists in the working directory: wanted
// itself when it exists, else the one entry that matches it ignoring
// letter case; wanted when none or several match.
std::string findNameIgnoringCase(const char* wanted);

}  // namespace platform
