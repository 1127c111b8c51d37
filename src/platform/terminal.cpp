// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal.h"

#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include "platform/console_font.h"
#include "platform/files.h"
#include "platform/sequences.h"
#include "platform/terminal_state.h"

namespace platform {

namespace {

volatile sig_atomic_t redrawRequested = 0;
volatile sig_atomic_t breakRequested = 0;
// The display's restore bytes as last prepared, for the handlers: two
// slots, one written while the handlers read the other, so that a handler
// never sees one half-written.
struct PreparedRestore {
    char bytes[2][restoreCapacity];
    std::size_t length[2];
    volatile sig_atomic_t current;
};

PreparedRestore prepared{{}, {0, 0}, 0};
int wakePipe[2] = {-1, -1};
// The display reached through an open file description of its own, in
// non-blocking mode: a handler's one attempt to restore must not hang on a
// terminal that stopped reading, and the descriptor the shell shares with
// us keeps its mode.
int handlerDisplayFd = -1;

using sequence::kittyPop;
using sequence::kittyPush;

void wake() {
    if (wakePipe[1] >= 0) {
        const char byte = 1;
        [[maybe_unused]] ssize_t ignored = write(wakePipe[1], &byte, 1);
    }
}

// The keyboard's raw mode: keys arrive one by one, unechoed; Ctrl+C, Ctrl+Z,
// Ctrl+\, Ctrl+V, Ctrl+O, Ctrl+S and Ctrl+Q arrive as bytes; Enter stays 13.
termios rawSettings() {
    termios raw = terminalChanges.saved;
    raw.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
    raw.c_iflag &= ~static_cast<tcflag_t>(IXON | IXOFF | ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    return raw;
}

// The bytes that give the terminal back, built without allocation so that
// signal handlers can use them.
std::size_t restoreBytes(char* out, std::size_t capacity) {
    std::size_t length = terminalRestoreBytes(out, capacity);
    const int slot = prepared.current;
    const std::size_t displayLength = prepared.length[slot];
    if (displayLength <= capacity - length) {
        for (std::size_t i = 0; i < displayLength; ++i) out[length + i] = prepared.bytes[slot][i];
        length += displayLength;
    }
    return length;
}

// One write from a handler that cannot block: on the display's own
// non-blocking descriptor, or, where none could be opened, only when the
// terminal takes bytes at all. Whatever does not fit is given up.
void writeFromHandler(const char* bytes, std::size_t length) {
    if (length == 0) return;
    if (handlerDisplayFd >= 0) {
        [[maybe_unused]] ssize_t ignored = write(handlerDisplayFd, bytes, length);
        return;
    }
    if (terminal.setup.displayFd < 0) return;
    pollfd room{terminal.setup.displayFd, POLLOUT, 0};
    if (poll(&room, 1, 0) == 1 && (room.revents & POLLOUT) != 0) {
        [[maybe_unused]] ssize_t ignored = write(terminal.setup.displayFd, bytes, length);
    }
}

// Async-signal-safe: one non-blocking write of prepared bytes, tcsetattr,
// which with TCSANOW waits for nothing either, and the console font's
// ioctls on buffers made ready at the start. An end gives the font back for
// good; a stop only while stopped.
void restoreFromHandler(bool ending = true) {
    char bytes[2 * restoreCapacity];
    writeFromHandler(bytes, restoreBytes(bytes, sizeof bytes));
    if (terminalChanges.rawMode) tcsetattr(terminal.setup.keyboardFd, TCSANOW, &terminalChanges.saved);
    if (ending) {
        endConsoleFont();
        reportConsoleFontFailure();
    } else {
        showUserFont();
    }
}

// A second open file description of the display's terminal, opened by its
// path so that O_NONBLOCK stays on it alone.
void openHandlerDisplay() {
    if (terminal.setup.displayFd < 0) return;
    // Opened at start-up, outside any handler: the path may be formatted.
    const std::string path = "/proc/self/fd/" + std::to_string(terminal.setup.displayFd);
    int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const char* name = ttyname(terminal.setup.displayFd);
        if (name != nullptr) fd = open(name, O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    }
    if (fd >= 0 && isatty(fd) != 1) {
        close(fd);
        fd = -1;
    }
    handlerDisplayFd = fd;
}

void onEndingSignal(int signalNumber) {
    restoreFromHandler();
    _exit(128 + signalNumber);
}

void onCrash(int signalNumber) {
    restoreFromHandler();
    // The handler was reset on entry: the same signal now ends the process
    // as it would have without us (a handler has nothing left to do if not).
    (void)raise(signalNumber);
}

struct sigaction actionFor(int signalNumber);

void onStop(int) {
    const int savedErrno = errno;
    restoreFromHandler(false);
    // With the default action not restored the raise below stops nothing
    // and the run just goes on: nothing better to do in a handler.
    (void)signal(SIGTSTP, SIG_DFL);
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &stop, nullptr);
    (void)raise(SIGTSTP);
    // Continued: take the terminal back; the main flow redraws.
    const struct sigaction again = actionFor(SIGTSTP);
    sigaction(SIGTSTP, &again, nullptr);
    showRunFont();
    if (terminalChanges.rawMode) {
        const termios raw = rawSettings();
        tcsetattr(terminal.setup.keyboardFd, TCSANOW, &raw);
    }
    if (terminalChanges.kittyPushed) writeFromHandler(kittyPush.data(), kittyPush.size());
    redrawRequested = 1;
    wake();
    errno = savedErrno;
}

void onRedraw(int) {
    const int savedErrno = errno;
    redrawRequested = 1;
    wake();
    errno = savedErrno;
}

void onInterrupt(int) {
    const int savedErrno = errno;
    breakRequested = 1;
    wake();
    errno = savedErrno;
}

// Every signal the run handles, what it does with each, and the
// disposition it found there, given back at the end of the run.
enum class SignalRole {
    ending,      // hands the terminal back and ends the process
    crash,       // hands the terminal back, then the signal's own action
    stop,        // hands the terminal back, stops, and takes it again
    redraw,      // the display is drawn again (a resize, a continue)
    interrupt,   // Ctrl+Break, where the keyboard is a terminal
    arithmetic,  // the run frame's arithmetic rule
    ignored,     // a reader that went away: the write fails with EPIPE instead
};

struct SignalEntry {
    int number;
    SignalRole role;
    struct sigaction previous;
    bool installed;
};

SignalEntry signalTable[] = {
    {SIGTERM, SignalRole::ending, {}, false},    {SIGHUP, SignalRole::ending, {}, false},
    {SIGQUIT, SignalRole::ending, {}, false},    {SIGSEGV, SignalRole::crash, {}, false},
    {SIGBUS, SignalRole::crash, {}, false},      {SIGABRT, SignalRole::crash, {}, false},
    {SIGILL, SignalRole::crash, {}, false},      {SIGTSTP, SignalRole::stop, {}, false},
    {SIGCONT, SignalRole::redraw, {}, false},    {SIGWINCH, SignalRole::redraw, {}, false},
    {SIGINT, SignalRole::interrupt, {}, false},  {SIGPIPE, SignalRole::ignored, {}, false},
    {SIGFPE, SignalRole::arithmetic, {}, false},
};

ArithmeticFaultHandler arithmeticHandler = nullptr;

SignalEntry* entryFor(int signalNumber) {
    for (SignalEntry& entry : signalTable) {
        if (entry.number == signalNumber) return &entry;
    }
    return nullptr;
}

// The handler for a signal of the table; async-signal-safe, since the stop
// handler takes its own back with it.
struct sigaction actionFor(int signalNumber) {
    struct sigaction action {};
    sigemptyset(&action.sa_mask);
    const SignalEntry* entry = entryFor(signalNumber);
    switch (entry == nullptr ? SignalRole::ignored : entry->role) {
    case SignalRole::ending:
        action.sa_handler = onEndingSignal;
        break;
    case SignalRole::crash:
        action.sa_handler = onCrash;
        action.sa_flags = static_cast<int>(SA_RESETHAND | SA_NODEFER);
        break;
    case SignalRole::stop:
        action.sa_handler = onStop;
        action.sa_flags = SA_RESTART;
        break;
    case SignalRole::redraw:
        action.sa_handler = onRedraw;
        action.sa_flags = SA_RESTART;
        break;
    case SignalRole::interrupt:
        // From the keyboard's own terminal Ctrl+C is a key; an interrupt
        // sent from outside then stands for Ctrl+Break. Without a keyboard
        // terminal no key could stop the run, so it ends it like SIGTERM.
        action.sa_handler = terminal.setup.inputIsTerminal ? onInterrupt : onEndingSignal;
        action.sa_flags = terminal.setup.inputIsTerminal ? SA_RESTART : 0;
        break;
    case SignalRole::arithmetic:
        action.sa_sigaction = arithmeticHandler;
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        break;
    case SignalRole::ignored:
        action.sa_handler = SIG_IGN;
        break;
    }
    return action;
}

// Installs the table's handler, keeping what was there the first time.
void install(SignalEntry& entry) {
    const struct sigaction action = actionFor(entry.number);
    if (sigaction(entry.number, &action, entry.installed ? nullptr : &entry.previous) == 0) entry.installed = true;
}

void installHandlers() {
    if (pipe2(wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) wakePipe[0] = wakePipe[1] = -1;
    // SIGFPE is installed by the run frame with its own handler.
    for (SignalEntry& entry : signalTable) {
        if (entry.role != SignalRole::arithmetic) install(entry);
    }
}

void setRaw() {
    const termios raw = rawSettings();
    // TCSANOW keeps the keys typed ahead; TCSAFLUSH would throw them away.
    if (tcsetattr(terminal.setup.keyboardFd, TCSANOW, &raw) == 0) terminalChanges.rawMode = true;
}

}  // namespace

namespace {

// The terminal device behind fd: TIOCGDEV tells it also for /dev/tty, whose
// own device number names no terminal in particular; a kernel without it
// leaves the device number of the file itself.
bool terminalDevice(int fd, std::uint64_t& device) {
    if (isatty(fd) != 1) return false;
    unsigned int number = 0;
    if (ioctl(fd, TIOCGDEV, &number) == 0) {
        device = number;
        return true;
    }
    struct stat status {};
    if (fstat(fd, &status) != 0) return false;
    device = status.st_rdev;
    return true;
}

}  // namespace

bool reachesDisplay(int fd) {
    std::uint64_t display = 0;
    std::uint64_t other = 0;
    return terminal.setup.displayFd >= 0 && terminalDevice(terminal.setup.displayFd, display) && terminalDevice(fd, other) &&
           display == other;
}

const TerminalInfo& terminal = terminalState;

void describeTerminal(const TerminalSetup& setup) { terminalState.setup = setup; }

TerminalSetup terminalSetup() { return terminalState.setup; }

void openTerminal() {
    TerminalSetup setup;
    // An unknown locale leaves "C", which the code set test below then sees.
    (void)std::setlocale(LC_CTYPE, "");
    const char* codeset = nl_langinfo(CODESET);
    setup.utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    const char* term = std::getenv("TERM");
    setup.linuxConsole = term != nullptr && std::strncmp(term, "linux", 5) == 0;

    setup.inputIsTerminal = isatty(0) == 1;
    setup.outputIsTerminal = isatty(1) == 1;
    setup.keyboardFd = setup.inputIsTerminal ? 0 : -1;
    setup.displayFd = setup.outputIsTerminal ? 1 : open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    winsize size{};
    if (setup.displayFd >= 0 && ioctl(setup.displayFd, TIOCGWINSZ, &size) == 0) {
        setup.columns = size.ws_col;
        setup.rows = size.ws_row;
    }
    describeTerminal(setup);
    openHandlerDisplay();
    installHandlers();
    // After the handlers, which give the user's font back on every end.
    loadConsoleFont(setup.displayFd);
    if (terminal.setup.keyboardFd >= 0 && tcgetattr(terminal.setup.keyboardFd, &terminalChanges.saved) == 0) setRaw();
}

bool terminalInRawMode() { return terminalChanges.rawMode; }

std::size_t terminalRestoreBytes(char* out, std::size_t capacity) {
    return terminalChanges.kittyPushed ? kittyPop.copy(out, capacity) : 0;
}

void releaseTerminal() {
    endConsoleFont();
    terminalChanges.kittyPushed = false;
    if (terminalChanges.rawMode) {
        tcsetattr(terminal.setup.keyboardFd, TCSADRAIN, &terminalChanges.saved);
        terminalChanges.rawMode = false;
    }
}

void leaveRawMode() {
    endConsoleFont();
    if (terminalChanges.rawMode) tcsetattr(terminal.setup.keyboardFd, TCSANOW, &terminalChanges.saved);
}


bool takeRedrawRequest() {
    if (!redrawRequested) return false;
    redrawRequested = 0;
    return true;
}

bool takeBreakRequest() {
    if (!breakRequested) return false;
    breakRequested = 0;
    return true;
}

int signalWakeFd() { return wakePipe[0]; }

void drainSignalWake() {
    if (wakePipe[0] < 0) return;
    char bytes[64];
    while (read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
}

void prepareRestore(const char* displayBytes, std::size_t length) {
    if (length > restoreCapacity) length = 0;
    const int next = prepared.current == 0 ? 1 : 0;
    for (std::size_t i = 0; i < length; ++i) prepared.bytes[next][i] = displayBytes[i];
    prepared.length[next] = length;
    prepared.current = next;
}

void installArithmeticFaultHandler(ArithmeticFaultHandler handler) {
    arithmeticHandler = handler;
    if (SignalEntry* entry = entryFor(SIGFPE)) install(*entry);
}

void restoreSignalDispositions() {
    for (SignalEntry& entry : signalTable) {
        if (!entry.installed) continue;
        sigaction(entry.number, &entry.previous, nullptr);
        entry.installed = false;
    }
}

void handOverSignal(int signalNumber) {
    restoreFromHandler();
    (void)signal(signalNumber, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signalNumber);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    (void)raise(signalNumber);
}

void terminalGone() {
    // Nothing may be waited for on a terminal that is gone: the restore is
    // the handlers' one attempt, and the process ends as after a hang-up.
    restoreFromHandler();
    _exit(128 + SIGHUP);
}

}  // namespace platform
