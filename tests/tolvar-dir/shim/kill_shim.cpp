// SPDX-License-Identifier: GPL-2.0-or-later
// A preloaded library for the interruption tests: the named call
// (TOLVAR_DIR_KILL_AT: "fsync", "linkat" or "rename") first sends the
// process the signal TOLVAR_DIR_KILL_SIGNAL, as a kill at that moment
// would; "waitpid" sends it just after a child has been waited for. With
// TOLVAR_DIR_KILL_COUNT=N it is the Nth such call. TOLVAR_DIR_CHANGE_AT
// names a call at whose first use TOLVAR_DIR_CHANGE_TEXT is appended to the
// file TOLVAR_DIR_CHANGE_FILE, as another program's change at that moment
// would. TOLVAR_DIR_SWAP_AT names a call at whose first use the folder
// TOLVAR_DIR_SWAP_FOLDER is renamed to FOLDER.old and a symbolic link to
// TOLVAR_DIR_SWAP_TARGET put in its place, as another user's swap would. TOLVAR_DIR_NO_TMPFILE makes unnamed temporary files unavailable,
// as on a file system without them. TOLVAR_DIR_ZERO_WRITES makes every write
// to a descriptor other than 0, 1 and 2 take nothing and return 0, as a
// broken device may. TOLVAR_DIR_ERROR_LOG=PATH appends each write to
// standard error to PATH as its length, a line end and its bytes, so that a
// test sees how messages were cut into writes. Everything else goes to the
// kernel.
#include <cerrno>
#include <errno.h>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <unistd.h>

namespace {

// Only tolvar-dir itself, not the editor it starts, which inherits the preload.
bool named(const char* variable, const char* call) {
    const char* at = std::getenv(variable);
    return at != nullptr && std::strcmp(at, call) == 0 && std::strcmp(program_invocation_short_name, "tolvar-dir") == 0;
}

void changeIfAt(const char* call) {
    static bool changed = false;
    const char* file = std::getenv("TOLVAR_DIR_CHANGE_FILE");
    const char* text = std::getenv("TOLVAR_DIR_CHANGE_TEXT");
    if (changed || !named("TOLVAR_DIR_CHANGE_AT", call) || file == nullptr || text == nullptr) return;
    changed = true;
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, file, O_WRONLY | O_APPEND | O_CLOEXEC, 0));
    if (fd < 0) return;
    (void)!::write(fd, text, std::strlen(text));
    ::close(fd);
}

void swapIfAt(const char* call) {
    static bool swapped = false;
    const char* folder = std::getenv("TOLVAR_DIR_SWAP_FOLDER");
    const char* target = std::getenv("TOLVAR_DIR_SWAP_TARGET");
    if (swapped || !named("TOLVAR_DIR_SWAP_AT", call) || folder == nullptr || target == nullptr) return;
    swapped = true;
    const std::string old = std::string(folder) + ".old";
    (void)syscall(SYS_renameat2, AT_FDCWD, folder, AT_FDCWD, old.c_str(), 0);
    (void)syscall(SYS_symlinkat, target, AT_FDCWD, folder);
}

void killIfAt(const char* call) {
    static int calls = 0;
    changeIfAt(call);
    swapIfAt(call);
    const char* signalText = std::getenv("TOLVAR_DIR_KILL_SIGNAL");
    const char* countText = std::getenv("TOLVAR_DIR_KILL_COUNT");
    if (!named("TOLVAR_DIR_KILL_AT", call) || signalText == nullptr) return;
    if (++calls < (countText != nullptr ? std::atoi(countText) : 1)) return;
    ::kill(::getpid(), std::atoi(signalText));
}

int openFile(int folder, const char* path, int flags, mode_t mode) {
    if ((flags & O_TMPFILE) == O_TMPFILE && std::getenv("TOLVAR_DIR_NO_TMPFILE") != nullptr) {
        errno = EOPNOTSUPP;
        return -1;
    }
    return static_cast<int>(syscall(SYS_openat, folder, path, flags, mode));
}

mode_t modeArgument(int flags, va_list arguments) {
    const bool takesMode = (flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE;
    return takesMode ? static_cast<mode_t>(va_arg(arguments, int)) : 0;
}

void logError(const std::string& bytes) {
    const char* path = std::getenv("TOLVAR_DIR_ERROR_LOG");
    if (path == nullptr) return;
    const int fd = static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, O_WRONLY | O_CREAT | O_APPEND, 0644));
    if (fd < 0) return;
    const std::string entry = std::to_string(bytes.size()) + "\n" + bytes;
    (void)syscall(SYS_write, fd, entry.data(), entry.size());
    (void)syscall(SYS_close, fd);
}

}  // namespace

extern "C" int open(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openFile(AT_FDCWD, path, flags, mode);
}

extern "C" int open64(const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openFile(AT_FDCWD, path, flags, mode);
}

// The temporary file is made in the folder's descriptor.
extern "C" int openat(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openFile(folder, path, flags, mode);
}

extern "C" int openat64(int folder, const char* path, int flags, ...) {
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeArgument(flags, arguments);
    va_end(arguments);
    return openFile(folder, path, flags, mode);
}

extern "C" ssize_t write(int fd, const void* data, size_t length) {
    if (fd > 2 && std::getenv("TOLVAR_DIR_ZERO_WRITES") != nullptr) return 0;
    if (fd == 2) logError(std::string(static_cast<const char*>(data), length));
    return static_cast<ssize_t>(syscall(SYS_write, fd, data, length));
}

extern "C" ssize_t writev(int fd, const struct iovec* parts, int count) {
    if (fd == 2) {
        std::string bytes;
        for (int i = 0; i < count; ++i) bytes.append(static_cast<const char*>(parts[i].iov_base), parts[i].iov_len);
        logError(bytes);
    }
    return static_cast<ssize_t>(syscall(SYS_writev, fd, parts, count));
}

extern "C" int fsync(int fd) {
    killIfAt("fsync");
    return static_cast<int>(syscall(SYS_fsync, fd));
}

extern "C" int linkat(int fromFolder, const char* from, int toFolder, const char* to, int flags) {
    killIfAt("linkat");
    return static_cast<int>(syscall(SYS_linkat, fromFolder, from, toFolder, to, flags));
}

extern "C" int rename(const char* from, const char* to) {
    killIfAt("rename");
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to, unsigned flags) {
    killIfAt("rename");
    return static_cast<int>(syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
}

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
    const auto waited = static_cast<pid_t>(syscall(SYS_wait4, pid, status, options, nullptr));
    if (waited > 0) killIfAt("waitpid");
    return waited;
}
