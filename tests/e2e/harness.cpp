// SPDX-License-Identifier: GPL-2.0-or-later
// The tmux sessions of the screen tests, and the cleanup at each test's end.
#include "harness.h"
#include "harness_internal.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "test_files.h"

namespace e2e {

namespace {

using internal::CommandResult;

constexpr auto pollInterval = 20ms;
// The wrapper prints this inside a title sequence. hasExited compares it with the pane's title and
// finalBellCount looks for it in the piped stream, so all three places must use the same text.
constexpr char endMarker[] = "tolvar-e2e-ended";
constexpr char startChannelPrefix[] = "tolvar-e2e-start-";
constexpr char statusFile[] = "status";
constexpr char sttyBeforeFile[] = "stty-before";
constexpr char sttyAfterFile[] = "stty-after";
constexpr char streamFile[] = "stream";
constexpr char configFile[] = "tmux.conf";
constexpr auto tmuxCommandTimeout = 20s;

// What the end of a test must clean up, whatever way it ended.
struct ServerSocket {
    std::string name;  // tmux -L
    std::string path;  // the socket file, empty until the server runs
};

// startTool and makeFolder add entries here. stopSession takes its socket out again, while folders
// stay listed until the test ends.
struct Leftovers {
    std::vector<std::string> folders;
    std::vector<ServerSocket> sockets;
};

// A static inside the function is built at the first call, so the list exists whatever order the
// static objects of the program are initialised in. There is no lock around it.
Leftovers& leftovers() {
    static Leftovers all;
    return all;
}

int sessionCounter = 0;

std::string tmuxPath() {
    // The search runs once per process and its result is kept, so a test that changes PATH later
    // still gets the same tmux. An empty string means that no folder had one, which is what
    // tmuxAvailable tests.
    static const std::string found = [] {
        const char* path = std::getenv("PATH");
        std::string dirs = path != nullptr ? path : "/usr/bin:/bin";
        std::stringstream stream(dirs);
        std::string dir;
        while (std::getline(stream, dir, ':')) {
            if (dir.empty()) continue;
            const std::string candidate = dir + "/tmux";
            if (access(candidate.c_str(), X_OK) == 0) return candidate;
        }
        return std::string();
    }();
    return found;
}

// Inside single quotes the shell treats nothing as special except the closing quote. A quote in
// the text therefore closes the string, adds an escaped quote and opens it again: it's becomes
// 'it'\''s'. Empty text becomes '', which is still one argument.
std::string shellQuote(const std::string& text) {
    std::string quoted = "'";
    for (const char c : text) {
        if (c == '\'') {
            quoted += "'\\''";
        } else {
            quoted += c;
        }
    }
    return quoted + "'";
}

// The environment of the tmux server, and so of the pane: a UTF-8 locale
// and nothing of the test's own terminal.
std::vector<std::string> serverEnvironment() {
    std::vector<std::string> env;
    // A variable that is not set is left out rather than passed as empty. TMUX_TMPDIR decides
    // where tmux puts the sockets of -L, so calls for one session must agree on it to reach the
    // same server.
    for (const char* name : {"PATH", "HOME", "USER", "LOGNAME", "TMPDIR", "TMUX_TMPDIR"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    env.push_back("LANG=C.UTF-8");
    env.push_back("SHELL=/bin/sh");
    return env;
}

// The exit status is left to the caller; use tmuxChecked where a failure must stop the test.
CommandResult tmux(const std::string& socket, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tmuxPath(), "-u", "-L", socket};
    argv.insert(argv.end(), args.begin(), args.end());
    return internal::runCommand(argv, serverEnvironment(), "", tmuxCommandTimeout, false, "", -1);
}

CommandResult tmuxChecked(const std::string& socket, const std::vector<std::string>& args) {
    CommandResult result = tmux(socket, args);
    if (result.status != 0) {
        std::string command;
        // The arguments are joined with blanks and no quoting, so the message is for reading and
        // may not work when pasted into a shell.
        for (const std::string& arg : args) command += " " + arg;
        throw std::runtime_error("tmux" + command + " failed (" + std::to_string(result.status) + "): " + result.err);
    }
    return result;
}

void removeFolder(const std::string& path) {
    std::error_code error;
    // Tests may take permissions away; give them back so everything goes.
    for (auto it = std::filesystem::recursive_directory_iterator(
             path, std::filesystem::directory_options::skip_permission_denied, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (it->is_directory(error) && !it->is_symlink(error)) {
            // This happens before the iterator moves on, because moving on is what opens the
            // folder; a folder with mode 0000 could not be entered otherwise. Symbolic links are
            // left out since chmod follows them and would change a target that may lie outside the
            // test's folder.
            chmod(it->path().c_str(), 0700);
        }
    }
    // The walk yields what lies inside the folder but not the folder itself, and deleting its
    // entries needs write and search permission on it.
    chmod(path.c_str(), 0700);
    // The overload with an error code does not throw on a failed removal, so the cleanup goes on
    // with the next folder.
    std::filesystem::remove_all(path, error);
}

// kill-server leaves the socket file behind, and so does a server that
// ended by itself; it goes too.
void killServer(const ServerSocket& socket) {
    // The result is ignored because the server may have ended already, and that is no failure
    // here.
    tmux(socket.name, {"kill-server"});
    if (!socket.path.empty()) unlink(socket.path.c_str());
}

// Cleans up after every test: sessions left running, temporary folders.
struct CleanupListener : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        Leftovers& all = leftovers();
        // Servers go before folders: the pane's shell and the cat behind pipe-pane write into the
        // state folder and could create files there while it is being removed.
        for (const ServerSocket& socket : all.sockets) killServer(socket);
        all.sockets.clear();
        for (const std::string& folder : all.folders) removeFolder(folder);
        all.folders.clear();
    }
};

// The initialiser runs as this file's static objects are set up, which registers the listener
// without any call from the tests. Append hands the object to GoogleTest, which deletes it.
// Nothing reads the flag itself, hence maybe_unused.
[[maybe_unused]] const bool listenerInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanupListener);
    return true;
}();

