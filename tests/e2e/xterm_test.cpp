// SPDX-License-Identifier: GPL-2.0-or-later
// The keys in a real xterm: an Xvfb display per test, an xterm per case
// running the tool with standard output redirected to out.txt, keys typed
// with xdotool. The tool still reads the keys from the xterm and echoes
// there, while the prompt, the accepted line and the results go to the
// file, so the file shows what the keys did.
//
// Keys go through the XTEST extension to the focused xterm (xterm ignores
// synthetic events sent to a window), so xterm turns them into bytes
// exactly as it does for a person at the keyboard.
//
// Synchronisation: a step is handled once the tool has read all its bytes
// (rchar in /proc/PID/io, at least the typed text's length, at least one
// byte for a key, which xterm writes at once) and sleeps in poll with no
// timeout, which it does only when no key and no part of a sequence is
// left. A lone Escape is told from a sequence by a 40 ms wait in the tool:
// the next step is sent only after the Escape was handled.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "fixed_texts.h"
#include "harness.h"

extern char** environ;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr auto waitTimeout = 30s;
constexpr auto commandTimeout = 30s;
constexpr auto pollInterval = 10ms;
constexpr char crlf[] = "\r\n";
constexpr char missingToolsMessage[] =
    "xterm, Xvfb and xdotool are needed for this test; scripts/test.sh installs them (apt-get install xterm xvfb "
    "xdotool)";

// xterm's defaults, with Alt sending ESC before the key and Backspace
// sending DEL, as most setups have them.
const std::vector<std::string> xtermResources = {
    "XTerm*metaSendsEscape: true",
    "XTerm*backarrowKey: false",
};

// Runs in the xterm: waits until the test has focused the window, starts
// the tool (recording its pid) with standard output to out.txt, and leaves
// the exit status in status.
constexpr char wrapperScript[] =
    "read go < go.fifo; sh -c 'echo $$ > tool.pid; exec \"$0\"' \"$0\" > out.txt; echo $? > status.tmp; "
    "mv status.tmp status";

// ---- Processes ----

bool onPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        if (!dir.empty() && access((dir + "/" + name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    for (std::string& s : strings) result.push_back(s.data());
    result.push_back(nullptr);
    return result;
}

// Starts argv[0] (searched on PATH) in dir with exactly this environment,
// standard input from /dev/null, standard output and error to outFd, and
// passFd (if not -1) as descriptor 3. The child gets SIGTERM if the test
// process dies, so nothing outlives a crashed test.
pid_t spawn(std::vector<std::string> argv, std::vector<std::string> environment, const std::string& dir, int outFd,
            int passFd = -1) {
    std::vector<char*> args = pointers(argv);
    std::vector<char*> env = pointers(environment);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid != 0) return pid;
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0 || getppid() != parent) _exit(127);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    const int nullFd = open("/dev/null", O_RDONLY);
    if (nullFd < 0 || dup2(nullFd, 0) < 0 || dup2(outFd, 1) < 0 || dup2(outFd, 2) < 0) _exit(127);
    if (passFd >= 0 && dup2(passFd, 3) < 0) _exit(127);
    close_range(passFd >= 0 ? 4 : 3, ~0U, 0);
    execvpe(args[0], args.data(), env.data());
    _exit(127);
}

// Ends a child of this process: SIGTERM, then SIGKILL if it lingers; reaps it.
void stopProcess(pid_t& pid) {
    if (pid <= 0) return;
    kill(pid, SIGTERM);
    const auto deadline = Clock::now() + 5s;
    for (;;) {
        int status;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid || (done < 0 && errno == ECHILD)) break;
        if (Clock::now() >= deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(pollInterval);
    }
    pid = -1;
}

bool exited(pid_t pid) {
    int status;
    return waitpid(pid, &status, WNOHANG) == pid;
}

struct CommandResult {
    int status;  // exit status, -1 when it did not end in time
    std::string out;
};

// Runs a short command and collects its standard output and error; a command
// that does not end within the timeout is killed.
CommandResult runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout = commandTimeout) {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return {-1, "pipe failed"};
    pid_t pid = spawn(argv, environment, "", fds[1]);
    close(fds[1]);
    CommandResult result{-1, ""};
    const auto deadline = Clock::now() + timeout;
    bool ended = false;
    while (!ended) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd fd{fds[0], POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(left)) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(fds[0], buffer, sizeof buffer);
        if (got > 0) {
            result.out.append(buffer, static_cast<std::size_t>(got));
        } else if (got == 0 || errno != EINTR) {
            ended = true;
        }
    }
    close(fds[0]);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        return result;
    }
    int status;
    waitpid(pid, &status, 0);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = waitTimeout) {
    const auto deadline = Clock::now() + timeout;
    for (;;) {
        if (condition()) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(pollInterval);
    }
}

