#include "harness.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/screen.h"
#include "platform/display.h"
#include "platform/terminal.h"
#include "test_files.h"

extern char** environ;

namespace e2e {

namespace {

constexpr auto pollInterval = 20ms;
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

struct Leftovers {
    std::vector<std::string> folders;
    std::vector<ServerSocket> sockets;
};

Leftovers& leftovers() {
    static Leftovers all;
    return all;
}

int sessionCounter = 0;

std::string tmuxPath() {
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
    for (const char* name : {"PATH", "HOME", "USER", "LOGNAME", "TMPDIR", "TMUX_TMPDIR"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    env.push_back("LANG=C.UTF-8");
    env.push_back("SHELL=/bin/sh");
    return env;
}

struct CommandResult {
    std::string out;
    std::string err;
    int status;
};

// Runs argv (no shell) with the given environment, input bytes on its
// standard input; collects both outputs. Kills it after timeout.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                         const std::string& input, std::chrono::milliseconds timeout, bool newSession,
                         const std::string& workDir, int inputFd) {
    int inPipe[2] = {-1, -1};
    int outPipe[2];
    int errPipe[2];
    if ((inputFd < 0 && pipe2(inPipe, O_CLOEXEC) != 0) || pipe2(outPipe, O_CLOEXEC) != 0 ||
        pipe2(errPipe, O_CLOEXEC) != 0) {
        throw std::runtime_error("pipe failed");
    }
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& entry : env) envp.push_back(const_cast<char*>(entry.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        if (newSession) setsid();
        if (!workDir.empty() && chdir(workDir.c_str()) != 0) _exit(126);
        dup2(inputFd >= 0 ? inputFd : inPipe[0], 0);
        dup2(outPipe[1], 1);
        dup2(errPipe[1], 2);
        signal(SIGPIPE, SIG_DFL);
        execve(args[0], args.data(), envp.data());
        _exit(127);
    }
    if (inPipe[0] >= 0) close(inPipe[0]);
    close(outPipe[1]);
    close(errPipe[1]);
    int inFd = inPipe[1];
    if (inFd >= 0) fcntl(inFd, F_SETFL, O_NONBLOCK);
    std::size_t written = 0;
    if (inFd >= 0 && input.empty()) {
        close(inFd);
        inFd = -1;
    }
    CommandResult result{"", "", -1};
    int outFd = outPipe[0];
    int errFd = errPipe[0];
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    bool timedOut = false;
    // A child that ignores SIGPIPE must not take the test down with it.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    while (outFd >= 0 || errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd fds[3];
        int count = 0;
        int outIndex = -1, errIndex = -1, inIndex = -1;
        if (outFd >= 0) { outIndex = count; fds[count++] = {outFd, POLLIN, 0}; }
        if (errFd >= 0) { errIndex = count; fds[count++] = {errFd, POLLIN, 0}; }
        if (inFd >= 0) { inIndex = count; fds[count++] = {inFd, POLLOUT, 0}; }
        const int ready = poll(fds, static_cast<nfds_t>(count), static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        char buffer[65536];
        for (int* fd : {&outFd, &errFd}) {
            const int index = fd == &outFd ? outIndex : errIndex;
            if (index < 0 || fds[index].revents == 0) continue;
            const ssize_t got = read(*fd, buffer, sizeof buffer);
            if (got > 0) {
                (fd == &outFd ? result.out : result.err).append(buffer, static_cast<std::size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                close(*fd);
                *fd = -1;
            }
        }
        if (inIndex >= 0 && fds[inIndex].revents != 0) {
            const ssize_t sent = write(inFd, input.data() + written, input.size() - written);
            if (sent > 0) written += static_cast<std::size_t>(sent);
            if ((sent < 0 && errno != EAGAIN && errno != EINTR) || written == input.size()) {
                close(inFd);
                inFd = -1;
            }
        }
    }
    sigaction(SIGPIPE, &previous, nullptr);
    for (int fd : {inFd, outFd, errFd}) {
        if (fd >= 0) close(fd);
    }
    if (timedOut) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (timedOut) {
        result.status = -1;
    } else if (WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.status = 128 + WTERMSIG(status);
    }
    return result;
}

CommandResult tmux(const std::string& socket, const std::vector<std::string>& args) {
    std::vector<std::string> argv = {tmuxPath(), "-u", "-L", socket};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, serverEnvironment(), "", tmuxCommandTimeout, false, "", -1);
}

CommandResult tmuxChecked(const std::string& socket, const std::vector<std::string>& args) {
    CommandResult result = tmux(socket, args);
    if (result.status != 0) {
        std::string command;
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
            chmod(it->path().c_str(), 0700);
        }
    }
    chmod(path.c_str(), 0700);
    std::filesystem::remove_all(path, error);
}

// kill-server leaves the socket file behind, and so does a server that
// ended by itself; it goes too.
void killServer(const ServerSocket& socket) {
    tmux(socket.name, {"kill-server"});
    if (!socket.path.empty()) unlink(socket.path.c_str());
}

// Cleans up after every test: sessions left running, temporary folders.
struct CleanupListener : ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo&) override {
        Leftovers& all = leftovers();
        for (const ServerSocket& socket : all.sockets) killServer(socket);
        all.sockets.clear();
        for (const std::string& folder : all.folders) removeFolder(folder);
        all.folders.clear();
    }
};

