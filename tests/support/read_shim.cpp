// SPDX-License-Identifier: GPL-2.0-or-later
// A preloaded library for the fault tests, acting on the positioned reads
// of the directory file:
//   TOLVAR_EIO_OFFSET=n   a read that touches byte n fails with EIO, as a
//                         failing disk would;
//   TOLVAR_HOLD_OFFSET=n  a read that touches byte n waits until the file
//   TOLVAR_HOLD_UNTIL=p   p exists, so a test can look at the run while it
//                         is known to be there;
//   TOLVAR_KILL_OFFSET=n  a read that touches byte n kills the process
//                         (SIGKILL): a run that must have stopped before it
//                         ends with status 137 instead.
// Every other read goes to the kernel unchanged.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long long offsetFrom(const char* name) {
    const char* text = std::getenv(name);
    return text != nullptr ? std::atoll(text) : -1LL;
}

bool touches(long long byte, long long offset, size_t count) {
    return byte >= 0 && offset <= byte && byte < offset + static_cast<long long>(count);
}

void holdUntilReleased() {
    const char* release = std::getenv("TOLVAR_HOLD_UNTIL");
    if (release == nullptr) return;
    struct stat status {};
    while (stat(release, &status) != 0) {
        // The shim's own wait for the test's signal file.
        timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
    }
}

ssize_t positionedRead(int fd, void* buffer, size_t count, long long offset) {
    static const long long failing = offsetFrom("TOLVAR_EIO_OFFSET");
    static const long long holding = offsetFrom("TOLVAR_HOLD_OFFSET");
    static const long long killing = offsetFrom("TOLVAR_KILL_OFFSET");
    if (touches(killing, offset, count)) kill(getpid(), SIGKILL);
    if (touches(holding, offset, count)) holdUntilReleased();
    if (touches(failing, offset, count)) {
        errno = EIO;
        return -1;
    }
    return static_cast<ssize_t>(syscall(SYS_pread64, fd, buffer, count, offset));
}

}  // namespace

extern "C" ssize_t pread64(int fd, void* buffer, size_t count, off_t offset) {
    return positionedRead(fd, buffer, count, offset);
}

extern "C" ssize_t pread(int fd, void* buffer, size_t count, off_t offset) {
    return positionedRead(fd, buffer, count, offset);
}
