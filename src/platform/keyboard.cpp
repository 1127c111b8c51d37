// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/keyboard.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include "platform/keys.h"
#include "platform/terminal.h"
#include "platform/terminal_questions.h"

namespace platform {

namespace {

// A lone ESC is the Escape key when nothing follows it within this time;
// terminals send the rest of a sequence at once.
constexpr int escapeTimeoutMs = 40;
// How long the start-up queries' answers are waited for at most; a
// terminal that answers ends the wait sooner with its device attributes.
constexpr int answerTimeoutMs = 150;
// Bytes held from the terminal. A paste larger than this waits in the
// kernel until the editor has taken keys, so the terminal stays responsive.
constexpr std::size_t bufferSize = 1024;

struct KeyboardState {
    std::uint8_t bytes[bufferSize];
    // When each byte was read from the terminal: the Escape timeout is
    // measured between the bytes as they came, not from when the decoder
    // first looks at them (a page stop may come long after they were typed).
    long long arrivedMs[bufferSize];
    std::size_t length = 0;
    bool havePeeked = false;
    KeyPress peeked{PressKind::key, {0, 0}};
    SkipState skip{SkipKind::none, 0};  // inside a sequence or string too long to hold
};

KeyboardState keyboard;

// Standard output when it is a pipe or a socket, whose reader can go away
// while the run waits for a key; else -1 (a terminal, a file, nothing).
int watchedOutputFd() {
    if (terminal.setup.outputIsTerminal) return -1;
    struct stat status{};
    if (fstat(1, &status) != 0) return -1;
    return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? 1 : -1;
}

long long nowMs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

// Appends bytes that came at the given time; what does not fit is dropped.
void keepBytes(const std::uint8_t* bytes, std::size_t length, long long when) {
    if (length > bufferSize - keyboard.length) length = bufferSize - keyboard.length;
    std::memcpy(keyboard.bytes + keyboard.length, bytes, length);
    std::fill_n(keyboard.arrivedMs + keyboard.length, length, when);
    keyboard.length += length;
}

// The Escape timeout. Bytes that may begin a longer sequence (a lone ESC,
// a sequence cut short, a string's ESC) wait for more until escapeTimeoutMs
// have passed without a new byte; then they are decided as they stand. The
// bytes of the head that came together: up to the first byte that came
// escapeTimeoutMs or more after the one before it.
std::size_t headLength() {
    std::size_t count = 1;
    while (count < keyboard.length && keyboard.arrivedMs[count] - keyboard.arrivedMs[count - 1] < escapeTimeoutMs) {
        ++count;
    }
    return count;
}

// The milliseconds the bytes held may still wait for more: the time since
// the last of them came counts.
long long lastByteWaitLeftMs() {
    const long long left = keyboard.arrivedMs[keyboard.length - 1] + escapeTimeoutMs - nowMs();
    return left > 0 ? left : 0;
}

// The milliseconds a head that waits for more may still wait: -1 when none
// waits (every other head is decided at once), 0 when its wait is over.
long long headWaitLeftMs() {
    if (keyboard.length == 0 || keyboard.havePeeked) return -1;
    return lastByteWaitLeftMs();
}

void consume(std::size_t count) {
    std::memmove(keyboard.bytes, keyboard.bytes + count, keyboard.length - count);
    std::memmove(keyboard.arrivedMs, keyboard.arrivedMs + count, (keyboard.length - count) * sizeof(long long));
    keyboard.length -= count;
}

// Takes whatever the terminal has sent, without waiting.
void readAvailable() {
    const int fd = terminal.setup.keyboardFd;
    if (fd < 0 || keyboard.length == bufferSize) return;
    pollfd ready{fd, POLLIN, 0};
    int answer;
    do {
        answer = poll(&ready, 1, 0);
    } while (answer < 0 && errno == EINTR);
    if (answer <= 0) return;
    if ((ready.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 && (ready.revents & POLLIN) == 0) terminalGone();
    const ssize_t got = read(fd, keyboard.bytes + keyboard.length, bufferSize - keyboard.length);
    if (got == 0) terminalGone();
    if (got < 0) {
        if (errno == EINTR || errno == EAGAIN) return;
        terminalGone();
    }
    std::fill_n(keyboard.arrivedMs + keyboard.length, static_cast<std::size_t>(got), nowMs());
    keyboard.length += static_cast<std::size_t>(got);
}

// Swallows what is left of a long sequence or string; false while its
// end has not come.
bool skipLongSequence(std::size_t head, bool moreMayCome) {
    const DecodedKey skipped = continueSkip(keyboard.skip, keyboard.bytes, head, moreMayCome);
    if (const TerminalAnswer* answer = skipped.answer()) terminalAnswered(*answer);
    if (skipped.kind() == DecodeKind::skipping && skipped.consumed == 0) {
        // A string's ESC waits for the byte after it, as a lone ESC does.
        return false;
    }
    consume(skipped.consumed);
    return true;
}

bool decodeHead() {
    while (keyboard.length > 0) {
        // Bytes that came apart are decided apart: a key typed after the
        // timeout is never joined to the bytes before it, however late the
        // decoder looks at them.
        const std::size_t head = headLength();
        const bool moreMayCome = head == keyboard.length && lastByteWaitLeftMs() != 0;
        if (keyboard.skip.kind != SkipKind::none) {
            if (!skipLongSequence(head, moreMayCome)) return false;
            continue;
        }
        DecodeOptions options;
        options.cursorReportOutstanding = terminal.cursorReportOutstanding;
        options.kittyKeyboard = terminal.kittyKeyboard;
        const DecodedKey decoded = decodeKey(keyboard.bytes, head, moreMayCome, options);
        switch (decoded.kind()) {
        case DecodeKind::key:
            consume(decoded.consumed);
            keyboard.peeked = KeyPress{PressKind::key, *decoded.key()};
            keyboard.havePeeked = true;
            return true;
        case DecodeKind::unmapped:
        case DecodeKind::unknown:
            consume(decoded.consumed);
            keyboard.peeked = KeyPress{decoded.kind() == DecodeKind::unmapped ? PressKind::unmapped : PressKind::unknown,
                                       {0, 0}};
            keyboard.havePeeked = true;
            return true;
        case DecodeKind::incomplete:
            return false;
        case DecodeKind::answer:
            terminalAnswered(*decoded.answer());
            consume(decoded.consumed);
            break;
        case DecodeKind::skipping:
            keyboard.skip = *decoded.skip();
            consume(decoded.consumed);
            break;
        case DecodeKind::ignored:
            consume(decoded.consumed);
            break;
        }
    }
    return false;
}

// Reads the terminal's answers to the start-up queries for up to
// answerTimeoutMs, or until the device attributes came; the bytes typed
// meanwhile go to the keyboard's buffer in order.
StartupAnswers readStartupAnswers() {
    StartupAnswers answers{false, 1, 1, false, false, -1, false, {SkipKind::none, 0}};
    std::uint8_t bytes[bufferSize];
    std::uint8_t typed[bufferSize];
    std::size_t length = 0;
    const long long deadline = nowMs() + answerTimeoutMs;
    while (!answers.done && length < sizeof bytes) {
        const long long left = deadline - nowMs();
        if (left <= 0) break;
        pollfd fd{terminal.setup.keyboardFd, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(left));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) break;
        const ssize_t got = read(terminal.setup.keyboardFd, bytes + length, sizeof bytes - length);
        if (got <= 0) {
            if (got < 0 && errno == EINTR) continue;
            break;
        }
        length += static_cast<std::size_t>(got);
        std::size_t typedLength = 0;
        const std::size_t used = takeAnswers(bytes, length, true, answers, typed, typedLength);
        pushTypedBytes(typed, typedLength);
        std::memmove(bytes, bytes + used, length - used);
        length -= used;
    }
    // Whatever is left (typed after the last answer, or a reply still
    // arriving) stays for the decoder, which knows replies too.
    pushTypedBytes(bytes, length);
    if (answers.skip.kind != SkipKind::none) keyboard.skip = answers.skip;
    return answers;
}

}  // namespace

void openKeyboard() {
    if (!terminalInRawMode()) return;
    std::uint8_t typed[bufferSize];
    keepBytes(typed, readTypedBeforeRaw(typed, bufferSize - keyboard.length), nowMs());
    if (!askTerminal()) return;
    takeStartupAnswers(readStartupAnswers());
}

bool keyWaiting() {
    if (keyboard.havePeeked) return true;
    if (takeBreakRequest()) {
        // Ctrl+Break has no terminal key: an interrupt sent to the process stands for it.
        keyboard.peeked = KeyPress{PressKind::key, {0, 0}};
        keyboard.havePeeked = true;
        return true;
    }
    readAvailable();
    return decodeHead();
}

void gatherTypedBytes() { readAvailable(); }

KeyPress takeKey() {
    while (!keyWaiting()) waitForInput();
    keyboard.havePeeked = false;
    return keyboard.peeked;
}

void waitForInput() {
    if (keyWaiting()) return;
    // A head that waits is decided once its time is over (1 ms late rather than early).
    const long long left = headWaitLeftMs();
    const int timeout = left < 0 ? -1 : static_cast<int>(left > 0 ? left + 1 : 0);
    // Events 0 on standard output: poll reports only its reader going away.
    pollfd fds[3] = {{terminal.setup.keyboardFd, POLLIN, 0}, {signalWakeFd(), POLLIN, 0}, {watchedOutputFd(), 0, 0}};
    const int count = poll(fds, fds[2].fd >= 0 ? 3 : 2, timeout);
    if (count > 0 && (fds[1].revents & POLLIN) != 0) drainSignalWake();
    if (count > 0 && (fds[0].revents & (POLLHUP | POLLERR | POLLNVAL)) != 0 &&
        (fds[0].revents & POLLIN) == 0) {
        terminalGone();
    }
}

void waitForInputByte() {
    pollfd fds[2] = {{0, POLLIN, 0}, {watchedOutputFd(), 0, 0}};
    int count;
    do {
        count = poll(fds, fds[1].fd >= 0 ? 2 : 1, -1);
    } while (count < 0 && errno == EINTR);
}

bool outputReaderGone() {
    pollfd output{watchedOutputFd(), 0, 0};
    if (output.fd < 0) return false;
    return poll(&output, 1, 0) > 0 && (output.revents & (POLLERR | POLLHUP)) != 0;
}

void discardTypedAhead() {
    if (terminal.setup.keyboardFd >= 0) tcflush(terminal.setup.keyboardFd, TCIFLUSH);
    keyboard.length = 0;
    keyboard.havePeeked = false;
    keyboard.skip = SkipState{SkipKind::none, 0};
    takeBreakRequest();
}

void pushTypedBytes(const std::uint8_t* bytes, std::size_t length, long long ageMs) {
    keepBytes(bytes, length, nowMs() - ageMs);
}

int readInputByte() {
    std::uint8_t byte;
    for (;;) {
        const ssize_t got = read(0, &byte, 1);
        if (got == 1) return byte;
        if (got < 0 && errno == EINTR) continue;
        return -1;
    }
}

}  // namespace platform
