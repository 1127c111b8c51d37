// SPDX-License-Identifier: GPL-2.0-or-later
// End-to-end harness: runs the built tool in a private tmux server (for the
// screen) or with redirected standard handles (for exact bytes), and renders
// the in-process console model the way the terminal shows it, so that the
// two can be compared cell for cell.
//
// Synchronisation: every wait polls (capture-pane, the status file) every
// ~20 ms up to a generous timeout; nothing ever sleeps a fixed time to let
// the tool catch up. On a timeout the wait records a test failure that
// prints the screen, and returns false / nullopt.
//
// One tmux server per session, on its own socket (tmux -L), with no status
// line so that the pane is exactly width x height. The pane runs a wrapper
// shell that
//   1. waits on the tmux channel that startTool signals once the pane's
//      output is piped to a file (so no byte of the tool is missed),
//   2. saves `stty -a` of the pane's terminal (sttyBefore),
//   3. runs the tool (TOLVAR_BINARY, or the given shell command line, in
//      which $TOLVAR names the binary),
//   4. saves `stty -a` again (sttyAfter), sets the pane title to an end
//      marker (an OSC sequence: invisible, and parsed by tmux only after
//      every byte the tool wrote), writes the exit status file,
//   5. keeps the pane open (exec sleep) so the final screen can be read.
// waitForExit returns once the status file exists and tmux shows the end
// marker, so the captured screen is then final.
//
// Bells: tmux's alert-bell hook and #{window_bell_flag} merge bells that
// arrive together, so they cannot count. The harness instead pipes the
// pane's output to a file (pipe-pane -O) from before the tool starts and
// counts BEL bytes (7) in it: the tool sends every cell as a glyph (UTF-8
// never holds byte 7) and uses no OSC sequence, so each 7 is one bell.
// bellCount is what arrived so far (tmux passes the bytes on a moment after
// it shows them: wait with waitForBells); finalBellCount waits for the end
// marker in that stream and counts every bell of the run.
//
// Keys: send them only once the tool shows it is ready (the prompt drawn,
// or the editor's cursor in place): keys that arrive before it switched the
// terminal to raw mode are cooked by the line discipline (Enter becomes a
// line feed, the text is echoed). sendKeys takes tmux key names. Each call is one write to the pane:
// "Escape" followed by another key in the same call (or sent right after)
// reaches the tool as Alt+key; wait for a screen change in between.
#pragma once

#include <gtest/gtest.h>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/record_layout.h"

namespace e2e {

using namespace std::chrono_literals;

constexpr std::chrono::milliseconds defaultTimeout = 10s;
// The fixture's records are made by the one record layout.
using platform::directoryFileName;
using platform::recordNameWidth;
using platform::recordNumberWidth;

// ---- Files ----

// A fresh folder for one test; removed (with everything in it) when the
// test ends.
struct Directory {
    std::string path;
};

struct Record {
    std::string name;    // padded with blanks to 30 bytes; exactly 30 bytes are taken as given
    std::string number;  // padded with blanks to 15 bytes; exactly 15 bytes are taken as given
};

Directory makeTempDir();
// The 45 bytes of a record (a longer field fails the test).
std::string recordBytes(const Record& record);
// Writes veskaro.dat in dir from the records, back to back.
void writeRecords(const Directory& dir, const std::vector<Record>& records);
// Writes a file in dir with exactly these bytes.
void writeFile(const Directory& dir, const std::string& name, const std::string& bytes);
std::string readFile(const std::string& path);

// In a child that stands on a pseudo-terminal: runs the tool in dir with
// TERM set to term and a UTF-8 locale; exits 126 or 127 when it cannot.
// The pseudo-terminal tests start the tool through pty_tool.h.
[[noreturn]] void execToolIn(const std::string& dir, const std::string& term);
std::string pathIn(const Directory& dir, const std::string& name);
bool fileExists(const std::string& path);
// A copy of the built tool in a folder of its own under /tmp, open to every
// user, for runs as another user: the build may lie in a private folder
// (a home folder, mode 0700) that such a user cannot reach. Removed when the
// test ends.
std::string toolCopyForAnyUser();

// ---- tmux sessions ----

// True when tmux can be run. Screen tests start with
// `if (!tmuxAvailable()) GTEST_FAIL() << tmuxMissingMessage;` (ScreenTest does).
bool tmuxAvailable();
constexpr char tmuxMissingMessage[] = "tmux not found; the test command installs it";

struct Session {
    std::string socket;      // tmux -L name, unique per session
    std::string socketPath;  // its socket file, removed with the server
    std::string pane;        // pane id, e.g. %0
    std::string dir;         // the tool's working directory
    std::string stateDir;    // the wrapper's files: status, stty, output stream
    int width = 80;
    int height = 25;
    bool active = false;     // the server is running and must be stopped

