// SPDX-License-Identifier: GPL-2.0-or-later
// The numbered run-time errors and their texts: raised by the console and
// the search, reported by the run frame. Only the numbers and texts live
// here; how a run ends is the frame's.
#pragma once

namespace platform::runErrors {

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

// The text of a numbered error, or "Unprintable error".
constexpr const char* errorText(int code) {
    for (const ErrorEntry& entry : errorTexts) {
        if (entry.code == code) return entry.text;
    }
    return "Unprintable error";
}

}  // namespace platform::runErrors
