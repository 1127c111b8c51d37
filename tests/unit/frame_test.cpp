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

#include "forked_child.h"

namespace {

using testing_child::ChildResult;
using testing_child::endedWithZero;
using testing_child::runInChild;

struct ReportCase {
    int code;
    frame::Location location;
    const char* expected;
};

TEST(RunErrorReport, WritesTheExactReportAndEndsWithStatusZero) {
    const ReportCase cases[] = {
        {53, {0x0001, 0x0001}, "\r\nFile not found in module TOLVAR   at address 0001:0001\r\n"},
        {75, {0x0001, 0x0001}, "\r\nPath/File access error in module TOLVAR   at address 0001:0001\r\n"},
        {77, {0x0006, 0x0001}, "\r\nUnprintable error in module TOLVAR   at address 0006:0001\r\n"},
        {255, {0x0000, 0x0000}, "\r\nUnprintable error in module TOLVAR   at address 0000:0000\r\n"},
        {62, {0x00AB, 0xC0DE}, "\r\nInput past end of file in module TOLVAR   at address 00AB:C0DE\r\n"},
        {5, {0xFFFF, 0x000F}, "\r\nIllegal function call in module TOLVAR   at address FFFF:000F\r\n"},
        {frame::requiresNewerSystem, {0x0003, 0x0002}, "\r\nRequires DOS 2.10 or later\r\n"},
        {frame::startupOutOfMemory, {0x0003, 0x0002}, "\r\nOut of memory\r\n"},
    };
    for (const ReportCase& c : cases) {
        SCOPED_TRACE("code " + std::to_string(c.code));
        const ChildResult result = runInChild([&] {
            frame::at(c.location);
            frame::reportRunError(c.code);
        });
        EXPECT_EQ(result.out, c.expected);
        EXPECT_TRUE(endedWithZero(result)) << "status " << result.status;
    }
}

TEST(RunErrorReport, EveryNumberedErrorHasItsText) {
    const std::pair<int, const char*> texts[] = {
        {5, "Illegal function call"}, {6, "Overflow"},
        {7, "Out of memory"},         {11, "Division by zero"},
        {14, "Out of string space"},  {16, "String formula too complex"},
        {24, "Device timeout"},       {25, "Device fault"},
        {27, "Out of paper"},         {53, "File not found"},
        {57, "Device I/O error"},     {62, "Input past end of file"},
        {63, "Bad record number"},    {67, "Too many files"},
        {68, "Device unavailable"},   {70, "Permission denied"},
        {71, "Disk not ready"},       {72, "Disk-media error"},
        {75, "Path/File access error"}, {76, "Path not found"},
        {1, "Unprintable error"},     {54, "Unprintable error"},
        {0, "Unprintable error"},
    };
    for (const auto& [code, text] : texts) EXPECT_STREQ(frame::errorText(code), text) << "code " << code;
}

TEST(RunErrorReport, OrderlyEndWritesNothingAndBreakWritesOnlyItsMark) {
    const ChildResult ended = runInChild([] { frame::endRun(); });
    EXPECT_EQ(ended.out, "");
    EXPECT_TRUE(endedWithZero(ended)) << "status " << ended.status;
    const ChildResult broken = runInChild([] { frame::breakRun(); });
    EXPECT_EQ(broken.out, "*Break*");
    EXPECT_TRUE(endedWithZero(broken)) << "status " << broken.status;
}

TEST(DeviceErrors, HostErrorsMapToTheirNumbers) {
    const std::pair<int, int> cases[] = {
        {EIO, 57},      {EBADMSG, 57},     {EROFS, 70},     {EAGAIN, 70}, {ENOSPC, 25},
        {EDQUOT, 25},   {ENXIO, 68},       {ENODEV, 68},    {ENOMEDIUM, 71},
        {EMEDIUMTYPE, 72}, {ETIMEDOUT, 24}, {EACCES, 0},    {ENOENT, 0},  {EISDIR, 0},
        {0, 0},
    };
    for (const auto& [host, number] : cases) EXPECT_EQ(frame::deviceError(host), number) << "errno " << host;
}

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
volatile float floatOne = 1.0f;
volatile float floatLarge = FLT_MAX;
volatile float floatSmall = FLT_MIN;
volatile int intOne = 1;
volatile int intZero = 0;
volatile int intMin = INT_MIN;
volatile int intMinusOne = -1;
volatile float floatSink;
volatile int intSink;

void divideFloatByZero() { floatSink = floatOne / floatZero; }
void divideIntByZero() { intSink = intOne / intZero; }
void divideIntOverflow() { intSink = intMin / intMinusOne; }
void overflowFloat() { floatSink = floatLarge * floatLarge; }
void invalidFloat() { floatSink = floatZero / floatZero; }
void underflowFloat() { floatSink = floatSmall * floatSmall; }
void inexactFloat() { floatSink = floatOne / 3.0f; }

struct FaultCase {
    const char* name;
    void (*flow)();
    const char* expected;  // the report, or "" when nothing is raised
};

TEST(ArithmeticRule, RealFaultsEndTheRunWithTheirReport) {
    const FaultCase cases[] = {
        {"float divide by zero", divideFloatByZero,
         "\r\nDivision by zero in module TOLVAR   at address 0006:0002\r\n"},
        {"integer divide by zero", divideIntByZero,
         "\r\nDivision by zero in module TOLVAR   at address 0006:0002\r\n"},
        // The processor's divide fault covers a quotient too large as well.
        {"integer divide overflow", divideIntOverflow,
         "\r\nDivision by zero in module TOLVAR   at address 0006:0002\r\n"},
        {"float overflow", overflowFloat, "\r\nOverflow in module TOLVAR   at address 0006:0002\r\n"},
        {"invalid operation", invalidFloat, "\r\nOverflow in module TOLVAR   at address 0006:0002\r\n"},
        {"underflow", underflowFloat, ""},
        {"lost precision", inexactFloat, ""},
    };
    for (const FaultCase& c : cases) {
        SCOPED_TRACE(c.name);
        const ChildResult result = runInChild([&] {
            frame::installArithmeticHandling();
            frame::at({0x0006, 0x0002});
            frame::guardArithmetic(c.flow);
        });
        EXPECT_EQ(result.out, c.expected);
        EXPECT_TRUE(endedWithZero(result)) << "status " << result.status;
    }
}

TEST(ArithmeticRule, SigfpeSentByAnotherProcessIsACrash) {
    const ChildResult result = runInChild([] {
        frame::installArithmeticHandling();
        frame::guardArithmetic([] { kill(getpid(), SIGFPE); });
    });
    EXPECT_EQ(result.out, "");
    EXPECT_TRUE(WIFSIGNALED(result.status) && WTERMSIG(result.status) == SIGFPE) << "status " << result.status;
}

}  // namespace