std::string stateFile(const Session& session, const char* name) { return session.stateDir + "/" + name; }

// tmux expands the format for this pane and prints it with a line end, which is cut off here so
// that callers can compare the value directly.
std::string displayFormat(Session& session, const std::string& format) {
    std::string out = tmuxChecked(session.socket, {"display-message", "-p", "-t", session.pane, format}).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

// Gives exactly height rows: surplus lines are dropped and missing ones are added as empty
// strings. With height 4, "ab\n\ncd\n" gives "ab", "", "cd" from the text and one empty row from
// the padding.
std::vector<std::string> splitRows(const std::string& text, int height) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size() && static_cast<int>(rows.size()) < height) {
        std::size_t end = text.find('\n', start);
        // A last line without a line end still counts as a row; start then lies past the end of
        // the text and the loop stops.
        if (end == std::string::npos) end = text.size();
        rows.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    while (static_cast<int>(rows.size()) < height) rows.emplace_back();
    return rows;
}

// This counts raw bytes, so a BEL that closed an OSC sequence would count too. The wrapper ends
// its title sequence with ESC and a backslash, which adds nothing to the count.
int countBells(const std::string& bytes) {
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\x07'));
}

}  // namespace

namespace internal {

std::string makeFolder(const char* prefix) {
    std::string path = testfiles::makeTempFolder(prefix);
    removeAtTestEnd(path);
    return path;
}

// This only notes the folder; the removal waits for the listener. Files in a session's state
// folder can therefore still be read after stopSession.
void removeAtTestEnd(const std::string& folder) { leftovers().folders.push_back(folder); }

}  // namespace internal

// ---- tmux sessions ----

bool tmuxAvailable() { return !tmuxPath().empty(); }

