// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/path_walk.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace dirtool {

namespace {

constexpr int maxLinkHops = 40;

std::string systemError() {
    return std::strerror(errno);
}

bool readLink(const std::string& path, std::string& target) {
    std::vector<char> text(PATH_MAX + 1);
    const ssize_t length = ::readlink(path.c_str(), text.data(), text.size() - 1);
    if (length < 0) return false;
    target.assign(text.data(), static_cast<std::size_t>(length));
    return true;
}

// The path's parts, last first, so that the next is popped from the back.
void pushParts(std::string_view path, std::vector<std::string>& parts) {
    std::vector<std::string> ahead;
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        if (!part.empty()) ahead.emplace_back(part);
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    parts.insert(parts.end(), ahead.rbegin(), ahead.rend());
}

std::string joinPath(const std::string& folder, std::string_view name) {
    std::string joined = folder;
    if (!joined.empty() && joined.back() != '/') joined.push_back('/');
    joined.append(name);
    return joined;
}

// The rest of a walk appended as it stands, for a part that does not exist
// or that only the kernel can follow.
std::string withRest(std::string path, std::vector<std::string>& parts) {
    while (!parts.empty()) {
        path = joinPath(path, parts.back());
        parts.pop_back();
    }
    return path;
}

// The kernel's rule for links in a sticky folder that others may write,
// applied by tolvar-dir itself; empty when the link may be followed.
std::string stickyRefusal(const std::string& link, const std::string& folder, const struct stat& linkStatus) {
    struct stat folderStatus {};
    if (::stat(folder.c_str(), &folderStatus) != 0) return {};
    const bool shared = (folderStatus.st_mode & S_ISVTX) != 0 && (folderStatus.st_mode & S_IWOTH) != 0;
    if (!shared || linkStatus.st_uid == ::geteuid() || linkStatus.st_uid == folderStatus.st_uid) return {};
    return "the symbolic link " + link + " was made by another user (" + std::to_string(linkStatus.st_uid) +
           ") in " + folder +
           ", a sticky folder that others may write; such a link is followed only for its owner or the folder's "
           "owner, so it is not followed";
}

// Whether the kernel's link leads where its text does: /proc/PID/fd links
// name open files, and a deleted file's text ("NAME (deleted)"), a pipe's
// ("pipe:[N]") or a socket's is no path to them.
bool textIsPath(const std::string& link, const std::string& textPath) {
    struct stat viaLink {};
    if (::stat(link.c_str(), &viaLink) != 0) return true;  // a dangling link names a file to create
    struct stat viaText {};
    return ::stat(textPath.c_str(), &viaText) == 0 && viaText.st_dev == viaLink.st_dev &&
           viaText.st_ino == viaLink.st_ino;
}

}  // namespace

int openWalked(const ResolvedPath& resolved, int flags) {
    if (resolved.byKernel) return ::open(resolved.path.c_str(), flags);
    open_how how {};
    how.flags = static_cast<decltype(how.flags)>(static_cast<unsigned>(flags));
    how.resolve = RESOLVE_NO_SYMLINKS;
    long fd = -1;
    do {
        fd = ::syscall(SYS_openat2, AT_FDCWD, resolved.path.c_str(), &how, sizeof how);
    } while (fd < 0 && errno == EAGAIN);  // a rename elsewhere meanwhile: the kernel asks for another try
    if (fd >= 0 || errno != ENOSYS) return static_cast<int>(fd);
    // A kernel before 5.6: the last part at least is no link.
    return ::open(resolved.path.c_str(), flags | O_NOFOLLOW);
}

int openWalkedFolder(const std::string& folder) {
    ResolvedPath walked;
    walked.path = folder;
    return openWalked(walked, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

bool resolvePath(const std::string& path, LinkUse use, ResolvedPath& resolved, std::string& error) {
    resolved = {};
    std::vector<std::string> parts;
    pushParts(path, parts);
    // The parts walked so far, none of them a link.
    std::string done = !path.empty() && path.front() == '/' ? "/" : "";
    int hops = 0;
    while (!parts.empty()) {
        const std::string part = parts.back();
        parts.pop_back();
        if (part == ".") continue;
        const std::string candidate = joinPath(done, part);
        struct stat status {};
        // ".." of a folder without links is its parent on disk too.
        if (part == ".." || ::lstat(candidate.c_str(), &status) != 0) {
            if (part != ".." && errno != ENOENT) {
                error = systemError();
                return false;
            }
            done = candidate;
            // Nothing here: the rest holds no link to follow (a file to create, or an error to come).
            if (part != "..") done = withRest(done, parts);
            continue;
        }
        if (!S_ISLNK(status.st_mode)) {
            done = candidate;
            continue;
        }
        const std::string folder = done.empty() ? std::string(".") : done;
        std::string text;
        if (++hops > maxLinkHops || !readLink(candidate, text)) {
            error = hops > maxLinkHops ? std::strerror(ELOOP) : systemError();
            return false;
        }
        if (std::string refusal = stickyRefusal(candidate, folder, status); !refusal.empty()) {
            error = std::move(refusal);
            return false;
        }
        const bool absolute = !text.empty() && text.front() == '/';
        if (!textIsPath(candidate, absolute ? text : joinPath(done, text))) {
            if (use == LinkUse::writing) {
                error = "the symbolic link " + candidate + " leads to '" + text +
                        "', which is not a path to a file, so it is not followed";
                return false;
            }
            resolved.path = withRest(candidate, parts);
            resolved.byKernel = true;
            return true;
        }
        if (absolute) done.assign(1, '/');  // from the root again
        pushParts(text, parts);
    }
    resolved.path = done.empty() ? std::string(".") : done;
    // "NAME/" names a folder, as the kernel takes it.
    struct stat status {};
    if (!path.empty() && path.back() == '/' && ::stat(resolved.path.c_str(), &status) == 0 &&
        !S_ISDIR(status.st_mode)) {
        error = std::strerror(ENOTDIR);
        return false;
    }
    return true;
}

}  // namespace dirtool
