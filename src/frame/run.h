// SPDX-License-Identifier: GPL-2.0-or-later
// The run frame: start-up, the orderly end, the run-time error reports and
// the pause that ends a failed run. Its error path is frame/errors.h
// (errors.cpp), which the console reaches only through the failure handler
// startRun installs; start-up and the arithmetic rule are run.cpp.
#pragma once

#include <cstdint>
#include <string>

#include "frame/errors.h"

namespace frame {

// Kinds of end that are no numbered error.
constexpr std::uint16_t breakCode = 0x800D;
constexpr std::uint16_t requiresNewerSystem = 0x9800;
constexpr std::uint16_t startupOutOfMemory = 0x9802;

// The run frame's flags, fixed once.
struct RunFrame {
    std::uint16_t runErrorCode;
    bool started;      // startRun has set up the console
};

extern RunFrame run;

// The whole report for a code, line ends included, as written.
std::string reportText(int code, Location location);
// The numbered error for an arithmetic fault's si_code, or 0 for none.
int arithmeticError(int signalCode);
// The numbered error for a host errno met inside a file operation, by the
// device-error rules; 0 when the errno is no device error.
int deviceError(int hostError);

// Sets up the run and hands it to flow, the tool's main flow, which never
// returns: every end goes through the run frame.
[[noreturn]] void startRun(void (*flow)());
// The arithmetic rule of the run, installed by startRun: the unit's traps
// and the SIGFPE handler.
void installArithmeticHandling();
// Runs the flow with the arithmetic rule in force: a fault of the flow's own
// arithmetic ends the run with its numbered error. A flow that returns ends
// the run in order.
[[noreturn]] void guardArithmetic(void (*flow)());
[[noreturn]] void endRun();
// The orderly end as a call of the main flow, made at its address.
[[noreturn]] inline void endRunAt(Location location) {
    at(location);
    endRun();
}

}  // namespace frame