// The members get their defaults first, so active is false and the assignment finds no server to
// stop in the new object.
Session::Session(Session&& other) noexcept { *this = std::move(other); }

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        // A server this object still holds must be stopped before its socket name is overwritten,
        // or it would run on until the end of the test.
        if (active) stopSession(*this);
        socket = std::move(other.socket);
        socketPath = std::move(other.socketPath);
        pane = std::move(other.pane);
        dir = std::move(other.dir);
        stateDir = std::move(other.stateDir);
        width = other.width;
        height = other.height;
        active = other.active;
        // Exactly one of the two objects may own the server. Without this line the destructor of
        // the moved-from object would go on to stop a session that now belongs to the other.
        other.active = false;
    }
    return *this;
}

Session::~Session() {
    if (active) stopSession(*this);
}

// The order matters: write the configuration, register the socket, create the pane with its
// wrapper waiting, connect the pipe, and only then signal the wrapper to go on.
Session startTool(const Directory& dir, const std::string& shellCommand, int width, int height) {
    if (!tmuxAvailable()) {
        ADD_FAILURE() << tmuxMissingMessage;
        throw std::runtime_error(tmuxMissingMessage);
    }
    Session session;
    // The process id keeps test programs running side by side apart, and the counter does so for
    // sessions within one program. Process 4321 names its first session tolvar-e2e-4321-1.
    session.socket = "tolvar-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
    session.dir = dir.path;
    // The wrapper's files get a folder of their own, so they do not turn up in the directory the
    // tool works in.
    session.stateDir = internal::makeFolder("tolvar-e2e-state-");
    session.width = width;
    session.height = height;

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    {
        // The inner block closes the stream, and so flushes the file, before tmux reads it. The
        // option remain-on-exit keeps the pane and its last screen readable even if the wrapper
        // shell itself ends.
        std::ofstream config(stateFile(session, configFile));
        config << "set -g status off\n"
               << "set -g default-shell /bin/sh\n"
               << "set -g default-size " << size << "\n"
               << "set -g history-limit 0\n"
               << "set -g remain-on-exit on\n";
    }
    const std::string channel = startChannelPrefix + session.socket;
    // The quotes belong to the shell command: the wrapper expands $TOLVAR itself, and a path with
    // blanks stays one word.
    const std::string tool = shellCommand.empty() ? std::string("\"$TOLVAR\"") : shellCommand;
    const std::string state = session.stateDir + "/";
    // The line end before the closing brace ends the tool's command even if it finishes with a
    // comment. The status is saved in s at once, because the next stty would replace $?. The last
    // two files are written under a .tmp name and then renamed, so a poll sees either no file or a
    // whole one. The status file comes last, after the title.
    const std::string wrapper =
        shellQuote(tmuxPath()) + " wait-for " + channel + "; " +
        "stty -a > " + shellQuote(state + sttyBeforeFile) + " 2>&1; " +
        "TOLVAR=" + shellQuote(TOLVAR_BINARY) + "; export TOLVAR; " +
        "{ " + tool + "\n}; s=$?; " +
        "stty -a > " + shellQuote(state + sttyAfterFile + ".tmp") + " 2>&1; " +
        "mv " + shellQuote(state + sttyAfterFile + ".tmp") + " " + shellQuote(state + sttyAfterFile) + "; " +
        "printf '\\033]2;" + endMarker + "\\033\\\\'; " +
        "echo $s > " + shellQuote(state + statusFile + ".tmp") + "; " +
        "mv " + shellQuote(state + statusFile + ".tmp") + " " + shellQuote(state + statusFile) + "; " +
        "exec sleep 100000";

    // The socket is registered before the server exists. If new-session starts a server and then
    // fails, the end of the test still kills it by name.
    leftovers().sockets.push_back({session.socket, ""});
    // Set before the first command as well, so that the destructor stops the server when one of
    // the checked calls below throws.
    session.active = true;
    const CommandResult created = tmuxChecked(
        session.socket, {"-f", stateFile(session, configFile), "new-session", "-d", "-P", "-F", "#{pane_id} #{socket_path}",
                         "-x", std::to_string(width), "-y", std::to_string(height), "-s", "tolvar", "-c", dir.path,
                         wrapper});
    const std::string firstLine = created.out.substr(0, created.out.find('\n'));
    // The reply is split at its first blank, so a socket path that holds blanks stays whole. "%0
    // /tmp/a b" gives the pane "%0" and the path "/tmp/a b".
    session.pane = firstLine.substr(0, firstLine.find(' '));
    session.socketPath = firstLine.find(' ') == std::string::npos ? "" : firstLine.substr(firstLine.find(' ') + 1);
    // The last entry is still this session's, since nothing has been added since the push above.
    leftovers().sockets.back().path = session.socketPath;
    tmuxChecked(session.socket, {"pipe-pane", "-O", "-t", session.pane, "cat >> " + shellQuote(stateFile(session, streamFile))});
    // tmux remembers a signal sent to a channel nobody waits on yet, so it does not matter whether
    // the wrapper has already reached its wait-for.
    tmuxChecked(session.socket, {"wait-for", "-S", channel});
    return session;
}

