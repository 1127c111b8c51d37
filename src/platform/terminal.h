// SPDX-License-Identifier: GPL-2.0-or-later
// The user's terminal: which file descriptors reach it, its modes, its
// answers at start-up, and handing it back unchanged at every end of the run.
#pragma once

#include <csignal>
#include <cstddef>
#include <cstdint>
#include <string>


namespace platform {

// What start-up finds out about the ends and the display: the part of the
// terminal that describeTerminal fills. A test describes its terminal the
// same way; the members left out mean no terminal at all.
struct TerminalSetup {
    // Whether standard input and output are terminals: the one record of
    // whether either is redirected, from which the console chooses its key
    // source and its text sink.
    bool inputIsTerminal = false;   // standard input is a terminal (keys come from it)
    bool outputIsTerminal = false;  // standard output is a terminal
    int keyboardFd = -1;            // standard input when it is a terminal, else -1
    int displayFd = -1;             // standard output when it is a terminal, else the
                                    // controlling terminal, else -1
    int columns = 0;                // the display's size at start-up (0 when unknown)
    int rows = 0;
    bool utf8 = false;              // the locale's character set is UTF-8
    bool linuxConsole = false;      // TERM names the Linux console
};

// The whole description: the setup, and what the terminal answered.
struct TerminalInfo {
    TerminalSetup setup;
    int cursorRow = 1;  // the display's cursor at start-up, 1-based
    int cursorColumn = 1;
    bool kittyKeyboard = false;  // the terminal answered the kitty keyboard query
    bool cursorReportOutstanding = false;  // the cursor position was asked and not yet answered
    // The cursor style the terminal reported (DECSCUSR number), to be given
    // back at the end; -1 when it gave none. Read by signal handlers.
    volatile sig_atomic_t cursorStyle = -1;
};

// The terminal, read by everyone; written only here: by describeTerminal,
// and by the terminal's answers at start-up. Until then there is none.
extern const TerminalInfo& terminal;

// Fills the terminal's description; its answers stay as they were.
void describeTerminal(const TerminalSetup& setup);
// The description as it stands.
TerminalSetup terminalSetup();

// Finds the terminal, switches the keyboard to raw mode (no echo, no
// canonical input, no signal keys, no flow control, CR kept), and installs
// the handlers that hand the terminal back on every signal that ends, stops
// or crashes the run. Keys typed ahead survive; platform::openKeyboard then
// takes them and asks the terminal.
void openTerminal();

// Whether raw mode came on at start-up: only then is the terminal asked
// anything (terminal_questions.h).
bool terminalInRawMode();

// The most restore bytes of one part: the display's, or the terminal's own.
constexpr std::size_t restoreCapacity = 128;

// Handing the terminal back at the end of the run: the bytes that undo
// what this layer sent (the keyboard protocol popped), to go out with the
// display's own restore; then the keyboard's modes restored. Neither does
// anything a second time.
std::size_t terminalRestoreBytes(char* out, std::size_t capacity);
void releaseTerminal();

// Raw mode off for good, on an end of the run that hands nothing else back
// (the stop handler switches it off and on itself).
void leaveRawMode();

// Flags set by signal handlers and acted on in the main flow.
bool takeRedrawRequest();    // SIGWINCH or SIGCONT came: the display needs a full redraw
bool takeBreakRequest();     // SIGINT came: the Ctrl+Break key

// The read end of the self-pipe that wakes a wait when a signal came.
int signalWakeFd();
void drainSignalWake();

// The display's restore bytes as they stand (its cursor where the model
// last placed it), kept for the signal handlers and a terminal that is
// gone, so that a killed run leaves the terminal as the screen ends.
void prepareRestore(const char* displayBytes, std::size_t length);

// The run frame's handler for arithmetic faults, installed as the signal
// table's SIGFPE entry; the rest of the table is installed by openTerminal.
using ArithmeticFaultHandler = void (*)(int signalNumber, siginfo_t* info, void* context);
void installArithmeticFaultHandler(ArithmeticFaultHandler handler);
// Every handler of the table back to the disposition found before it.
void restoreSignalDispositions();

// From a signal handler: hands the terminal back, then lets the signal end
// the process as it would have without us.
void handOverSignal(int signalNumber);

// Ends the process because the terminal is gone (a read gave end of file
// or EIO): the terminal is handed back as far as it still exists.
[[noreturn]] void terminalGone();

// Whether fd is a terminal and the one the display draws on, however each
// was opened (the display may be /dev/tty, which names the controlling
// terminal, while fd is that terminal's own device).
bool reachesDisplay(int fd);

}  // namespace platform
