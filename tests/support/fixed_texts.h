// SPDX-License-Identifier: GPL-2.0-or-later
// The tool's fixed texts and the fixed numbers of its screen, written out
// for the tests. The tests take them from here and never from the tool's
// own constants, so that a typo or a wrong number in the tool fails a test.
#pragma once

namespace fixed {

// ---- The search screen ----

constexpr char title[] = "VESKARO";
// The three notice lines under the title (the project's own wording).
constexpr char noticeLine1[] = "Lists every entry of the telephone directory whose name holds your text.";
constexpr char noticeLine2[] = "Type part of a name in any case and press Enter; Enter alone lists all.";
constexpr char noticeLine3[] = "At a page stop press any key for more, or Esc to leave.";
constexpr char searchPrompt[] = "Search for - ";
constexpr char searchLabel[] = "Search String: ";
// Between the 30 name bytes and the 15 number bytes of a result line.
constexpr char fieldSeparator[] = "  ";
constexpr char pagePrompt[] = "Press Any Key to Continue or ESC to exit. . .";

constexpr int pageSize = 16;        // listed records to a page
constexpr int pagePromptRow = 23;   // the row below the sixteenth result row
constexpr int searchLineBlanks = 79;  // the search line is blanked with this many blanks

// ---- The directory file ----

constexpr int recordLength = 45;
constexpr int nameWidth = 30;

// ---- The console ----

constexpr unsigned char normalAttribute = 0x07;  // light grey on black

// ---- The prompted input ----

constexpr char redoFromStart[] = "Redo from start";

// ---- The end of a run ----

constexpr char pauseText[] = "Hit any key to return to system";
constexpr char breakMark[] = "*Break*";
// What stands between an error's text and its address: " in ", "module ",
// the 8-byte module name field "TOLVAR  " and " at address ".
constexpr char reportLocation[] = " in module TOLVAR   at address ";
constexpr char requiresNewerSystem[] = "Requires DOS 2.10 or later";

// The start-up failures, by their codes.
constexpr int requiresNewerSystemCode = 0x9800;
constexpr int startupOutOfMemoryCode = 0x9802;

// The numbered errors' texts, named for what they say; the numbers are
// beside them.
constexpr char illegalFunctionCall[] = "Illegal function call";         // 5
constexpr char overflow[] = "Overflow";                                 // 6
constexpr char outOfMemory[] = "Out of memory";                         // 7
constexpr char divisionByZero[] = "Division by zero";                   // 11
constexpr char outOfStringSpace[] = "Out of string space";              // 14
constexpr char stringFormulaTooComplex[] = "String formula too complex";  // 16
constexpr char deviceTimeout[] = "Device timeout";                      // 24
constexpr char deviceFault[] = "Device fault";                          // 25
constexpr char outOfPaper[] = "Out of paper";                           // 27
constexpr char fileNotFound[] = "File not found";                       // 53
constexpr char deviceIoError[] = "Device I/O error";                    // 57
constexpr char inputPastEndOfFile[] = "Input past end of file";         // 62
constexpr char badRecordNumber[] = "Bad record number";                 // 63
constexpr char tooManyFiles[] = "Too many files";                       // 67
constexpr char deviceUnavailable[] = "Device unavailable";              // 68
constexpr char permissionDenied[] = "Permission denied";                // 70
constexpr char diskNotReady[] = "Disk not ready";                       // 71
constexpr char diskMediaError[] = "Disk-media error";                   // 72
constexpr char pathFileAccessError[] = "Path/File access error";        // 75
constexpr char pathNotFound[] = "Path not found";                       // 76
constexpr char unprintableError[] = "Unprintable error";                // a number without a text

}  // namespace fixed
