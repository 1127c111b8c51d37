// SPDX-License-Identifier: GPL-2.0-or-later
// A preloaded library for the out-of-memory tests: once tolvar-dir has
// waited for a child (its editor), every allocation of 4096 bytes or more
// fails, as when memory has run out. Kept apart from the kill shim, whose
// tests also run under AddressSanitizer, which must keep malloc to itself.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <errno.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

extern "C" void* __libc_malloc(std::size_t size);
extern "C" void* __libc_realloc(void* old, std::size_t size);
extern "C" void* __libc_calloc(std::size_t count, std::size_t size);

namespace {

constexpr std::size_t failedAllocationSize = 4096;
bool allocationsFail = false;

bool refused(std::size_t size) {
    if (!allocationsFail || size < failedAllocationSize) return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

extern "C" pid_t waitpid(pid_t pid, int* status, int options) {
    const auto waited = static_cast<pid_t>(syscall(SYS_wait4, pid, status, options, nullptr));
    // Only tolvar-dir itself, not the editor it starts, which inherits the preload.
    if (waited > 0 && std::strcmp(program_invocation_short_name, "tolvar-dir") == 0) allocationsFail = true;
    return waited;
}

extern "C" void* malloc(std::size_t size) {
    return refused(size) ? nullptr : __libc_malloc(size);
}

extern "C" void* realloc(void* old, std::size_t size) {
    return refused(size) ? nullptr : __libc_realloc(old, size);
}

extern "C" void* calloc(std::size_t count, std::size_t size) {
    return refused(count * size) ? nullptr : __libc_calloc(count, size);
}
