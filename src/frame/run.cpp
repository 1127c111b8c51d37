#include "frame/run.h"

#include <cerrno>
#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <new>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include "console/screen.h"
#include "lookup/search.h"
#include "platform/display.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace frame {

RunFrame run{0, false, false, false, {0, 0}, false};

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

sigjmp_buf faultReturn;
volatile sig_atomic_t faultReturnSet = 0;  // faultReturn holds a live frame
bool ending = false;

void appendHex(std::string& out, std::uint16_t value) {
    constexpr char digits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) out.push_back(digits[(value >> shift) & 0xF]);
}

// Writes the frame's text into the console model's cells, its line ends
// scrolling the text window as the terminal scrolls.
void writeIntoModel(std::string_view bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
            console::lineEnd();
            ++i;
        } else {
            console::putGlyph(static_cast<std::uint8_t>(bytes[i]));
        }
    }
    console::flushOutput();
}

// Whether standard error is the terminal the display draws on.
bool errorOutputIsDisplay() {
    const int displayFd = platform::terminal.displayFd;
    if (displayFd < 0 || isatty(2) != 1) return false;
    struct stat error {};
    struct stat display {};
    return fstat(2, &error) == 0 && fstat(displayFd, &display) == 0 && error.st_rdev == display.st_rdev;
}

// Text that standard output refused goes to standard error; through the
// model when that is the display, so that the end of the run does not draw
// over it.
void writeErrorOutput(std::string_view bytes) {
    if (platform::displayTouched() && errorOutputIsDisplay()) {
        writeIntoModel(bytes);
        return;
    }
    platform::writeAll(2, bytes.data(), bytes.size());
}

// Text written by the run frame. Before the run has drawn anything it goes
// straight to standard output, where the terminal's own cursor and
// scrolling place it, and the console model follows its line ends. Once the
// display mirrors the model, the text goes into the model's cells instead,
// its line ends scrolling the text window as the terminal scrolls: bytes
// written past the model would land on rows the model does not know, and
// the next text, placed by the model, would overwrite them.
void writeConsoleOutput(std::string_view bytes) {
    if (run.outputRedirected || !platform::displayTouched()) {
        console::flushOutput();
        if (run.outputFailed) {
            writeErrorOutput(bytes);
            return;
        }
        if (const int error = platform::writeAll(1, bytes.data(), bytes.size())) {
            run.outputFailed = true;
            // A reader that has gone takes nothing more; any other failure
            // leaves the text to standard error.
            if (error != EPIPE) writeErrorOutput(bytes);
            return;
        }
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            if (bytes[i] == '\r' && bytes[i + 1] == '\n') console::advanceRow();
        }
        return;
    }
    writeIntoModel(bytes);
}

void returnPause() {
    writeConsoleOutput(lineEndBytes);
    writeConsoleOutput(pauseText);
    timespec pause{0, pauseNanoseconds};
    while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
    }
    platform::discardTypedAhead();
    while (!platform::keyWaiting()) {
        console::serviceRedraw();
        platform::waitForInput();
    }
    platform::takeKey();
    writeConsoleOutput(lineEndBytes);
}

void onArithmeticFault(int signalNumber, siginfo_t* info, void*) {
    // A fault of the run's own arithmetic ends the run with its report; any
    // other SIGFPE is a crash. Only the kernel gives a fault's si_code (a
    // positive one); a sent signal carries SI_USER or below, which maps to
    // no error. (si_pid cannot tell: for a fault it overlaps si_addr.)
    const int code = info->si_code > 0 ? arithmeticError(info->si_code) : 0;
    if (code != 0 && faultReturnSet) siglongjmp(faultReturn, code);
    platform::handOverSignal(signalNumber);
}

void onNoMemory() { reportRunError(outOfMemory); }

}  // namespace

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