    Session() = default;
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    Session(Session&& other) noexcept;
    Session& operator=(Session&& other) noexcept;
    ~Session();              // stopSession
};

// Starts a tmux server with one width x height pane in dir running the tool
// (or shellCommand, a sh command line; $TOLVAR is the binary). Returns once
// the tool has been started. A failure to start throws (the test stops).
Session startTool(const Directory& dir, const std::string& shellCommand = "", int width = 80, int height = 25);
// Kills this session's tmux server only (and with it the pane's processes).
void stopSession(Session& session);

// tmux key names: "Enter", "Escape", "Up", "F1", "C-c", "M-x", "BSpace", ...
void sendKeys(Session& session, const std::vector<std::string>& keys);
// Literal text (UTF-8), send-keys -l.
void typeText(Session& session, const std::string& text);
// Exact bytes to the pane's input, send-keys -H.
void sendBytes(Session& session, const std::string& bytes);
// The pane's new size (resize-window), for resize tests.
void resizeSession(Session& session, int width, int height);
// The pane's terminal device (#{pane_tty}), for writing to it as another
// program would.
std::string paneTty(Session& session);
// Closes the pane (kill-pane), as closing a terminal window does: its
// terminal goes away under the tool.
void closePane(Session& session);

// The pane as capture-pane -p shows it: exactly height rows of UTF-8,
// trailing blanks removed.
std::vector<std::string> screen(Session& session);
std::string row(Session& session, int row1Based);
// The pane with its cells' attributes written as SGR sequences
// (capture-pane -e).
std::string screenWithAttributes(Session& session);
// Rows numbered for a failure message.
std::string formatScreen(const std::vector<std::string>& rows);

// Polls the screen until the predicate holds; on timeout fails the test
// (printing what and the screen) and returns false.
bool waitUntil(Session& session, const std::function<bool(const std::vector<std::string>&)>& predicate,
               std::chrono::milliseconds timeout = defaultTimeout, const std::string& what = "");
// Polls any condition (a file's bytes, say) until it holds; on timeout
// fails the test (printing what and the screen) and returns false.
bool waitForCondition(Session& session, const std::function<bool()>& condition,
                      std::chrono::milliseconds timeout = defaultTimeout, const std::string& what = "");
// Some row holds the text (rows lose their trailing blanks: "Search for -").
bool waitForText(Session& session, const std::string& text, std::chrono::milliseconds timeout = defaultTimeout);
// The row reads exactly this (after capture-pane's trimming).
bool waitForRow(Session& session, int row1Based, const std::string& expected,
                std::chrono::milliseconds timeout = defaultTimeout);
// The tool's exit status once it has ended and tmux has shown all it wrote;
// nullopt (and a failure) on timeout.
std::optional<int> waitForExit(Session& session, std::chrono::milliseconds timeout = defaultTimeout);
// Whether the tool has ended (no wait).
bool hasExited(Session& session);

struct CursorInfo {
    int row;        // 1-based
    int column;     // 1-based
    bool visible;
};

struct PaneInfo {
    CursorInfo cursor;
    int scrollRegionUpper;  // 1-based rows of the pane's scroll region
    int scrollRegionLower;
    bool alternateScreen;
    bool keypadApplication;  // DECKPAM
    bool cursorKeysApplication;  // DECCKM
    bool insertMode;         // IRM
    bool originMode;         // DECOM
    bool autoWrap;           // DECAWM
    int width;
    int height;
};

CursorInfo cursor(Session& session);
PaneInfo paneInfo(Session& session);
// Polls the pane's state (cursor, modes) until the predicate holds; on
// timeout fails the test (printing what and the screen) and returns false.
bool waitForPane(Session& session, const std::function<bool(const PaneInfo&)>& predicate,
                 std::chrono::milliseconds timeout = defaultTimeout, const std::string& what = "");

// Everything the tool (and the wrapper) wrote to the pane so far, raw.
std::string terminalOutput(Session& session);
// The parameter of the last cursor-shape sequence (CSI n SP q) in a
// terminal output stream, or -1 when none was sent.
int lastCursorShape(const std::string& output);
// The function-key label row of an 80-column screen as capture-pane shows
// it: the numbers 1 to 10, 8 columns each, trailing blanks dropped.
std::string labelRowText();
// Bells in the tool's output so far.
int bellCount(Session& session);
// Waits until at least count bells arrived; false (and a failure) on timeout.
bool waitForBells(Session& session, int count, std::chrono::milliseconds timeout = defaultTimeout);
// All bells of the run: waits until the tool's whole output has been piped.
std::optional<int> finalBellCount(Session& session, std::chrono::milliseconds timeout = defaultTimeout);

// `stty -a` of the pane's terminal just before the tool started and just
// after it ended (empty before it ended).
std::string sttyBefore(Session& session);
std::string sttyAfter(Session& session);

// The tool's process id while it runs (the wrapper shell's child).
std::optional<pid_t> toolPid(Session& session);

// ---- The console model ----

// The in-process console model (console::consoleState) as the terminal
// shows it: each cell as platform::glyphBytes gives it in UTF-8, trailing
// blanks removed as capture-pane does; exactly consoleState.height rows.
// utf8 false: as the tool draws it without a UTF-8 locale.
std::vector<std::string> modelScreen(bool utf8 = true);
// The cell-by-cell differences of two screens, empty when equal.
std::string screenDifferences(const std::vector<std::string>& actual, const std::vector<std::string>& expected);

// ---- Redirected runs ----

struct RunResult {
    std::string out;  // every byte written to standard output
    std::string err;
    int status;       // exit status, 128 + signal when killed by a signal, -1 on timeout
};

enum class InputKind { pipe, file };

// Runs the binary in dir with standard input from a pipe (or a file) holding
// stdinBytes, standard output and error to pipes, and no controlling
// terminal (a new session). Fails the test if it does not end in time.
RunResult runRedirected(const Directory& dir, const std::string& stdinBytes, InputKind input = InputKind::pipe,
                        std::chrono::milliseconds timeout = 20s);

// ---- Fixture ----

// For screen tests: fails at once when tmux is missing.
struct ScreenTest : ::testing::Test {
    void SetUp() override;
};

}  // namespace e2e
