// SPDX-License-Identifier: GPL-2.0-or-later
#include "frame/run.h"

#include <cerrno>
#include <cfenv>
#include <csetjmp>
#include <csignal>
#include <new>

#include "console/screen.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace frame {

namespace {

sigjmp_buf faultReturn;
volatile sig_atomic_t faultReturnSet = 0;  // faultReturn holds a live frame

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

void startRun(void (*flow)()) {
    // Before anything is opened: a closed standard descriptor would
    // otherwise be taken by the first file of the run.
    platform::openStandardDescriptors();
    run = RunFrame{0, false};
    // The checks of the operating system's version and of the memory given
    // to the run have no counterpart on Linux: a process that runs at all
    // has both. Their reports stay in reportText for the codes.

    installArithmeticHandling();
    // Device errors have no handler of their own here: the host reports
    // them as errno where each file call returns, and deviceError maps them.

    // The console; the terminal's raw mode also switches its signal keys
    // off, which is the system's break checking for this run.
    platform::openTerminal();
    platform::openKeyboard();
    console::initConsole();
    console::setFailureHandler(consoleFailed);
    run.started = true;

    // The store for text values is the heap; when it runs out, the run ends
    // with its report.
    std::set_new_handler(onNoMemory);

    guardArithmetic(flow);
}

void installArithmeticHandling() {
    // A zero divide, an invalid operation and an overflow trap and become
    // numbered errors; underflow and lost precision raise nothing.
    feclearexcept(FE_ALL_EXCEPT);
    feenableexcept(FE_DIVBYZERO | FE_INVALID | FE_OVERFLOW);
    platform::installArithmeticFaultHandler(onArithmeticFault);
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

}  // namespace frame