void stopSession(Session& session) {
    if (!session.active) return;
    // Cleared first, so a second call, or the destructor after an explicit stop, returns at once.
    session.active = false;
    killServer({session.socket, session.socketPath});
    std::vector<ServerSocket>& sockets = leftovers().sockets;
    // The entry goes so that the listener does not kill the same server again. If the listener has
    // already emptied the list, there is simply nothing to erase.
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [&](const ServerSocket& socket) { return socket.name == session.socket; }),
                  sockets.end());
}

// Without -l tmux looks up each argument as a key name, and sends one it does not know as plain
// characters. Use typeText for text that might match a name.
void sendKeys(Session& session, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", session.pane};
    args.insert(args.end(), keys.begin(), keys.end());
    tmuxChecked(session.socket, args);
}

void typeText(Session& session, const std::string& text) {
    if (text.empty()) return;
    // With -l a text such as "Enter" is typed as five letters, and -- lets the text begin with a
    // dash without being read as an option.
    tmuxChecked(session.socket, {"send-keys", "-t", session.pane, "-l", "--", text});
}

void sendBytes(Session& session, const std::string& bytes) {
    if (bytes.empty()) return;
    std::vector<std::string> args = {"send-keys", "-t", session.pane, "-H"};
    for (const char byte : bytes) {
        char hex[3];
        // The cast matters for bytes from 0x80 up. Where char is signed, 0xc3 would be widened to
        // a negative int and print as ffffffc3, which the three-byte buffer would cut to "ff".
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
        args.emplace_back(hex);
    }
    tmuxChecked(session.socket, args);
}

void resizeSession(Session& session, int width, int height) {
    tmuxChecked(session.socket, {"resize-window", "-t", session.pane, "-x", std::to_string(width), "-y",
                                 std::to_string(height)});
    // The size is stored only after tmux has accepted it. screen cuts and pads to session.height,
    // so a resize done some other way would leave it with the wrong number of rows.
    session.width = width;
    session.height = height;
}

std::string paneTty(Session& session) { return displayFormat(session, "#{pane_tty}"); }

// Not checked: the server may end with its last pane before it answers.
void closePane(Session& session) { tmux(session.socket, {"kill-pane", "-t", session.pane}); }

std::vector<std::string> screen(Session& session) {
    const CommandResult captured = tmuxChecked(session.socket, {"capture-pane", "-p", "-t", session.pane});
    return splitRows(captured.out, session.height);
}

std::string screenWithAttributes(Session& session) {
    return tmuxChecked(session.socket, {"capture-pane", "-p", "-e", "-t", session.pane}).out;
}

// Each call captures the screen anew, so two calls may see different moments; take one screen() to
// compare rows with each other. A row outside the screen gives an empty string, just as a blank
// row does.
std::string row(Session& session, int row1Based) {
    const std::vector<std::string> rows = screen(session);
    if (row1Based < 1 || row1Based > static_cast<int>(rows.size())) return std::string();
    return rows[static_cast<std::size_t>(row1Based - 1)];
}

