// SPDX-License-Identifier: GPL-2.0-or-later
// The run frame: the report form byte for byte, the device-error and
// arithmetic numbers, and the arithmetic rule acting on real faults.
#include "frame/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cfloat>
#include <climits>
#include <csignal>
#include <cstdio>
#include <string>

#include <sys/wait.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "forked_child.h"

namespace {

using testing_child::ChildResult;
using testing_child::endedWithZero;
using testing_child::runInChild;

// A numbered error's report: a line end, the text, the location, a line end.
std::string report(const char* text, const char* address) {
    // The address is passed as written-out text and not formatted from a Location, so the frame's
    // own hex formatting is checked against an independent value. The std::string is needed
    // because two char pointers cannot be added.
    return "\r\n" + std::string(text) + fixed::reportLocation + address + "\r\n";
}

struct ReportCase {
    int code;
    frame::Location location;
    std::string expected;
};

// reportRunError ends the process, so each case gets its own child. If it returned, runInChild
// would exit with bodyReturned (99) and endedWithZero would fail.
TEST(RunErrorReport, WritesTheExactReportAndEndsWithStatusZero) {
    // Both halves of an address are four upper-case hex digits with leading zeros: {0x00AB,
    // 0xC0DE} becomes 00AB:C0DE. The last two codes expect their text between line ends and no
    // address, although a location is marked for them too.
    const ReportCase cases[] = {
        {53, {0x0001, 0x0001}, report(fixed::fileNotFound, "0001:0001")},
        {75, {0x0001, 0x0001}, report(fixed::pathFileAccessError, "0001:0001")},
        {77, {0x0006, 0x0001}, report(fixed::unprintableError, "0006:0001")},
        {255, {0x0000, 0x0000}, report(fixed::unprintableError, "0000:0000")},
        {62, {0x00AB, 0xC0DE}, report(fixed::inputPastEndOfFile, "00AB:C0DE")},
        {5, {0xFFFF, 0x000F}, report(fixed::illegalFunctionCall, "FFFF:000F")},
        {fixed::requiresNewerSystemCode, {0x0003, 0x0002}, "\r\n" + std::string(fixed::requiresNewerSystem) + "\r\n"},
        {fixed::startupOutOfMemoryCode, {0x0003, 0x0002}, "\r\n" + std::string(fixed::outOfMemory) + "\r\n"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        const ChildResult result = runInChild([&] {
            // Replaces the childLocation that runInChild marked before it called the body; without
            // this the reports would show 0012:ABCD.
            frame::at(c.location);
            frame::reportRunError(c.code);
        });
        EXPECT_EQ(result.out, c.expected);
        EXPECT_TRUE(endedWithZero(result)) << "status " << result.status;
    }
}

TEST(RunErrorReport, EveryNumberedErrorHasItsText) {
    // The last three codes, 1, 54 and 0, check the fallback: a number without a text of its own
    // gives the unprintable error, not a null pointer or an empty text.
    const std::pair<int, const char*> texts[] = {
        {5, fixed::illegalFunctionCall}, {6, fixed::overflow},
        {7, fixed::outOfMemory}, {11, fixed::divisionByZero},
        {14, fixed::outOfStringSpace}, {16, fixed::stringFormulaTooComplex},
        {24, fixed::deviceTimeout}, {25, fixed::deviceFault},
        {27, fixed::outOfPaper}, {53, fixed::fileNotFound},
        {57, fixed::deviceIoError}, {62, fixed::inputPastEndOfFile},
        {63, fixed::badRecordNumber}, {67, fixed::tooManyFiles},
        {68, fixed::deviceUnavailable}, {70, fixed::permissionDenied},
        {71, fixed::diskNotReady}, {72, fixed::diskMediaError},
        {75, fixed::pathFileAccessError}, {76, fixed::pathNotFound},
        {1, fixed::unprintableError}, {54, fixed::unprintableError},
        {0, fixed::unprintableError},
    };
    for (const auto& [code, text] : texts) EXPECT_STREQ(frame::errorText(code), text) << "code " << code;
}

// runInChild has already marked childLocation here, so the exact comparisons also show that
// neither ending prints a location.
TEST(RunErrorReport, OrderlyEndWritesNothingAndBreakWritesOnlyItsMark) {
    const ChildResult ended = runInChild([] { frame::endRun(); });
    EXPECT_EQ(ended.out, "");
    EXPECT_TRUE(endedWithZero(ended)) << "status " << ended.status;
    const ChildResult broken = runInChild([] { frame::breakRun(); });
    EXPECT_EQ(broken.out, fixed::breakMark);
    EXPECT_TRUE(endedWithZero(broken)) << "status " << broken.status;
}

// A result of 0 means that the host error has no device-error number, as for EACCES, ENOENT,
// EISDIR and errno 0 itself. Several host errors can share a number: EIO and EBADMSG both give 57.
TEST(DeviceErrors, HostErrorsMapToTheirNumbers) {
    const std::pair<int, int> cases[] = {
        {EIO, 57},      {EBADMSG, 57},     {EROFS, 70},     {EAGAIN, 70}, {ENOSPC, 25},
        {EDQUOT, 25},   {ENXIO, 68},       {ENODEV, 68},    {ENOMEDIUM, 71},
        {EMEDIUMTYPE, 72}, {ETIMEDOUT, 24}, {EACCES, 0},    {ENOENT, 0},  {EISDIR, 0},
        {0, 0},
    };
    for (const auto& [host, number] : cases) EXPECT_EQ(frame::deviceError(host), number) << "errno " << host;
}

// Underflow, inexact and subnormal codes give 0, and so does SI_USER, the si_code of a signal sent
// with kill and not raised by the processor.
TEST(ArithmeticErrors, FaultCodesMapToTheirNumbers) {
    const std::pair<int, int> cases[] = {
        {FPE_INTDIV, 11}, {FPE_FLTDIV, 11}, {FPE_FLTOVF, 6}, {FPE_FLTINV, 6}, {FPE_INTOVF, 6},
        {FPE_FLTUND, 0},  {FPE_FLTRES, 0},  {FPE_FLTSUB, 0}, {SI_USER, 0},
    };
    for (const auto& [signalCode, number] : cases) {
        EXPECT_EQ(frame::arithmeticError(signalCode), number) << "si_code " << signalCode;
    }
}

// Real faults, made in a child under the run's arithmetic rule.
volatile float floatZero = 0.0f;
// volatile keeps the compiler from working out the results at build time, so the operation is
// really executed and can fault at run time.
volatile float floatOne = 1.0f;
volatile float floatLarge = FLT_MAX;
// The smallest normal float, about 1.2e-38. Its square, about 1.4e-76, lies below even the
// smallest subnormal float.
volatile float floatSmall = FLT_MIN;
volatile int intOne = 1;
volatile int intZero = 0;
// INT_MIN / -1 would be 2147483648, one more than INT_MAX, so the quotient does not fit.
volatile int intMin = INT_MIN;
volatile int intMinusOne = -1;
// The volatile sinks make each result count as used, so the operation that produces it is not
// dropped.
volatile float floatSink;
volatile int intSink;

void divideFloatByZero() { floatSink = floatOne / floatZero; }
void divideIntByZero() { intSink = intOne / intZero; }
void divideIntOverflow() { intSink = intMin / intMinusOne; }
void overflowFloat() { floatSink = floatLarge * floatLarge; }
// Zero over zero is an invalid operation, not a division by zero, so its case expects the overflow
// report.
void invalidFloat() { floatSink = floatZero / floatZero; }
void underflowFloat() { floatSink = floatSmall * floatSmall; }
void inexactFloat() { floatSink = floatOne / 3.0f; }

struct FaultCase {
    const char* name;
    void (*flow)();
    std::string expected;  // the report, or "" when nothing is raised
};

TEST(ArithmeticRule, RealFaultsEndTheRunWithTheirReport) {
    const FaultCase cases[] = {
        {"float divide by zero", divideFloatByZero, report(fixed::divisionByZero, "0006:0002")},
        {"integer divide by zero", divideIntByZero, report(fixed::divisionByZero, "0006:0002")},
        // The processor's divide fault covers a quotient too large as well.
        {"integer divide overflow", divideIntOverflow, report(fixed::divisionByZero, "0006:0002")},
        {"float overflow", overflowFloat, report(fixed::overflow, "0006:0002")},
        {"invalid operation", invalidFloat, report(fixed::overflow, "0006:0002")},
        {"underflow", underflowFloat, ""},
        {"lost precision", inexactFloat, ""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = runInChild([&] {
            frame::installArithmeticHandling();
            frame::at({0x0006, 0x0002});
            // Must not return, even when the flow raises nothing: the underflow and lost-precision
            // cases also expect status zero, and a body that came back would give 99.
            frame::guardArithmetic(c.flow);
        });
        EXPECT_EQ(result.out, c.expected);
        EXPECT_TRUE(endedWithZero(result)) << "status " << result.status;
    }
}

// The child signals itself with kill, which carries SI_USER like a signal from elsewhere.
// arithmeticError gives 0 for that code, so the run must die of the signal without writing a
// report.
TEST(ArithmeticRule, SigfpeSentByAnotherProcessIsACrash) {
    const ChildResult result = runInChild([] {
        frame::installArithmeticHandling();
        frame::guardArithmetic([] { kill(getpid(), SIGFPE); });
    });
    EXPECT_EQ(result.out, "");
    // WTERMSIG has a meaning only when WIFSIGNALED holds, so the order of the two checks matters.
    EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGFPE) << "status " << result.status;
}

}  // namespace
