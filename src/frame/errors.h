// The run frame's error path: the numbered errors and the calls that end
// a run with a report, a break or at once. This is all of the run frame
// that the console may call; everything else of it is in frame/run.h.
#pragma once

#include <cstdint>
#include <utility>

namespace frame {

// The place in the main flow just behind the call being made, reported as
// "SSSS:OOOO". The main flow gives each call that can fail its own pair.
struct Location {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Marks the call the main flow is about to make: a failure from here on, up
// to the next mark, is reported at its address.
void at(Location location);

// One statement of the main flow made at its address: the mark, then the
// statement, whose result it returns. The statement's own arguments are
// reckoned after the mark, so a failure among them is reported there too.
template <typename Statement>
decltype(auto) call(Location location, Statement&& statement) {
    at(location);
    return std::forward<Statement>(statement)();
}

// Numbered errors.
constexpr int illegalFunctionCall = 5;
constexpr int overflowError = 6;
constexpr int outOfMemory = 7;
constexpr int divisionByZero = 11;
constexpr int outOfStringSpace = 14;
constexpr int stringFormulaTooComplex = 16;
constexpr int deviceTimeout = 24;
constexpr int deviceFault = 25;
constexpr int outOfPaper = 27;
constexpr int fileNotFound = 53;
constexpr int deviceIoError = 57;
constexpr int inputPastEndOfFile = 62;
constexpr int badRecordNumber = 63;
constexpr int tooManyFiles = 67;
constexpr int deviceUnavailable = 68;
constexpr int permissionDenied = 70;
constexpr int diskNotReady = 71;
constexpr int diskMediaError = 72;
constexpr int pathFileAccessError = 75;
constexpr int pathNotFound = 76;

// The text of a numbered error, or "Unprintable error".
const char* errorText(int code);

[[noreturn]] void reportRunError(int code);
[[noreturn]] void breakRun();
[[noreturn]] void exitSequence();
// A write to standard output failed with hostError; the console, which
// writes there, sends nothing more. A reader that has gone (EPIPE) ends the
// run quietly; any other failure ends it with "Device I/O error" at the
// call being made, reported on standard error. Returns only when the run
// is ending already.
void outputFailed(int hostError);

}  // namespace frame