// ---- The tool's state, from /proc ----

// Bytes the process has read so far (terminal and files alike); nullopt once it is gone.
std::optional<unsigned long long> bytesRead(pid_t pid) {
    std::istringstream io(e2e::readFile("/proc/" + std::to_string(pid) + "/io"));
    std::string key;
    unsigned long long value;
    while (io >> key >> value) {
        if (key == "rchar:") return value;
    }
    return std::nullopt;
}

// The process sleeps in poll (or ppoll) without a timeout: the tool waits
// like this only when it has handled every byte it read.
bool waitingWithoutTimeout(pid_t pid) {
    std::istringstream call(e2e::readFile("/proc/" + std::to_string(pid) + "/syscall"));
    long number;
    if (!(call >> number)) return false;  // "running", or gone
    unsigned long long args[3];
    for (unsigned long long& arg : args) {
        std::string hex;
        if (!(call >> hex)) return false;
        arg = std::strtoull(hex.c_str(), nullptr, 16);
    }
#ifdef SYS_poll
    if (number == SYS_poll) return static_cast<int>(args[2]) == -1;
#endif
    if (number == SYS_ppoll) return args[2] == 0;
    return false;
}

bool isTool(pid_t pid) {
    char target[4096];
    const ssize_t length = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), target, sizeof target);
    return length > 0 && std::string(target, static_cast<std::size_t>(length)) == TOLVAR_BINARY;
}

std::string visible(const std::string& bytes) {
    std::string text;
    for (const unsigned char c : bytes) {
        if (c == '\r') {
            text += "\\r";
        } else if (c == '\n') {
            text += "\\n\n";
        } else if (c < 32 || c >= 127) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            text += hex;
        } else {
            text += static_cast<char>(c);
        }
    }
    return text;
}

// ---- Cases ----

enum class StepKind {
    text,      // typed with xdotool type (UTF-8)
    key,       // one key with xdotool key, by its X keysym name
    heldKey,   // a key pressed, then released once the tool has handled it
    pageStop,  // nothing sent: the next page prompt is in the file and the tool waits
};

struct Step {
    StepKind kind;
    std::string value;
};

Step text(const std::string& value) { return {StepKind::text, value}; }
Step key(const std::string& name) { return {StepKind::key, name}; }
Step heldKey(const std::string& name) { return {StepKind::heldKey, name}; }
const Step pageStop{StepKind::pageStop, ""};

struct XtermCase {
    const char* name;
    std::vector<e2e::Record> records;
    std::vector<Step> steps;  // the last one ends the run
    std::string expected;     // out.txt, exactly
};

std::string banner() {
    return std::string(fixed::title) + crlf + fixed::noticeLine1 + crlf + fixed::noticeLine2 + crlf +
           fixed::noticeLine3 + crlf;
}

// The search line as a file receives it (for a text that fits beside the label).
std::string searchLine(const std::string& searchText) {
    return std::string(fixed::searchLineBlanks, ' ') + crlf + fixed::searchLabel + searchText + crlf + crlf;
}

std::string resultRows(const std::vector<e2e::Record>& records, std::size_t first, std::size_t count) {
    std::string rows;
    for (std::size_t i = first; i < first + count; ++i) {
        const std::string bytes = e2e::recordBytes(records[i]);
        rows += bytes.substr(0, e2e::recordNameWidth) + fixed::fieldSeparator + bytes.substr(e2e::recordNameWidth) +
                crlf;
    }
    return rows;
}

// A whole run whose accepted line is line and whose search text finds rows
// (all on one page). The bells rung while the line was edited go to the file
// too, between the prompt and the line.
std::string acceptedRun(const std::string& line, const std::string& searchText, const std::string& rows = "",
                        const std::string& bells = "") {
    return banner() + fixed::searchPrompt + bells + line + crlf + searchLine(searchText) + rows;
}

struct XtermSession {
    pid_t xterm = -1;
    pid_t tool = -1;
    e2e::Directory dir;
    std::string out() const { return e2e::readFile(e2e::pathIn(dir, "out.txt")); }
    std::string status() const { return e2e::readFile(e2e::pathIn(dir, "status")); }
    bool ended() const { return e2e::fileExists(e2e::pathIn(dir, "status")); }
    XtermSession() = default;
    XtermSession(const XtermSession&) = delete;
    XtermSession& operator=(const XtermSession&) = delete;
    ~XtermSession() {
        stopProcess(xterm);
        // The tool ends with its terminal; a tool that outlived it is ended here.
        if (tool > 0 && isTool(tool)) kill(tool, SIGKILL);
    }
};