std::string formatScreen(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        // Numbers below 10 get a leading blank so the bars line up, as in " 9|abc|" and "10|abc|".
        // The closing bar shows where the row's text ends.
        text += (number.size() < 2 ? " " : "") + number + "|" + rows[i] + "|\n";
    }
    return text;
}

bool waitUntil(Session& session, const std::function<bool(const std::vector<std::string>&)>& predicate,
               std::chrono::milliseconds timeout, const std::string& what) {
    // The steady clock is not moved by changes to the system time, which could otherwise shorten
    // or stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::vector<std::string> rows = screen(session);
        // The predicate is tried before the deadline is looked at, so it runs at least once even
        // with a timeout of zero. The rows printed on failure are the very ones it last refused.
        if (predicate(rows)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            // ADD_FAILURE records the failure and carries on, so a caller that cannot continue has
            // to check the returned value.
            ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for "
                          << (what.empty() ? std::string("a screen condition") : what) << "; the screen:\n"
                          << formatScreen(rows);
            return false;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

bool waitForCondition(Session& session, const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                      const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            // The condition does not look at the screen, so it is captured just for this message
            // and may be newer than the last check.
            ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for "
                          << (what.empty() ? std::string("a condition") : what) << "; the screen:\n"
                          << formatScreen(screen(session));
            return false;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

bool waitForText(Session& session, const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil(
        session,
        [&](const std::vector<std::string>& rows) {
            // The rows are searched one at a time, so text that wraps from one row to the next is
            // not found.
            return std::any_of(rows.begin(), rows.end(),
                               [&](const std::string& r) { return r.find(text) != std::string::npos; });
        },
        timeout, "the text \"" + text + "\"");
}

bool waitForRow(Session& session, int row1Based, const std::string& expected, std::chrono::milliseconds timeout) {
    return waitUntil(
        session,
        [&](const std::vector<std::string>& rows) {
            // The range test keeps the index valid: a row number off the screen counts as no match
            // and ends in the timeout.
            return row1Based >= 1 && row1Based <= static_cast<int>(rows.size()) &&
                   rows[static_cast<std::size_t>(row1Based - 1)] == expected;
        },
        timeout, "row " + std::to_string(row1Based) + " to read \"" + expected + "\"");
}

bool hasExited(Session& session) {
    // The file is tested first, which spares a tmux call at each poll while the tool is still
    // running.
    return fileExists(stateFile(session, statusFile)) && displayFormat(session, "#{pane_title}") == endMarker;
}

std::optional<int> waitForExit(Session& session, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // The file holds the number the shell saw in $?, so a tool killed by a signal shows up as
        // 128 plus the signal, such as 139 for signal 11.
        if (hasExited(session)) return std::atoi(readFile(stateFile(session, statusFile)).c_str());
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for the tool to end; the screen:\n"
                          << formatScreen(screen(session));
            return std::nullopt;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

CursorInfo cursor(Session& session) { return paneInfo(session).cursor; }

PaneInfo paneInfo(Session& session) {
    // One query fetches all the values, so they describe the same moment. Their order here must
    // match the order in which they are read below.
    const std::string out = displayFormat(
        session,
        "#{cursor_y} #{cursor_x} #{cursor_flag} #{scroll_region_upper} #{scroll_region_lower} #{alternate_on} "
        "#{keypad_flag} #{keypad_cursor_flag} #{insert_flag} #{origin_flag} #{wrap_flag} #{pane_width} "
        "#{pane_height}");
    std::istringstream in(out);
    int y = 0, x = 0, visible = 0, upper = 0, lower = 0, alternate = 0, keypad = 0, keypadCursor = 0, insert = 0,
        origin = 0, wrap = 0, width = 0, height = 0;
    in >> y >> x >> visible >> upper >> lower >> alternate >> keypad >> keypadCursor >> insert >> origin >> wrap >>
        width >> height;
    // A missing or unreadable field makes the stream fail, and that field and those after it are
    // left at 0. The test is marked as failed, but the function still returns a value.
    if (!in) ADD_FAILURE() << "cannot read the pane's state from \"" << out << "\"";
    PaneInfo info{};
    // tmux counts rows and columns from 0 and callers count from 1, so "4 9 1" becomes row 5,
    // column 10, shown. The scroll region is shifted the same way: 0 to 24 becomes 1 to 25.
    info.cursor = CursorInfo{y + 1, x + 1, visible != 0};
    info.scrollRegionUpper = upper + 1;
    info.scrollRegionLower = lower + 1;
    info.alternateScreen = alternate != 0;
    info.keypadApplication = keypad != 0;
    info.cursorKeysApplication = keypadCursor != 0;
    info.insertMode = insert != 0;
    info.originMode = origin != 0;
    info.autoWrap = wrap != 0;
    info.width = width;
    info.height = height;
    return info;
}

bool waitForPane(Session& session, const std::function<bool(const PaneInfo&)>& predicate,
                 std::chrono::milliseconds timeout, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const PaneInfo info = paneInfo(session);
        if (predicate(info)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "timed out after " << timeout.count() << " ms waiting for "
                          << (what.empty() ? std::string("a pane condition") : what) << "; the cursor is at row "
                          << info.cursor.row << " column " << info.cursor.column
                          << (info.cursor.visible ? " (shown)" : " (hidden)") << "; the screen:\n"
                          << formatScreen(screen(session));
            return false;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

std::string terminalOutput(Session& session) { return readFile(stateFile(session, streamFile)); }

// The whole stream is read and counted again at each call, so the number is the total since the
// start and not what is new since the last call.
int bellCount(Session& session) { return countBells(terminalOutput(session)); }

bool waitForBells(Session& session, int count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int seen = bellCount(session);
        // More bells than asked for also pass. To check an exact number, use finalBellCount after
        // the tool has ended.
        if (seen >= count) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "timed out waiting for " << count << " bells, saw " << seen << "; the screen:\n"
                          << formatScreen(screen(session));
            return false;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

std::optional<int> finalBellCount(Session& session, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::string stream = terminalOutput(session);
        // The search includes the start of the title sequence, not just the marker's text. Once it
        // is found, the stream is cut there and the bells before it are counted; until then the
        // output may be incomplete.
        const std::size_t end = stream.find(std::string("\x1b]2;") + endMarker);
        if (end != std::string::npos) return countBells(stream.substr(0, end));
        if (std::chrono::steady_clock::now() >= deadline) {
            ADD_FAILURE() << "timed out waiting for the end of the tool's output; the screen:\n"
                          << formatScreen(screen(session));
            return std::nullopt;
        }
        std::this_thread::sleep_for(pollInterval);
    }
}

std::string sttyBefore(Session& session) { return readFile(stateFile(session, sttyBeforeFile)); }

std::string sttyAfter(Session& session) { return readFile(stateFile(session, sttyAfterFile)); }

std::optional<pid_t> toolPid(Session& session) {
    const std::string shell = displayFormat(session, "#{pane_pid}");
    // On Linux this file lists the children of one thread, and a process's main thread has the
    // process's own id, hence the shell's id twice. The first child listed is taken, so ask once
    // the screen shows that the tool is up. After the tool has ended the shell turns into sleep,
    // which has no children, and the result is nullopt.
    const std::string children = readFile("/proc/" + shell + "/task/" + shell + "/children");
    std::istringstream in(children);
    pid_t pid = 0;
    if (in >> pid) return pid;
    return std::nullopt;
}

// ---- Fixture ----

void ScreenTest::SetUp() {
    // GTEST_FAIL is a fatal failure, and after one in SetUp GoogleTest does not run the test's
    // body.
    if (!tmuxAvailable()) GTEST_FAIL() << tmuxMissingMessage;
}

}  // namespace e2e
