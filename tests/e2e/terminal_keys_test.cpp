// SPDX-License-Identifier: GPL-2.0-or-later
// The keys of particular terminals, end to end: the tool on a
// pseudo-terminal whose answers and key bytes are those of a named terminal,
// with standard output on a pipe so that the accepted line and the listing
// are read byte for byte. And the pipe's reader going away while the tool
// waits for a key: the run ends then, not at its next write.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include <termios.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"
#include "pty_tool.h"

namespace e2e {
namespace {

// What a terminal says to the start-up queries: the cursor, then the
// attributes that end every batch.
const std::string plainAnswers = "\x1b[5;1R\x1b[?62;22c";
// kitty's answers: its keyboard flags too.
const std::string kittyAnswers = "\x1b[5;1R\x1b[?0u\x1b[?62;22c";

// The tool on a pseudo-terminal as the named terminal, with standard
// output on a pipe.
void startPiped(PtyTool& tool, const Directory& dir, const std::string& term, const std::string& answers) {
    startOnPty(tool, dir.path, TerminalKind{term, answers}, PtyStart::outputPiped);
}

std::size_t occurrences(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

bool outputHolds(PtyTool& tool, const std::string& text) {
    return pumpUntil(tool, [&] { return tool.piped.find(text) != std::string::npos; });
}

std::vector<Record> pagedRecords(int count) {
    std::vector<Record> records;
    for (int i = 1; i <= count; ++i) records.push_back({"Entry " + std::to_string(100 + i), "555-" + std::to_string(i)});
    return records;
}

std::string listedLine(int i) {
    std::string name = "Entry " + std::to_string(100 + i);
    name.resize(30, ' ');
    std::string number = "555-" + std::to_string(i);
    number.resize(15, ' ');
    return name + fixed::fieldSeparator + number;
}

struct TerminalKeysCase {
    std::string name;
    std::string term;
    std::string answers;
    std::string keys;      // bytes the terminal sends after the prompt, before Enter
    std::string accepted;  // the line the tool accepts
};

// Between typed letters, the bytes each terminal sends for keys that do
// nothing in the editor (or that are no key at all); with the old faults
// they erased the line, deleted a character or typed text.
const std::vector<TerminalKeysCase> terminalKeysCases = {
    // rxvt-unicode: Alt+Up, Alt+Home, Alt+F5 (a bell), Alt+F1 as ESC and the key's sequence.
    {"RxvtAltWithSpecialKeys", "rxvt-unicode-256color", plainAnswers,
     "ab\x1b\x1b[Ac\x1b\x1b[7~d\x1b\x1b[15~e\x1b\x1bOPf", "abcdef"},
    // kitty with its protocol on: abc Left Left F1 keeps the line (F1 does nothing).
    {"KittyF1IsAFunctionKey", "xterm-kitty", kittyAnswers, "abc\x1b[D\x1b[D\x1b[P", "abc"},
    // Without the protocol the same CSI P is st's Del.
    {"StDelWithoutTheKittyProtocol", "st-256color", plainAnswers, "abc\x1b[D\x1b[D\x1b[P", "ac"},
    // terminology: Alt+F1 and Ctrl+F4 with the modifier after CSI O.
    {"TerminologyModifiedFunctionKeys", "xterm-256color", plainAnswers, "ab\x1b[O3Pc\x1b[O5S", "abc"},
    // An X10 mouse report and a string whose first byte is a letter.
    {"MouseReportAndLetterString", "xterm-256color", plainAnswers, "ab\x1b[M !!c\x1bPtmux;x\x1b\\d", "abcd"},
};

// A failure names the case, not its bytes.
void PrintTo(const TerminalKeysCase& c, std::ostream* os) { *os << c.name; }

class TerminalKeys : public ::testing::TestWithParam<TerminalKeysCase> {};

TEST_P(TerminalKeys, KeysDoWhatTheKeyTableSays) {
    const TerminalKeysCase& c = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, {});
    PtyTool tool;
    startPiped(tool, dir, c.term, c.answers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt)) << tool.piped;
    typeOnPty(tool, c.keys + "\r");
    EXPECT_TRUE(outputHolds(tool, std::string(fixed::searchLabel) + c.accepted + "\r\n")) << tool.piped;
    EXPECT_EQ(pumpToEnd(tool), 0);
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalKeys, ::testing::ValuesIn(terminalKeysCases),
                         [](const auto& testInfo) { return testInfo.param.name; });

// rxvt-unicode's Alt+Home has no page stop text: the stop goes on waiting
// (with the old fault its ESC ended the run); Alt+F5 has one and goes on.
TEST(TerminalKeysPageStop, RxvtAltKeysAtAPageStop) {
    const Directory dir = makeTempDir();
    writeRecords(dir, pagedRecords(2 * fixed::pageSize + 1));
    PtyTool tool;
    startPiped(tool, dir, "rxvt-unicode-256color", plainAnswers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
    typeOnPty(tool, "\r");
    ASSERT_TRUE(outputHolds(tool, fixed::pagePrompt));
    typeOnPty(tool, "\x1b\x1b[7~x");
    ASSERT_TRUE(outputHolds(tool, listedLine(fixed::pageSize + 1))) << tool.piped;
    ASSERT_TRUE(pumpUntil(tool, [&] { return occurrences(tool.piped, fixed::pagePrompt) == 2; }));
    typeOnPty(tool, "\x1b\x1b[15~");
    EXPECT_TRUE(outputHolds(tool, listedLine(2 * fixed::pageSize + 1))) << tool.piped;
    EXPECT_EQ(pumpToEnd(tool), 0);
}

bool terminalCooked(int master) {
    termios settings{};
    if (tcgetattr(master, &settings) != 0) return false;
    return (settings.c_lflag & ICANON) != 0 && (settings.c_lflag & ECHO) != 0;
}

// Brings the tool on the terminal to the prompt, or to its first page
// stop, and closes the reading end of its standard output there: the run
// ends then, quietly, with status 0 and the terminal given back.
void expectEndWhenTheReaderGoes(const std::vector<Record>& records, bool atPageStop) {
    const Directory dir = makeTempDir();
    writeRecords(dir, records);
    PtyTool tool;
    startPiped(tool, dir, "xterm-256color", plainAnswers);
    ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
    if (atPageStop) {
        typeOnPty(tool, "\r");
        ASSERT_TRUE(outputHolds(tool, fixed::pagePrompt));
    }
    close(tool.outputPipe);
    tool.outputPipe = -1;
    EXPECT_EQ(pumpToEnd(tool), 0);
    EXPECT_TRUE(terminalCooked(tool.master));
}

// `tolvar | head -3`: the reader goes while the tool waits for a key.
TEST(OutputReaderGone, EndsTheRunWhileItWaitsAtThePrompt) {
    expectEndWhenTheReaderGoes(pagedRecords(3), false);
}

TEST(OutputReaderGone, EndsTheRunWhileItWaitsAtAPageStop) {
    expectEndWhenTheReaderGoes(pagedRecords(fixed::pageSize + 1), true);
}

// The same with standard input on a pipe too: the wait is for its next byte.
TEST(OutputReaderGone, EndsTheRunWhileARedirectedInputWaits) {
    for (const bool atPageStop : {false, true}) {
        SCOPED_TRACE(atPageStop ? "at a page stop" : "at the prompt");
        const Directory dir = makeTempDir();
        writeRecords(dir, pagedRecords(fixed::pageSize + 1));
        PtyTool tool;
        startWithoutTerminal(tool, dir.path);
        ASSERT_TRUE(outputHolds(tool, fixed::searchPrompt));
        if (atPageStop) {
            ASSERT_EQ(write(tool.inputPipe, "\r", 1), 1);
            ASSERT_TRUE(outputHolds(tool, fixed::pagePrompt));
        }
        close(tool.outputPipe);
        tool.outputPipe = -1;
        EXPECT_EQ(pumpToEnd(tool), 0);
    }
}

}  // namespace
}  // namespace e2e