struct XtermTest : ::testing::Test {
    pid_t xvfb = -1;
    std::vector<std::string> environment;
    e2e::Directory logDir;

    void SetUp() override {
        for (const char* tool : {"xterm", "Xvfb", "xdotool"}) {
            if (!onPath(tool)) GTEST_FAIL() << tool << " not found: " << missingToolsMessage;
        }
        logDir = e2e::makeTempDir();
        // Xvfb picks a free display itself and names it on descriptor 3
        // once it accepts connections.
        int fds[2];
        ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
        const int logFd = open(e2e::pathIn(logDir, "xvfb.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(logFd, 0);
        // No key repeat while a key is held (for longer, under load). No
        // reset when the last client disconnects: a connection made while
        // the server resets (after the set-up's own probe, say) would fail.
        xvfb = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "1024x768x24", "-nolisten", "tcp", "-ardelay", "65000",
                      "-noreset"},
                     baseEnvironment(), "", logFd, fds[1]);
        close(fds[1]);
        close(logFd);
        std::string number;
        const bool named = waitFor([&] {
            pollfd fd{fds[0], POLLIN, 0};
            if (poll(&fd, 1, 0) <= 0) return exited(xvfb);
            char buffer[32];
            const ssize_t got = read(fds[0], buffer, sizeof buffer);
            if (got <= 0) return true;
            number.append(buffer, static_cast<std::size_t>(got));
            return number.find('\n') != std::string::npos;
        });
        close(fds[0]);
        ASSERT_TRUE(named && number.find('\n') != std::string::npos)
            << "Xvfb gave no display: " << e2e::readFile(e2e::pathIn(logDir, "xvfb.log"));
        number.erase(number.find('\n'));
        environment = baseEnvironment();
        environment.push_back("DISPLAY=:" + number);
        ASSERT_TRUE(waitFor([&] { return runCommand({"xdotool", "getdisplaygeometry"}, environment).status == 0; }))
            << "display :" << number << " accepts no connection";
    }

    void TearDown() override { stopProcess(xvfb); }

    // This process's environment for the X programs and the tool: a UTF-8
    // locale, no display of the caller's.
    static std::vector<std::string> baseEnvironment() {
        std::vector<std::string> result;
        for (char** entry = environ; *entry != nullptr; ++entry) {
            const std::string variable = *entry;
            const std::string name = variable.substr(0, variable.find('='));
            if (name == "DISPLAY" || name == "LANG" || name == "LC_ALL" || name == "LC_CTYPE" ||
                name == "XAUTHORITY" || name == "WINDOWID") {
                continue;
            }
            result.push_back(variable);
        }
        result.push_back("LANG=C.UTF-8");
        return result;
    }