[[maybe_unused]] const bool listenerInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new CleanupListener);
    return true;
}();

std::string stateFile(const Session& session, const char* name) { return session.stateDir + "/" + name; }

std::string displayFormat(Session& session, const std::string& format) {
    std::string out = tmuxChecked(session.socket, {"display-message", "-p", "-t", session.pane, format}).out;
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

std::string makeFolder(const char* prefix) {
    std::string path = testfiles::makeTempFolder(prefix);
    leftovers().folders.push_back(path);
    return path;
}

std::vector<std::string> splitRows(const std::string& text, int height) {
    std::vector<std::string> rows;
    std::size_t start = 0;
    while (start < text.size() && static_cast<int>(rows.size()) < height) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        rows.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    while (static_cast<int>(rows.size()) < height) rows.emplace_back();
    return rows;
}

int countBells(const std::string& bytes) {
    return static_cast<int>(std::count(bytes.begin(), bytes.end(), '\x07'));
}

}  // namespace

// ---- Files ----

Directory makeTempDir() { return Directory{makeFolder("tolvar-e2e-")}; }

std::string recordBytes(const Record& record) {
    EXPECT_LE(record.name.size(), static_cast<std::size_t>(recordNameWidth)) << "name too long";
    EXPECT_LE(record.number.size(), static_cast<std::size_t>(recordNumberWidth)) << "number too long";
    return testfiles::recordBytes(record.name, record.number);
}

void writeRecords(const Directory& dir, const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& record : records) bytes += recordBytes(record);
    writeFile(dir, directoryFileName, bytes);
}

void writeFile(const Directory& dir, const std::string& name, const std::string& bytes) {
    testfiles::writeFile(pathIn(dir, name), bytes);
}

std::string readFile(const std::string& path) { return testfiles::readFile(path); }

std::string pathIn(const Directory& dir, const std::string& name) { return dir.path + "/" + name; }

