// SPDX-License-Identifier: GPL-2.0-or-later
// The tool on a pseudo-terminal of its own, for the tests where what the
// terminal answers matters: one starter, one reader that answers the
// start-up queries as the named terminal does, one wait for the end.
//
// A test names the terminal it plays (terminals::xterm, terminals::kitty,
// terminals::linuxConsole, ...): its TERM and the replies it gives. The
// reader sends those replies once, at once, when the tool's device
// attributes query (the last of its start-up queries) shows in the output.
// Every read waits with a generous timeout, never a fixed time.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>

#include "harness.h"

namespace e2e {

inline constexpr std::chrono::milliseconds ptyTimeout = 20s;
// The start-up queries the tests look for.
inline const std::string attributesQuery = "\x1b[c";
inline const std::string cursorStyleQuery = "\x1bP$q q\x1b\\";

// A terminal as the tool's start-up queries find it.
struct TerminalKind {
    std::string term;     // TERM
    std::string answers;  // its replies to the start-up queries; empty: it answers none
};

// The terminals the tests play, with the replies each gives.
namespace terminals {
// The cursor position and the device attributes of a VT220, nothing more.
inline const TerminalKind vt220{"xterm-256color", "\x1b[1;1R\x1b[?62c"};
// xterm: the position, its cursor style (a steady bar) and its attributes.
inline const TerminalKind xterm{"xterm-256color",
                                "\x1b[1;1R\x1bP1$r6 q\x1b\\\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"};
// kitty: the position, its keyboard protocol's flags (0), its cursor style
// (a steady block) and its attributes.
inline const TerminalKind kitty{"xterm-kitty", "\x1b[1;1R\x1b[?0u\x1bP1$r2 q\x1b\\\x1b[?62;22c"};
// The Linux console: the position and its attributes.
inline const TerminalKind linuxConsole{"linux", "\x1b[1;1R\x1b[?6c"};
// A terminal that answers nothing (or whose answers come too late).
inline const TerminalKind silent{"xterm-256color", ""};
}  // namespace terminals

struct PtyTool {
    pid_t pid = -1;      // until it has been waited for
    pid_t job = -1;      // the tool itself, when pid is the job's starter
    int master = -1;     // the terminal's side the test reads and writes
    int slave = -1;      // a hold of the test's own on the tool's side, when it takes one
    int releaseFd = -1;  // a held child execs the tool once this is closed
    std::string answers; // the terminal's replies, sent once
    bool answered = false;
    std::string out;     // everything the tool wrote to the terminal so far
    bool terminalOpen = true;  // the terminal's side still gives bytes (pumpUntil)
    // PtyStart::outputPiped and startWithoutTerminal: standard output on a
    // pipe; its read end (-1 once closed) and what came through it.
    int outputPipe = -1;
    std::string piped;
    int inputPipe = -1;  // startWithoutTerminal: the write end of standard input's pipe

    PtyTool() = default;
    PtyTool(const PtyTool&) = delete;
    PtyTool& operator=(const PtyTool&) = delete;
    ~PtyTool();  // a test that stopped half way leaves no tool behind
};

enum class PtyStart {
    now,            // the tool starts at once
    held,           // the child waits to exec the tool until release(tool)
    hangupBlocked,  // SIGHUP blocked in the tool: only failing reads tell it its terminal is gone
    asJob,          // as a shell starts a job (see startOnPty)
    outputPiped,    // the tool's standard output on a pipe (tool.outputPipe), read by pumpUntil
};

// Starts the tool in dir on a new 80x25 pseudo-terminal in its default
// (cooked) modes, as the named terminal. PtyStart::asJob puts it in a
// process group of its own in the terminal's foreground under a starter
// that stays in the session, as a shell does: only so is a stop signal a
// real stop (in an orphaned process group, as forkpty's child alone would
// be, the kernel discards it); tool.pid is then the starter, which ends
// with the tool's status, and tool.job the tool.
void startOnPty(PtyTool& tool, const std::string& dir, const TerminalKind& terminal, PtyStart how = PtyStart::now);
// The tool in dir with standard input and output on pipes (tool.inputPipe,
// tool.outputPipe) and no terminal at all (a new session), as in a
// pipeline run from a service.
void startWithoutTerminal(PtyTool& tool, const std::string& dir);
// Lets a held child exec the tool.
void release(PtyTool& tool);
// Writes bytes to the tool as typed keys; fails the test when they do not all go.
void typeOnPty(PtyTool& tool, const std::string& bytes);
// Reads the tool's output until text stands in it at or after from,
// answering the start-up queries on the way; false on timeout or when the
// terminal closed.
bool readUntil(PtyTool& tool, const std::string& text, std::size_t from = 0);
// Reads the rest of the output until the tool has ended; its wait status,
// -1 on timeout.
int readToEnd(PtyTool& tool);
// Reads the terminal (answering the start-up queries) and the output pipe,
// while they give bytes, until the condition holds, looking at it again at
// least every 20 ms; false when the time ran out.
bool pumpUntil(PtyTool& tool, const std::function<bool()>& condition);
// Pumps (as pumpUntil) until the tool has ended; its wait status, -1 on timeout.
int pumpToEnd(PtyTool& tool);
// For a wait that throws away keys typed before it began: the key is
// pressed again, a while apart, until the tool has ended. Its wait status,
// -1 on timeout.
int pressUntilEnd(PtyTool& tool, const std::string& key);
// Bytes readably, for failure messages: ESC as \e, other control bytes in hex.
std::string visible(const std::string& bytes);

// The fixture: a fresh folder for the tool and its pseudo-terminal.
struct PtyTest : ::testing::Test {
    Directory dir = makeTempDir();
    PtyTool tool;
    void start(const TerminalKind& terminal, PtyStart how = PtyStart::now) {
        startOnPty(tool, dir.path, terminal, how);
    }
};

}  // namespace e2e