    bool xdotool(const std::vector<std::string>& args, std::string* out = nullptr) {
        std::vector<std::string> argv = {"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        const CommandResult result = runCommand(argv, environment);
        if (out != nullptr) *out = result.out;
        if (result.status != 0) ADD_FAILURE() << "xdotool " << args[0] << " failed: " << result.out;
        return result.status == 0;
    }

    // Starts the xterm in a fresh folder holding the records, focuses it and
    // starts the tool in it; returns once the tool waits at the prompt.
    void startXterm(XtermSession& session, const std::vector<e2e::Record>& records) {
        session.dir = e2e::makeTempDir();
        e2e::writeRecords(session.dir, records);
        const std::string gate = e2e::pathIn(session.dir, "go.fifo");
        ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
        const int logFd =
            open(e2e::pathIn(session.dir, "xterm.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(logFd, 0);
        std::vector<std::string> argv = {"xterm", "-geometry", "80x25"};
        for (const std::string& resource : xtermResources) {
            argv.push_back("-xrm");
            argv.push_back(resource);
        }
        argv.insert(argv.end(), {"-e", "sh", "-c", wrapperScript, TOLVAR_BINARY});
        session.xterm = spawn(argv, environment, session.dir.path, logFd);
        close(logFd);

        std::string windows;
        ASSERT_TRUE(xdotool({"search", "--sync", "--onlyvisible", "--pid", std::to_string(session.xterm)}, &windows))
            << e2e::readFile(e2e::pathIn(session.dir, "xterm.log"));
        const std::string window = windows.substr(0, windows.find('\n'));
        ASSERT_TRUE(xdotool({"windowfocus", "--sync", window}));

        int gateFd = -1;
        ASSERT_TRUE(waitFor([&] {
            gateFd = open(gate.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            return gateFd >= 0;
        })) << "the xterm's shell never opened the gate";
        ASSERT_EQ(write(gateFd, "\n", 1), 1);
        close(gateFd);

        ASSERT_TRUE(waitFor([&] {
            const std::string pid = e2e::readFile(e2e::pathIn(session.dir, "tool.pid"));
            if (pid.empty() || pid.back() != '\n') return false;
            session.tool = std::atoi(pid.c_str());
            return session.out().find(fixed::searchPrompt) != std::string::npos &&
                   waitingWithoutTimeout(session.tool);
        })) << "no prompt; out.txt:\n"
            << visible(session.out());
    }

    void runCase(const XtermCase& c) {
        SCOPED_TRACE(c.name);
        XtermSession session;
        ASSERT_NO_FATAL_FAILURE(startXterm(session, c.records));
        std::optional<unsigned long long> handled = bytesRead(session.tool);
        ASSERT_TRUE(handled.has_value());
        int pageStops = 0;
        for (std::size_t i = 0; i < c.steps.size(); ++i) {
            const Step& step = c.steps[i];
            const std::string what = "step " + std::to_string(i + 1) + " (" + step.value + ")";
            std::size_t bytes = 1;
            if (step.kind == StepKind::text) {
                ASSERT_TRUE(xdotool({"type", "--delay", "10", step.value})) << what;
                bytes = step.value.size();
            } else if (step.kind == StepKind::key) {
                ASSERT_TRUE(xdotool({"key", step.value})) << what;
            } else if (step.kind == StepKind::heldKey) {
                ASSERT_TRUE(xdotool({"keydown", step.value})) << what;
            } else {
                ++pageStops;
            }
            if (i + 1 == c.steps.size()) break;
            const unsigned long long before = *handled;
            bool gone = false;
            const bool done = waitFor([&] {
                const std::optional<unsigned long long> read = bytesRead(session.tool);
                if (!read.has_value()) return gone = true;
                if (step.kind == StepKind::pageStop) {
                    std::size_t prompts = 0;
                    const std::string out = session.out();
                    for (std::size_t at = out.find(fixed::pagePrompt); at != std::string::npos;
                         at = out.find(fixed::pagePrompt, at + 1)) {
                        ++prompts;
                    }
                    if (prompts < static_cast<std::size_t>(pageStops)) return false;
                } else if (*read < before + bytes) {
                    return false;
                }
                if (!waitingWithoutTimeout(session.tool)) return false;
                handled = read;
                return true;
            });
            ASSERT_TRUE(done && !gone) << what << (gone ? " ended the run" : " was not handled") << "; out.txt:\n"
                                       << visible(session.out());
            if (step.kind == StepKind::heldKey) {
                ASSERT_TRUE(xdotool({"keyup", step.value})) << what;
            }
        }
        ASSERT_TRUE(waitFor([&] { return session.ended(); })) << "the run did not end; out.txt:\n"
                                                              << visible(session.out());
        EXPECT_EQ(session.status(), "0\n");
        const std::string out = session.out();
        EXPECT_EQ(out, c.expected) << "out.txt:\n" << visible(out) << "\nexpected:\n" << visible(c.expected);
    }
};

TEST_F(XtermTest, EditingKeysShapeTheAcceptedLine) {
    const std::vector<XtermCase> cases = {
        {"Left twice, then Insert inserts",
         {},
         {text("hello"), key("Left"), key("Left"), key("Insert"), text("XY"), key("Return")},
         acceptedRun("helXYlo", "helXYlo")},
        {"typing overwrites; Home, End, Backspace and Delete",
         {},
         {text("hello"), key("Home"), text("J"), key("End"), key("BackSpace"), key("Home"), key("Delete"),
          key("Return")},
         acceptedRun("ell", "ell")},
        {"Escape erases the line and editing goes on",
         {},
         {text("north east"), key("Escape"), text("south"), key("Return")},
         acceptedRun("south", "south")},
        {"Ctrl+Left and Ctrl+Right move by words",
         {},
         {text("one two three"), key("ctrl+Left"), key("ctrl+Left"), key("ctrl+Right"), text("X"), key("Return")},
         acceptedRun("one two Xhree", "one two Xhree")},
        {"Tab enters blanks to the next multiple of 8",
         {},
         {text("ab"), key("Tab"), text("c"), key("Home"), key("Tab"), key("Return")},
         acceptedRun("        c", "c")},
        {"Right at the end types a blank",
         {},
         {text("ab"), key("Right"), text("c"), key("Return")},
         acceptedRun("ab c", "ab c")},
        {"Ctrl+E erases to the end",
         {},
         {text("hello world"), key("Home"), key("ctrl+Right"), key("ctrl+e"), key("Return")},
         acceptedRun("hello ", "hello")},
        {"Ctrl+End erases to the end",
         {},
         {text("hello world"), key("ctrl+Left"), key("ctrl+End"), text("there"), key("Return")},
         acceptedRun("hello there", "hello there")},
        {"Ctrl+U erases the line",
         {},
         {text("abc"), key("ctrl+u"), text("xyz"), key("Return")},
         acceptedRun("xyz", "xyz")},
        {"F1 does nothing, not even the bell",
         {},
         {text("ab"), key("F1"), text("c"), key("Return")},
         acceptedRun("abc", "abc")},
        {"Up and Alt+X only ring the bell",
         {},
         {text("abc"), key("Up"), key("alt+x"), text("d"), key("Return")},
         acceptedRun("abcd", "abcd", "", "\a\a")},
        {"Shift, Ctrl and Alt with F1, and Shift+Tab, only ring the bell",
         {},
         {text("ab"), key("shift+F1"), key("ctrl+F1"), key("alt+F1"), key("shift+Tab"), text("c"), key("Return")},
         acceptedRun("abc", "abc", "", "\a\a\a\a")},
        // xterm sends BS for Ctrl+H and for Ctrl+Backspace when Backspace sends DEL.
        {"Ctrl+H and Ctrl+Backspace erase like Backspace",
         {},
         {text("abcd"), key("ctrl+h"), key("ctrl+BackSpace"), key("Return")},
         acceptedRun("ab", "ab")},
        // xterm sends ESC and Ctrl+A, which has no PC key.
        {"Ctrl+Alt+A does nothing",
         {},
         {text("ab"), key("ctrl+alt+a"), text("c"), key("Return")},
         acceptedRun("abc", "abc")},
    };
    for (const XtermCase& c : cases) runCase(c);
}

const std::vector<e2e::Record> umlautRecords = {
    {"Gr\x81n, Anna", "555-0101"},
    {"Grun, Bo", "555-0102"},
    {"Gr\x9An, Cleo", "555-0103"},
    {"M\x81ller, Jan", "555-0104"},
};

TEST_F(XtermTest, CtrlCBreaksWithoutAPause) {
    runCase({"Ctrl+C at the prompt", {}, {text("abc"), key("ctrl+c")},
             banner() + fixed::searchPrompt + fixed::breakMark});
}

// u-umlaut is no key of the US layout, and xdotool would bind it to a spare
// key code for the press only: xterm reads the keyboard map when the event
// comes, and under load the binding was gone by then. The German layout has
// the key itself. It is still held until the tool has read it.
TEST_F(XtermTest, UmlautKeyFindsByte0x81) {
    const CommandResult layout = runCommand({"setxkbmap", "de"}, environment);
    ASSERT_EQ(layout.status, 0) << "setxkbmap de: " << layout.out;
    const std::string umlautRows = resultRows(umlautRecords, 0, 1) + resultRows(umlautRecords, 3, 1);
    runCase({"the udiaeresis key", umlautRecords, {heldKey("udiaeresis"), key("Return")},
             acceptedRun("\x81", "\x81", umlautRows)});
}

std::vector<e2e::Record> twoPages() {
    std::vector<e2e::Record> records;
    for (int i = 1; i <= fixed::pageSize + 4; ++i) {
        records.push_back({"Entry " + std::to_string(100 + i), "555-" + std::to_string(1000 + i)});
    }
    return records;
}

TEST_F(XtermTest, PageStopKeys) {
    const std::vector<e2e::Record> records = twoPages();
    const std::string firstPage =
        acceptedRun("", "", resultRows(records, 0, fixed::pageSize)) + fixed::pagePrompt + crlf;
    const std::string bothPages = firstPage + banner() + searchLine("") + resultRows(records, fixed::pageSize, 4);
    std::vector<XtermCase> cases = {
        {"Escape ends the run at the page stop", records, {key("Return"), pageStop, key("Escape")}, firstPage},
    };
    for (const char* name : {"F5", "Down", "ctrl+Right", "shift+F1", "ctrl+F1", "alt+F1", "space"}) {
        cases.push_back({name, records, {key("Return"), pageStop, key(name)}, bothPages});
    }
    // A key with no PC key continues too (xterm sends ESC and Ctrl+A).
    cases.push_back({"Ctrl+Alt+A", records, {key("Return"), pageStop, key("ctrl+alt+a")}, bothPages});
    for (const XtermCase& c : cases) runCase(c);
}

}  // namespace