bool fileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string toolCopyForAnyUser() {
    // /tmp, not TMPDIR: the copy must be reachable by every user.
    char pattern[] = "/tmp/tolvar-tool-XXXXXX";
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string folder(pattern);
    leftovers().folders.push_back(folder);
    const std::string copy = folder + "/tolvar";
    std::filesystem::copy_file(TOLVAR_BINARY, copy);
    if (chmod(folder.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot open the tool's copy to every user");
    }
    return copy;
}

// ---- tmux sessions ----

bool tmuxAvailable() { return !tmuxPath().empty(); }

Session::Session(Session&& other) noexcept { *this = std::move(other); }

Session& Session::operator=(Session&& other) noexcept {
    if (this != &other) {
        if (active) stopSession(*this);
        socket = std::move(other.socket);
        socketPath = std::move(other.socketPath);
        pane = std::move(other.pane);
        dir = std::move(other.dir);
        stateDir = std::move(other.stateDir);
        width = other.width;
        height = other.height;
        active = other.active;
        other.active = false;
    }
    return *this;
}

Session::~Session() {
    if (active) stopSession(*this);
}

Session startTool(const Directory& dir, const std::string& shellCommand, int width, int height) {
    if (!tmuxAvailable()) {
        ADD_FAILURE() << tmuxMissingMessage;
        throw std::runtime_error(tmuxMissingMessage);
    }
    Session session;
    session.socket = "tolvar-e2e-" + std::to_string(getpid()) + "-" + std::to_string(++sessionCounter);
    session.dir = dir.path;
    session.stateDir = makeFolder("tolvar-e2e-state-");
    session.width = width;
    session.height = height;

    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    {
        std::ofstream config(stateFile(session, configFile));
        config << "set -g status off\n"
               << "set -g default-shell /bin/sh\n"
               << "set -g default-size " << size << "\n"
               << "set -g history-limit 0\n"
               << "set -g remain-on-exit on\n";
    }
    const std::string channel = startChannelPrefix + session.socket;
    const std::string tool = shellCommand.empty() ? std::string("\"$TOLVAR\"") : shellCommand;
    const std::string state = session.stateDir + "/";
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

    leftovers().sockets.push_back({session.socket, ""});
    session.active = true;
    const CommandResult created = tmuxChecked(
        session.socket, {"-f", stateFile(session, configFile), "new-session", "-d", "-P", "-F", "#{pane_id} #{socket_path}",
                         "-x", std::to_string(width), "-y", std::to_string(height), "-s", "tolvar", "-c", dir.path,
                         wrapper});
    const std::string firstLine = created.out.substr(0, created.out.find('\n'));
    session.pane = firstLine.substr(0, firstLine.find(' '));
    session.socketPath = firstLine.find(' ') == std::string::npos ? "" : firstLine.substr(firstLine.find(' ') + 1);
    leftovers().sockets.back().path = session.socketPath;
    tmuxChecked(session.socket, {"pipe-pane", "-O", "-t", session.pane, "cat >> " + shellQuote(stateFile(session, streamFile))});
    tmuxChecked(session.socket, {"wait-for", "-S", channel});
    return session;
}

void stopSession(Session& session) {
    if (!session.active) return;
    session.active = false;
    killServer({session.socket, session.socketPath});
    std::vector<ServerSocket>& sockets = leftovers().sockets;
    sockets.erase(std::remove_if(sockets.begin(), sockets.end(),
                                 [&](const ServerSocket& socket) { return socket.name == session.socket; }),
                  sockets.end());
}

void sendKeys(Session& session, const std::vector<std::string>& keys) {
    std::vector<std::string> args = {"send-keys", "-t", session.pane};
    args.insert(args.end(), keys.begin(), keys.end());
    tmuxChecked(session.socket, args);
}

void typeText(Session& session, const std::string& text) {
    if (text.empty()) return;
    tmuxChecked(session.socket, {"send-keys", "-t", session.pane, "-l", "--", text});
}

void sendBytes(Session& session, const std::string& bytes) {
    if (bytes.empty()) return;
    std::vector<std::string> args = {"send-keys", "-t", session.pane, "-H"};
    for (const char byte : bytes) {
        char hex[3];
        std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(byte));
        args.emplace_back(hex);
    }
    tmuxChecked(session.socket, args);
}

void resizeSession(Session& session, int width, int height) {
    tmuxChecked(session.socket, {"resize-window", "-t", session.pane, "-x", std::to_string(width), "-y",
                                 std::to_string(height)});
    session.width = width;
    session.height = height;
}

std::vector<std::string> screen(Session& session) {
    const CommandResult captured = tmuxChecked(session.socket, {"capture-pane", "-p", "-t", session.pane});
    return splitRows(captured.out, session.height);
}

std::string row(Session& session, int row1Based) {
    const std::vector<std::string> rows = screen(session);
    if (row1Based < 1 || row1Based > static_cast<int>(rows.size())) return std::string();
    return rows[static_cast<std::size_t>(row1Based - 1)];
}

std::string formatScreen(const std::vector<std::string>& rows) {
    std::string text;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string number = std::to_string(i + 1);
        text += (number.size() < 2 ? " " : "") + number + "|" + rows[i] + "|\n";
    }
    return text;
}

bool waitUntil(Session& session, const std::function<bool(const std::vector<std::string>&)>& predicate,
               std::chrono::milliseconds timeout, const std::string& what) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const std::vector<std::string> rows = screen(session);
        if (predicate(rows)) return true;
        if (std::chrono::steady_clock::now() >= deadline) {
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
            return std::any_of(rows.begin(), rows.end(),
                               [&](const std::string& r) { return r.find(text) != std::string::npos; });
        },
        timeout, "the text \"" + text + "\"");
}

bool waitForRow(Session& session, int row1Based, const std::string& expected, std::chrono::milliseconds timeout) {
    return waitUntil(
        session,
        [&](const std::vector<std::string>& rows) {
            return row1Based >= 1 && row1Based <= static_cast<int>(rows.size()) &&
                   rows[static_cast<std::size_t>(row1Based - 1)] == expected;
        },
        timeout, "row " + std::to_string(row1Based) + " to read \"" + expected + "\"");
}

bool hasExited(Session& session) {
    return fileExists(stateFile(session, statusFile)) && displayFormat(session, "#{pane_title}") == endMarker;
}

