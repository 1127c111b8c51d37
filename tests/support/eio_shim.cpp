// A preloaded library for the fault tests: a positioned read that touches
// the byte at TOLVAR_EIO_OFFSET fails with EIO, as a failing disk would.
// Every other read goes to the kernel unchanged.
#include <cerrno>
#include <cstdlib>

#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

long long failingOffset() {
    static const long long offset = [] {
        const char* text = std::getenv("TOLVAR_EIO_OFFSET");
        return text != nullptr ? std::atoll(text) : -1LL;
    }();
    return offset;
}

ssize_t positionedRead(int fd, void* buffer, size_t count, long long offset) {
    const long long bad = failingOffset();
    if (bad >= 0 && offset <= bad && bad < offset + static_cast<long long>(count)) {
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
