// SPDX-License-Identifier: GPL-2.0-or-later
// A preloaded library for the tests of the end of a run, acting on the
// writes to a terminal:
//   TOLVAR_REFUSE_AFTER=text   once a write to a terminal has carried text,
//                              every later write to a terminal fails with
//                              EIO, as a terminal gone wrong refuses them;
//   TOLVAR_REFUSED_MARK=path   the file made at the first such refusal, so
//                              a test knows that a write was refused.
// Every other write goes to the kernel unchanged.
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

bool refusing = false;
bool marked = false;

void markRefusal() {
    if (marked) return;
    marked = true;
    const char* path = std::getenv("TOLVAR_REFUSED_MARK");
    if (path == nullptr) return;
    const int fd = open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd >= 0) close(fd);
}

}  // namespace

extern "C" ssize_t write(int fd, const void* buffer, size_t count) {
    static const char* const trigger = std::getenv("TOLVAR_REFUSE_AFTER");
    if (trigger != nullptr && isatty(fd) == 1) {
        if (refusing) {
            markRefusal();
            errno = EIO;
            return -1;
        }
        if (memmem(buffer, count, trigger, std::strlen(trigger)) != nullptr) refusing = true;
    }
    return static_cast<ssize_t>(syscall(SYS_write, fd, buffer, count));
}
