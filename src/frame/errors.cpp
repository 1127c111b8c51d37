#include "frame/errors.h"

#include <cerrno>
#include <cfenv>
#include <csignal>
#include <cstdlib>

#include <time.h>
#include <unistd.h>

#include "console/input.h"
#include "console/screen.h"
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
constexpr char unprintableText[] = "Unprintable error";
// How long the pause after a report lets pass before it takes a key, so
// that a key still held from before does not answer it.
constexpr long pauseNanoseconds = 150'000'000;

struct ErrorEntry {
    int code;
    const char* text;
};

constexpr ErrorEntry errorTexts[] = {
    {illegalFunctionCall, "Illegal function call"},
    {overflowError, "Overflow"},
    {outOfMemory, "Out of memory"},
    {divisionByZero, "Division by zero"},
    {outOfStringSpace, "Out of string space"},
    {stringFormulaTooComplex, "String formula too complex"},
    {deviceTimeout, "Device timeout"},
    {deviceFault, "Device fault"},
    {outOfPaper, "Out of paper"},
    {fileNotFound, "File not found"},
    {deviceIoError, "Device I/O error"},
    {inputPastEndOfFile, "Input past end of file"},
    {badRecordNumber, "Bad record number"},
    {tooManyFiles, "Too many files"},
    {deviceUnavailable, "Device unavailable"},
    {permissionDenied, "Permission denied"},
    {diskNotReady, "Disk not ready"},
    {diskMediaError, "Disk-media error"},
    {pathFileAccessError, "Path/File access error"},
    {pathNotFound, "Path not found"},
};

bool ending = false;
// The call of the main flow being made, as at() marked it last.
Location currentCall{0, 0};

void appendHex(std::string& out, std::uint16_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xF]);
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

const char* errorText(int code) {
    for (const ErrorEntry& entry : errorTexts) {
        if (entry.code == code) return entry.text;
    }
    return unprintableText;
}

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
    if (ending) {
        // A failure while the run is ending already: nothing more to report,
        // but the terminal still goes back.
        console::handBackTerminal();
        _exit(0);
    }
    run.runErrorCode = static_cast<std::uint16_t>(code);
    const std::string text = reportText(code, currentCall);
    if (run.started) {
        console::writeReportText(text);
    } else {
        platform::writeAll(1, text.data(), text.size());
    }
    exitSequence();
}

void outputFailed(int hostError) {
    if (ending) return;
    if (hostError == EPIPE) {
        // Nobody reads any more: the run ends at once, as in order.
        run.runErrorCode = 0;
        exitSequence();
    }
    reportRunError(deviceIoError);
}

void breakRun() {
    platform::discardTypedAhead();
    run.runErrorCode = breakCode;
    console::writeReportText(breakText);
    exitSequence();
}

void exitSequence() {
    ending = true;
    platform::closeAllFiles();
    const std::uint16_t code = run.runErrorCode;
    if (code >= requiresNewerSystem) {
        feclearexcept(FE_ALL_EXCEPT);
        fedisableexcept(FE_ALL_EXCEPT);
        platform::restoreSignalDispositions();
        platform::leaveRawMode();
        std::exit(0);
    }
    if (run.started) {
        if (code != 0 && platform::terminal.inputIsTerminal && platform::terminal.outputIsTerminal) returnPause();
        console::restoreConsole();
    }
    fedisableexcept(FE_ALL_EXCEPT);
    platform::restoreSignalDispositions();
    std::exit(0);
}

}  // namespace frame