int arithmeticError(int signalCode) {
    switch (signalCode) {
    case FPE_INTDIV:
    case FPE_FLTDIV:
        return divisionByZero;
    case FPE_INTOVF:
    case FPE_FLTOVF:
    case FPE_FLTINV:
        return overflowError;
    default:
        return 0;
    }
}

int deviceError(int hostError) {
    switch (hostError) {
    case EAGAIN:  // a lock held by another program
    case EROFS:   // write-protected
        return permissionDenied;
    case ENXIO:
    case ENODEV:
        return deviceUnavailable;
    case ENOSPC:
    case EDQUOT:
        return deviceFault;       // a write that found no room
    case ETIMEDOUT:
        return deviceTimeout;
    case ENOMEDIUM:
        return diskNotReady;
    case EMEDIUMTYPE:
    case EUCLEAN:
        return diskMediaError;
    case EIO:
    case EBADMSG:
    case ESTALE:
    case EREMOTEIO:
    case ENOLINK:
        return deviceIoError;
    default:
        return 0;
    }
}

void startRun() {
    run = RunFrame{0, false, false, false, {0, 0}, false};
    // The checks of the operating system's version and of the memory given
    // to the run have no counterpart on Linux: a process that runs at all
    // has both. Their reports stay in reportText for the codes.

    installArithmeticHandling();
    // Device errors have no handler of their own here: the host reports
    // them as errno where each file call returns, and deviceError maps them.

    // The console; the terminal's raw mode also switches its signal keys
    // off, which is the system's break checking for this run.
    platform::openTerminal();
    console::initConsole();
    run.inputRedirected = !platform::terminal.inputIsTerminal;
    run.outputRedirected = !platform::terminal.outputIsTerminal;
    run.started = true;

    // The store for text values is the heap; when it runs out, the run ends
    // with its report.
    std::set_new_handler(onNoMemory);

    guardArithmetic(lookup::runSearch);
}

void installArithmeticHandling() {
    // A zero divide, an invalid operation and an overflow trap and become
    // numbered errors; underflow and lost precision raise nothing.
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    struct sigaction action {};
    action.sa_sigaction = onArithmeticFault;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_SIGINFO | SA_NODEFER;
    sigaction(SIGFPE, &action, nullptr);
}

void guardArithmetic(void (*flow)()) {
    if (const int code = sigsetjmp(faultReturn, 1)) {
        faultReturnSet = 0;
        feclearexcept(FE_ALL_EXCEPT);
        reportRunError(code);
    }
    faultReturnSet = 1;
    flow();
    endRun();
}

void endRun() {
    run.runErrorCode = 0;
    exitSequence();
}

void reportRunError(int code) {
    if (ending) {
        // A failure while the run is ending already: nothing more to report,
        // but the terminal still goes back.
        platform::closeTerminal(console::consoleState.cursorRow, console::consoleState.cursorColumn);
        _exit(0);
    }
    run.runErrorCode = static_cast<std::uint16_t>(code);
    const std::string text = reportText(code, run.errorLocation);
    if (run.started) {
        writeConsoleOutput(text);
    } else {
        platform::writeAll(1, text.data(), text.size());
    }
    exitSequence();
}

void outputFailed(int hostError) {
    run.outputFailed = true;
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
    writeConsoleOutput(breakText);
    exitSequence();
}

void exitSequence() {
    ending = true;
    platform::closeAllFiles();
    const std::uint16_t code = run.runErrorCode;
    if (code >= requiresNewerSystem) {
        feclearexcept(FE_ALL_EXCEPT);
        fedisableexcept(FE_ALL_EXCEPT);
        // The process ends next: a handler that could not be reset no longer matters.
        (void)signal(SIGFPE, SIG_DFL);
        platform::leaveRawMode();
        std::exit(0);
    }
    if (run.started) {
        if (code != 0 && !run.inputRedirected && !run.outputRedirected) returnPause();
        console::restoreConsole();
    }
    fedisableexcept(FE_ALL_EXCEPT);
    (void)signal(SIGFPE, SIG_DFL);
    std::exit(0);
}

}  // namespace frame
