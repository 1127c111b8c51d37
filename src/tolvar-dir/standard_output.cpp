// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/standard_output.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "platform/files.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/messages.h"

namespace dirtool {

namespace {

constexpr std::string_view writeErrorText = "write error";

// The one place standard output's bytes go out; false once a write failed.
bool drainOutput(StandardOutput& output, const char* bytes, std::size_t length) {
    // After a failure nothing more is tried, so failure keeps the first errno.
    if (output.failure != 0) return false;
    output.failure = platform::writeAll(output.fd, bytes, length);
    return output.failure == 0;
}

bool drainBuffer(StandardOutput& output, char* start, char* end) {
    return drainOutput(output, start, static_cast<std::size_t>(end - start));
}

void reportWriteError(int errorNumber, std::ostream& err) {
    std::string text(writeErrorText);
    if (errorNumber != 0) text.append(": ").append(std::strerror(errorNumber));
    sayLine(err, text);
}

}  // namespace

StandardOutput::StandardOutput(int descriptor) : fd(descriptor) {
    setp(buffer.data(), buffer.data() + buffer.size());
}

// Called when the buffer has no room for c. Returning eof tells the stream that the write failed,
// and it then goes bad.
StandardOutput::int_type StandardOutput::overflow(int_type c) {
    if (!drainBuffer(*this, pbase(), pptr())) return traits_type::eof();
    setp(buffer.data(), buffer.data() + buffer.size());
    // An eof for c asks only for the drain; not_eof turns it into another value, since eof itself
    // would mean failure.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    *pptr() = traits_type::to_char_type(c);
    // The buffer was emptied just above, so there is room for c.
    pbump(1);
    return c;
}

std::streamsize StandardOutput::xsputn(const char* bytes, std::streamsize length) {
    const auto wanted = static_cast<std::size_t>(length);
    const auto room = static_cast<std::size_t>(epptr() - pptr());
    // Bytes that fill the room exactly still fit; the drain then waits for the next write.
    if (wanted <= room) {
        std::memcpy(pptr(), bytes, wanted);
        // pbump takes an int, which holds wanted, as it is at most the 8192 of the buffer.
        pbump(static_cast<int>(wanted));
        return length;
    }
    // Too much for the buffer: what it holds, then the bytes themselves.
    if (!drainBuffer(*this, pbase(), pptr())) return 0;
    setp(buffer.data(), buffer.data() + buffer.size());
    // With the buffer empty, fewer than 8192 bytes fit, so this calls itself only once. Longer
    // runs go straight to the descriptor, after the older bytes drained above, which keeps the
    // order.
    if (wanted < buffer.size()) return xsputn(bytes, length);
    return drainOutput(*this, bytes, wanted) ? length : 0;
}

int StandardOutput::sync() {
    const bool drained = drainBuffer(*this, pbase(), pptr());
    // Emptied even when the drain failed: those bytes are dropped, not written again by a later
    // flush.
    setp(buffer.data(), buffer.data() + buffer.size());
    return drained ? 0 : -1;
}

int finishStandardOutput(int status, std::ostream& out, const StandardOutput& output, std::ostream& err) {
    // The last bytes may still be in the buffer, so the flush must come before failure is looked
    // at and before the descriptor is closed.
    out.flush();
    if (!out || output.failure != 0) {
        reportWriteError(output.failure, err);
        return std::max(status, exitFailed);
    }
    // No descriptor to close is no failure: nothing was written to it.
    if (::close(output.fd) != 0 && errno != EBADF) {
        // Some file systems report a failed write only at close, so this counts as a write error
        // too.
        reportWriteError(errno, err);
        return std::max(status, exitFailed);
    }
    return status;
}

}  // namespace dirtool
