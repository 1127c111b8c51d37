// SPDX-License-Identifier: GPL-2.0-or-later
// The tool on a pseudo-terminal that answers its start-up queries, and a
// small terminal screen, enough for what the tool sends.
#include "bench_support.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {

namespace {

// The last of the tool's start-up queries is DA1, which every terminal
// answers; a VT220 answers the cursor query and DA1 and ignores the rest.
constexpr char startQueries[] = "\x1b[c";
// A terminal's answers: the cursor at the top left, then DA1 (a VT220),
// which tells the tool that no more answers will come.
constexpr char startAnswers[] = "\x1b[1;1R\x1b[?62c";

}  // namespace


// The child gets the terminal as its standard input, output and error, and the caller keeps the
// other end in fd. Each Pty started here is to be ended with finish, which reaps the child and
// closes fd.
Pty startInPty(const std::vector<std::string>& argv, const std::string& dir) {
    Pty pty;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pty.pid = forkpty(&pty.fd, nullptr, nullptr, &size);
    if (pty.pid < 0) die("forkpty");
    if (pty.pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(126);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        execv(args[0], args.data());
        _exit(127);
    }
    return pty;
}

void send(Pty& pty, const std::string& bytes) {
    if (write(pty.fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) die("write to the pty");
}

bool pump(Pty& pty, int timeoutMs) {
    pollfd ready{pty.fd, POLLIN, 0};
    const int count = poll(&ready, 1, timeoutMs);
    // True does not mean that bytes came: a timeout returns it too, and drain tells the two apart
    // by the output's size.
    if (count <= 0) return true;
    char buffer[65536];
    const ssize_t got = read(pty.fd, buffer, sizeof buffer);
    // On Linux the read fails, rather than returning 0, once the child's side of the terminal is
    // closed; both count as gone.
    if (got <= 0) return false;
    pty.output.append(buffer, static_cast<std::size_t>(got));
    const std::size_t query = pty.output.find(startQueries, pty.answered);
    if (query != std::string::npos) {
        send(pty, startAnswers);
        pty.answered = query + std::strlen(startQueries);
    } else {
        // A query cut in two by the reads is found on the next one.
        const std::size_t keep = std::strlen(startQueries) - 1;
        // The query has three bytes, so the last two are looked at again: after 100 bytes the next
        // search starts at 98. The offset never moves back.
        if (pty.output.size() > keep) pty.answered = std::max(pty.answered, pty.output.size() - keep);
    }
    return true;
}

// Searches what has already been read before it pumps, so text that is there returns at once. The
// end offset can serve as the next from, as countWrites does to find one page stop after another.
std::size_t waitFor(Pty& pty, const std::string& text, std::size_t from, double timeoutSeconds) {
    const auto start = Clock::now();
    for (;;) {
        const std::size_t at = pty.output.find(text, from);
        if (at != std::string::npos) return at + text.size();
        if (secondsSince(start) > timeoutSeconds || !pump(pty, 5)) return std::string::npos;
    }
}

void drain(Pty& pty, int quietMs) {
    for (;;) {
        const std::size_t before = pty.output.size();
        if (!pump(pty, quietMs)) return;
        if (pty.output.size() == before) return;
    }
}

// A caller that has reaped the child itself sets pid to -1 first, as scanInPty does; the signals
// are then skipped, where kill with -1 would reach every process it may signal.
void finish(Pty& pty) {
    if (pty.pid > 0) {
        kill(pty.pid, SIGTERM);
        const auto start = Clock::now();
        while (waitpid(pty.pid, nullptr, WNOHANG) == 0) {
            if (secondsSince(start) > 5) {
                kill(pty.pid, SIGKILL);
                waitpid(pty.pid, nullptr, 0);
                break;
            }
            // Keeps reading, so that the tool cannot block on a full terminal while it is ending.
            pump(pty, 10);
        }
    }
    if (pty.fd >= 0) close(pty.fd);
    pty.pid = -1;
    pty.fd = -1;
}

double cpuSeconds(pid_t pid) {
    const std::string schedstat = readFile("/proc/" + std::to_string(pid) + "/schedstat");
    // The first field is the time spent on the CPU in nanoseconds, much finer than the clock ticks
    // used below.
    if (!schedstat.empty()) return std::atof(schedstat.c_str()) / 1e9;
    const std::string stat = readFile("/proc/" + std::to_string(pid) + "/stat");
    // The command name stands in parentheses and may hold blanks, so counting starts after the
    // last one, at field 3. Fields 14 and 15 are user and system time.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    long long ticks = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14 || i == 15) ticks += std::atoll(field.c_str());
    }
    return static_cast<double>(ticks) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

Screen blankScreen() {
    Screen s;
    s.cells.assign(25, std::vector<std::string>(80, " "));
    return s;
}

// Moves only the rows from top to bottom, both included; the top one is lost and rows outside the
// region stay.
void scrollUp(Screen& s) {
    for (int r = s.top; r < s.bottom; ++r) s.cells[r] = s.cells[r + 1];
    s.cells[s.bottom].assign(80, " ");
}

// Cursor, region and cells carry over from call to call, but a half-read sequence does not, so
// split the bytes only between whole sequences and characters.
void feed(Screen& s, const std::string& bytes) {
    std::size_t i = 0;
    while (i < bytes.size()) {
        const unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) >= 0x20 &&
                   static_cast<unsigned char>(bytes[j]) <= 0x3f) {
                ++j;
            }
            const std::string params = bytes.substr(i + 2, j - i - 2);
            const char final = j < bytes.size() ? bytes[j] : 0;
            int a = 0, b = 0;
            // Numbers left out stay 0 and select the defaults below. "5;10" with H gives row 4,
            // column 9, counted from 0; H alone goes to the top left.
            std::sscanf(params.c_str(), "%d;%d", &a, &b);
            if (final == 'H') {
                s.row = std::clamp(a > 0 ? a - 1 : 0, 0, 24);
                s.column = std::clamp(b > 0 ? b - 1 : 0, 0, 79);
            } else if (final == 'J' && params == "2") {
                for (auto& r : s.cells) r.assign(80, " ");
            } else if (final == 'r') {
                s.top = a > 0 ? a - 1 : 0;
                s.bottom = b > 0 ? b - 1 : 24;
                s.row = s.column = 0;
            }
            // Steps over the final byte; sequences not handled above, such as colours, leave the
            // screen as it is.
            i = j + 1;
            continue;
        }
        if (byte == 0x1b && i + 1 < bytes.size() && bytes[i + 1] == 'D') {
            // Only the region's last row scrolls; a cursor below the region moves down and stops
            // at row 24.
            if (s.row == s.bottom) {
                scrollUp(s);
            } else if (s.row < 24) {
                ++s.row;
            }
            i += 2;
            continue;
        }
        if (byte < 0x20) {
            if (byte == '\r') s.column = 0;
            if (byte == '\n') {
                if (s.row == s.bottom) {
                    scrollUp(s);
                } else if (s.row < 24) {
                    ++s.row;
                }
            }
            ++i;
            continue;
        }
        // The first byte of a UTF-8 character tells its length: 0xE2 means three bytes, kept
        // together in one cell.
        const std::size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
        if (s.column < 80) s.cells[s.row][s.column] = bytes.substr(i, length);
        // The cursor stays in the last column instead of wrapping, so a further character
        // overwrites that cell.
        if (s.column < 79) ++s.column;
        i += length;
    }
}

// Blanks inside a row count as row cells, those after its last character do not: "ab  c" gives 5
// row cells and 3 non-blank.
Visible visibleCharacters(const Screen& s) {
    Visible v;
    for (const auto& r : s.cells) {
        int last = 0;
        for (int c = 0; c < 80; ++c) {
            if (r[c] != " ") {
                last = c + 1;
                ++v.nonBlank;
            }
        }
        v.rowCells += last;
    }
    return v;
}

}  // namespace bench
