// SPDX-License-Identifier: GPL-2.0-or-later
// Files of tolvar-dir: finding the directory and an output's target,
// reading an input a chunk at a time, and replacing an output file so that
// it holds either all its old bytes or all the new ones.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "tolvar-dir/path_walk.h"

namespace dirtool {

// The directory file as tolvar finds it in the working directory:
// veskaro.dat, else the one file of that name in another letter case, else
// veskaro.dat (to be created).
std::string defaultDirectoryPath();

// What an output path leads to, links followed.
struct OutputTarget {
    std::string shown;   // the path as the user gave it, for messages
    std::string path;    // the file to replace: the end of any chain of links
    std::string folder;  // the folder that holds path
    bool exists = false;
    std::int64_t size = 0;
    mode_t mode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
};

// Follows links from path and refuses anything but an ordinary file (or a
// name that does not exist yet in an existing folder). Returns false and
// sets error on refusal.
bool findTarget(const std::string& path, OutputTarget& target, std::string& error);

// Whether an existing target may be replaced by this caller: the caller may
// write the file itself (a rename needs only the folder's permission), its
// owner and group can be kept, and it has no other name (a hard link would
// keep the old records under that name). False with the reason in error.
bool callerMayReplace(const OutputTarget& target, std::string& error);

// Whether an open file is the target itself, by device and inode, whatever
// names lead to either.
bool isTarget(const OutputTarget& target, int fd);

// A replacement under way: the new bytes go to an unnamed temporary file in
// the target's folder (or, where the file system has none, to a hidden
// named one, removed on SIGINT, SIGTERM and SIGHUP).
// Its steps, in order (drawn in dirfile.cpp); the old file stands whole
// until inPlace.
enum class ReplacementStep {
    writing,  // the new bytes go to the temporary file
    settled,  // all written, mode and owner set, synced to disk
    named,    // the temporary file has its hidden name beside the target
    inPlace,  // renamed over the target: the new file stands
    synced,   // the folder synced too: done
    dropped,  // abandoned or failed: the hidden name removed, the old file untouched
};

// One that is not finished is abandoned when its owner goes, as a lock
// file rolls back: the old file stays as it was.
struct Replacement {
    OutputTarget target;
    int fd = -1;
    // The target's folder, opened with no link on its path: every later step
    // works in it, so a link put in the path meanwhile is never followed.
    int folderFd = -1;
    bool unnamed = false;    // started as an unnamed file (O_TMPFILE)
    std::string hiddenName;  // the temporary file's name on disk, once it has one
    pid_t owner = 0;         // the process that made it: only it removes the hidden name
    ReplacementStep step = ReplacementStep::writing;
    std::string buffer;
    std::uint64_t written = 0;

    Replacement() = default;
    Replacement(Replacement&& other) noexcept;
    Replacement& operator=(Replacement&& other) noexcept;
    ~Replacement();
};

bool startReplacement(const OutputTarget& target, Replacement& replacement, std::string& error);
bool writeReplacement(Replacement& replacement, std::string_view data, std::string& error);
// Writes out, fsyncs, keeps the old file's mode (and owner as root), renames
// into place and fsyncs the folder. mayReplace false refuses a file that
// appeared meanwhile.
bool finishReplacement(Replacement& replacement, bool mayReplace, std::string& error);
// Drops the new bytes; the old file stays as it was. A process forked
// from the one that started it (an editor's) closes its copy only.
void abandonReplacement(Replacement& replacement);

// A message written to standard error if SIGINT, SIGTERM or SIGHUP ends the
// run from now on (such as where a file of the user's is kept), until
// cleared. Installs the handlers that write it.
void setLastWords(std::string_view text);
void clearLastWords();

// The whole replacement for a small output in one call. Without force an
// existing path is left alone and refused. The commands stream through the
// steps above instead; this stays as the one-call form the replacement's
// own tests drive.
bool replaceFile(const std::string& path, std::string_view data, bool force, std::string& error);

// Anything at path, a dangling link included (for replaceFile).
bool fileExists(const std::string& path);

// A file read in chunks; "-" is standard input. Closed when its owner
// goes (standard input is left open).
struct InputFile {
    int fd = -1;
    bool standardInput = false;

    InputFile() = default;
    // Takes over an open descriptor.
    explicit InputFile(int descriptor) : fd(descriptor) {}
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&& other) noexcept;
    ~InputFile();
};

bool openInput(const std::string& path, InputFile& input, std::string& error);
// Up to length bytes; 0 at the end, -1 with error set on failure.
long readInput(InputFile& input, char* buffer, std::size_t length, std::string& error);
// Closes it before its owner goes (at the end of the records, say).
void closeInput(InputFile& input);

// What edit compares to see whether the file changed behind its back.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::int64_t size = 0;
    timespec modified{};
};

FileStamp stampOf(const std::string& path);
bool sameStamp(const FileStamp& a, const FileStamp& b);

}  // namespace dirtool
