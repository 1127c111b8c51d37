#include "tolvar-dir/dirfile.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace dirtool {

namespace {

constexpr std::size_t readChunk = 65536;
constexpr mode_t newFileMode = 0666;

std::string systemError() {
    return std::strerror(errno);
}

bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t written = ::write(fd, data.data(), data.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// The mode a new file gets from open(), which mkstemp does not give.
mode_t modeFor(const std::string& path) {
    struct stat existing;
    if (::stat(path.c_str(), &existing) == 0) return existing.st_mode & 07777;
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return newFileMode & ~mask;
}

bool moveIntoPlace(const std::string& from, const std::string& to, bool force) {
    if (force) return ::rename(from.c_str(), to.c_str()) == 0;
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // Folders that cannot rename without replacing: a hard link refuses an existing name too.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);  // best effort: the rename is done either way
    ::close(fd);
}

}  // namespace

bool readWholeFile(const std::string& path, std::string& data, std::string& error) {
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        error = systemError();
        return false;
    }
    struct stat status;
    if (::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode)) {
        if (!standardInput) ::close(fd);
        error = std::strerror(EISDIR);
        return false;
    }
    data.clear();
    std::vector<char> buffer(readChunk);
    for (;;) {
        const ssize_t got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR) continue;
            error = systemError();
            if (!standardInput) ::close(fd);
            return false;
        }
        if (got == 0) break;
        data.append(buffer.data(), static_cast<std::size_t>(got));
    }
    if (!standardInput) ::close(fd);
    return true;
}

bool fileExists(const std::string& path) {
    struct stat status;
    return ::lstat(path.c_str(), &status) == 0;
}

bool replaceFile(const std::string& path, std::string_view data, bool force, std::string& error) {
    if (!force && fileExists(path)) {
        error = "it exists already (--force replaces it)";
        return false;
    }
    const std::filesystem::path target(path);
    std::filesystem::path folder = target.parent_path();
    if (folder.empty()) folder = ".";
    std::string temporary = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    std::vector<char> name(temporary.begin(), temporary.end());
    name.push_back('\0');
    const int fd = ::mkstemp(name.data());
    if (fd < 0) {
        error = "cannot create a temporary file in " + folder.string() + ": " + systemError();
        return false;
    }
    temporary = name.data();
    const mode_t mode = modeFor(path);
    bool done = writeAll(fd, data) && ::fchmod(fd, mode) == 0 && ::fsync(fd) == 0;
    if (!done) error = systemError();
    if (::close(fd) != 0 && done) {
        done = false;
        error = systemError();
    }
    if (done && !moveIntoPlace(temporary, path, force)) {
        done = false;
        error = errno == EEXIST ? "it exists already (--force replaces it)" : systemError();
    }
    if (!done) {
        ::unlink(temporary.c_str());
        return false;
    }
    syncFolder(folder.string());
    return true;
}

}  // namespace dirtool
