// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame/errors.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>
#include <new>

#include <time.h>
#include <unistd.h>

#include "console/input.h"
#include "console/screen.h"
#include "console/streams.h"
#include "frame/run.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace frame {

RunFrame run{0, false};

namespace {

constexpr char moduleName[8] = {'T', 'O', 'L', 'V', 'A', 'R', ' ', ' '};
constexpr char lineEndBytes[] = "\r\n";
constexpr char pauseText[] = "Hit any key to return to system";
constexpr char breakText[] = "*Break*";
// How long the pause after a report lets pass before it takes a key, so
// that a key still held from before does not answer it.
constexpr long pauseNanoseconds = 150'000'000;

// The call of the main flow being made, as at() marked it last.
Location currentCall{0, 0};

void appendHex(std::string& out, std::uint16_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xF]);
}

// Leaves with nothing more written: the keyboard's modes given back, the
// signals' dispositions as they were found.
[[noreturn]] void leaveAtOnce(console::Failure) {
    platform::leaveRawMode();
    platform::restoreSignalDispositions();
    std::exit(0);
}

// The console's failures once an end has begun (a write refused during the
// pause, say): the end goes no further than handing the terminal back and
// leaving. It never reaches consoleFailed, which starts an end; and a
// failure met while handing back leaves at once.
[[noreturn]] void endFailed(console::Failure failure) {
    console::setFailureHandler(leaveAtOnce);
    if (run.started) console::restoreConsole();
    leaveAtOnce(failure);
}

// The first step of every end, so that the end happens once: nothing it
// meets starts another. An allocation that fails no longer reports (it is a
// crash then, which the crash handler hands back), the arithmetic unit traps
// nothing more, and the console's failures go to the end's own handler.
void beginEnd() {
    console::setFailureHandler(endFailed);
    std::set_new_handler(nullptr);
    feclearexcept(FE_ALL_EXCEPT);
    fedisableexcept(FE_ALL_EXCEPT);
}

void returnPause() {
    console::writeReportText(lineEndBytes);
    console::writeReportText(pauseText);
    timespec pause{0, pauseNanoseconds};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    platform::discardTypedAhead();
    console::takeAnyKey();
    console::writeReportText(lineEndBytes);
}

}  // namespace

void at(Location location) { currentCall = location; }

std::string reportText(int code, Location location) {
    std::string text = lineEndBytes;
    if (code == requiresNewerSystem) {
        text += "Requires DOS 2.10 or later";
    } else if (code == startupOutOfMemory) {
        text += "Out of memory";
    } else {
        text += errorText(code);
        text += " in ";
        text += "module ";
        text.append(moduleName, sizeof moduleName);
        text += " at address ";
        appendHex(text, location.segment);
        text += ":";
        appendHex(text, location.offset);
    }
    text += lineEndBytes;
    return text;
}

void reportRunError(int code) {
    beginEnd();
    run.runErrorCode = static_cast<std::uint16_t>(code);
    const std::string text = reportText(code, currentCall);
    if (run.started) {
        console::writeReportText(text);
    } else {
        platform::writeAll(1, text.data(), text.size());
    }
    exitSequence();
}

void consoleFailed(console::Failure failure) {
    switch (failure.kind) {
    case console::FailureKind::numberedError:
        reportRunError(failure.code);
    case console::FailureKind::breakKey:
        breakRun();
    case console::FailureKind::inputEnded:
        endRun();
    case console::FailureKind::outputRefused:
        // Nobody reads any more: the run ends at once, as in order.
        if (failure.code == EPIPE) endRun();
        reportRunError(deviceIoError);
    }
    reportRunError(failure.code);
}

void breakRun() {
    beginEnd();
    platform::discardTypedAhead();
    run.runErrorCode = breakCode;
    console::writeReportText(breakText);
    exitSequence();
}

void exitSequence() {
    beginEnd();
    platform::closeAllFiles();
    const std::uint16_t code = run.runErrorCode;
    if (code >= requiresNewerSystem) {
        platform::restoreSignalDispositions();
        platform::leaveRawMode();
        std::exit(0);
    }
    if (run.started) {
        // The pause is for a person at the terminal: keys from its keyboard, text on its display.
        const bool atTheTerminal = console::streams.keys == console::KeySource::keyboard &&
                                   console::streams.text == console::TextSink::display;
        if (code != 0 && atTheTerminal) returnPause();
        console::restoreConsole();
    }
    platform::restoreSignalDispositions();
    std::exit(0);
}

}  // namespace frame