std::optional<int> waitForExit(Session& session, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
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
    if (!in) ADD_FAILURE() << "cannot read the pane's state from \"" << out << "\"";
    PaneInfo info{};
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

int bellCount(Session& session) { return countBells(terminalOutput(session)); }

bool waitForBells(Session& session, int count, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        const int seen = bellCount(session);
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
    const std::string children = readFile("/proc/" + shell + "/task/" + shell + "/children");
    std::istringstream in(children);
    pid_t pid = 0;
    if (in >> pid) return pid;
    return std::nullopt;
}

// ---- The console model ----

std::vector<std::string> modelScreen(bool utf8) {
    const console::ConsoleState& s = console::consoleState;
    const platform::TerminalSetup saved = platform::terminalSetup();
    platform::TerminalSetup rendering = saved;
    rendering.utf8 = utf8;
    platform::describeTerminal(rendering);
    std::vector<std::string> rows;
    for (int r = 1; r <= s.height; ++r) {
        std::string text;
        for (int c = 1; c <= s.width; ++c) {
            char bytes[4];
            text.append(bytes, platform::glyphBytes(s.screen.cells[r - 1][c - 1].character, bytes));
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text);
    }
    platform::describeTerminal(saved);
    return rows;
}

namespace {

// The UTF-8 characters of a row, one per cell.
std::vector<std::string> cellsOf(const std::string& text) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        length = std::min(length, text.size() - i);
        cells.push_back(text.substr(i, length));
        i += length;
    }
    return cells;
}

}  // namespace

std::string screenDifferences(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    std::string differences;
    const std::size_t rows = std::max(actual.size(), expected.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const std::vector<std::string> a = cellsOf(r < actual.size() ? actual[r] : std::string());
        const std::vector<std::string> e = cellsOf(r < expected.size() ? expected[r] : std::string());
        const std::size_t columns = std::max(a.size(), e.size());
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string ac = c < a.size() ? a[c] : " ";
            const std::string ec = c < e.size() ? e[c] : " ";
            if (ac != ec) {
                differences += "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": \"" + ac +
                               "\" where \"" + ec + "\" was expected\n";
            }
        }
    }
    if (!differences.empty()) {
        differences += "actual:\n" + formatScreen(actual) + "expected:\n" + formatScreen(expected);
    }
    return differences;
}

// ---- Redirected runs ----

RunResult runRedirected(const Directory& dir, const std::string& stdinBytes, InputKind input,
                        std::chrono::milliseconds timeout) {
    int inputFd = -1;
    if (input == InputKind::file) {
        const std::string inputPath = makeFolder("tolvar-e2e-input-") + "/input";
        {
            std::ofstream out(inputPath, std::ios::binary);
            out.write(stdinBytes.data(), static_cast<std::streamsize>(stdinBytes.size()));
        }
        inputFd = open(inputPath.c_str(), O_RDONLY | O_CLOEXEC);
        if (inputFd < 0) throw std::runtime_error("cannot open the input file");
    }
    const CommandResult ran = runCommand({TOLVAR_BINARY}, {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"}, stdinBytes,
                                         timeout, true, dir.path, inputFd);
    if (inputFd >= 0) close(inputFd);
    if (ran.status == -1) ADD_FAILURE() << "the redirected run did not end within " << timeout.count() << " ms";
    return RunResult{ran.out, ran.err, ran.status};
}

// ---- Fixture ----

void ScreenTest::SetUp() {
    if (!tmuxAvailable()) GTEST_FAIL() << tmuxMissingMessage;
}

int lastCursorShape(const std::string& output) {
    int shape = -1;
    for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        int value = 0;
        bool digits = false;
        while (i < output.size() && output[i] >= '0' && output[i] <= '9') {
            value = value * 10 + (output[i] - '0');
            digits = true;
            ++i;
        }
        if (i + 1 < output.size() && output[i] == ' ' && output[i + 1] == 'q') shape = digits ? value : 0;
    }
    return shape;
}

void execToolIn(const std::string& dir, const std::string& term) {
    if (chdir(dir.c_str()) != 0) _exit(126);
    setenv("TERM", term.c_str(), 1);
    setenv("LANG", "C.UTF-8", 1);
    char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
    execv(argv[0], argv);
    _exit(127);
}

std::string labelRowText() {
    std::string text;
    for (int key = 1; key <= 10; ++key) {
        std::string field = std::to_string(key);
        field.resize(8, ' ');
        text += field;
    }
    while (text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace e2e
