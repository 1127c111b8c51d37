// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_questions.h"

#include <cerrno>
#include <cstdint>
#include <string>

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/files.h"
#include "platform/sequences.h"
#include "platform/terminal.h"
#include "platform/terminal_state.h"

namespace platform {

namespace {

using sequence::kittyPush;

constexpr std::uint8_t lineFeedByte = 10;
constexpr std::uint8_t carriageReturnByte = 13;

}  // namespace

std::size_t readTypedBeforeRaw(std::uint8_t* bytes, std::size_t capacity) {
    int queued = 0;
    if (ioctl(terminal.setup.keyboardFd, FIONREAD, &queued) != 0 || queued <= 0) return 0;
    const tcflag_t input = terminalChanges.saved.c_iflag;
    const bool enterWasLineFeed = (input & ICRNL) != 0 && (input & (INLCR | IGNCR)) == 0;
    std::size_t length = 0;
    const std::size_t wanted = static_cast<std::size_t>(queued) < capacity ? static_cast<std::size_t>(queued) : capacity;
    while (length < wanted) {
        const ssize_t got = read(terminal.setup.keyboardFd, bytes + length, wanted - length);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += static_cast<std::size_t>(got);
    }
    if (enterWasLineFeed) {
        for (std::size_t i = 0; i < length; ++i) {
            if (bytes[i] == lineFeedByte) bytes[i] = carriageReturnByte;
        }
    }
    return length;
}

bool askTerminal() {
    if (terminal.setup.keyboardFd < 0 || terminal.setup.displayFd < 0) return false;
    // Cursor position, kitty keyboard flags, the cursor style (not on the
    // Linux console, which would show the request), then the device
    // attributes, which every terminal answers: that answer ends the wait.
    std::string queries;
    queries += sequence::cursorPositionQuery;
    queries += sequence::kittyFlagsQuery;
    if (!terminal.setup.linuxConsole) queries += sequence::cursorStyleQuery;
    queries += sequence::deviceAttributesQuery;
    writeAll(terminal.setup.displayFd, queries.data(), queries.size());
    return true;
}

void takeStartupAnswers(const StartupAnswers& answers) {
    if (answers.cursorKnown) {
        terminalState.cursorRow = answers.cursorRow;
        terminalState.cursorColumn = answers.cursorColumn;
    }
    // A terminal that gave its attributes without a position never will.
    terminalState.cursorReportOutstanding = !answers.cursorKnown && !answers.done;
    if (answers.cursorStyleKnown) terminalState.cursorStyle = answers.cursorStyle;
    terminalState.kittyKeyboard = answers.kittyKeyboard;
    if (terminal.kittyKeyboard) {
        // Escape, Ctrl+Enter and Ctrl+Backspace then come as their own sequences.
        // Marked before it is sent: a signal that comes as soon as the push
        // is out must find the pop among the restore bytes.
        terminalChanges.kittyPushed = true;
        writeAll(terminal.setup.displayFd, kittyPush.data(), kittyPush.size());
    }
}

void terminalAnswered(const TerminalAnswer& answer) {
    switch (answer.kind) {
    case AnswerKind::cursorPosition:
    case AnswerKind::deviceAttributes:
        terminalState.cursorReportOutstanding = false;
        break;
    case AnswerKind::cursorStyle:
        // Late, but still the user's own cursor: give back that one.
        if (answer.cursorStyle >= 0) terminalState.cursorStyle = answer.cursorStyle;
        break;
    case AnswerKind::kittyFlags:  // too late to switch the protocol on mid-run
    case AnswerKind::none:
        break;
    }
}
}  // namespace platform
