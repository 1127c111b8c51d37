// SPDX-License-Identifier: GPL-2.0-or-later
// What the benchmark driver's measurements share: running a program timed,
// files, the tool on a pseudo-terminal that answers its start-up queries,
// and a small terminal screen, enough for what the tool sends.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

// Reports what failed (with errno's text) and ends the driver.
[[noreturn]] void die(const std::string& what);
double secondsSince(Clock::time_point start);
bool exists(const std::string& path);
long long fileSize(const std::string& path);  // -1 when it cannot be read
std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& bytes);

struct Ran {
    double seconds;
    long maxRssKiB;
    int status;
};

// Runs argv in dir with standard input from inputPath and standard output
// and error to outputPath (both /dev/null when empty), in a new session so
// that the tool finds no terminal at all.
Ran runTimed(const std::vector<std::string>& argv, const std::string& dir, const std::string& inputPath,
             const std::string& outputPath = "");
double median(std::vector<double> values);

// ---- The pseudo-terminal ----

struct Pty {
    pid_t pid = -1;
    int fd = -1;
    std::string output;
    std::size_t answered = 0;  // output before this offset has been looked at for queries
};

// Starts argv in dir on a new 80x25 pseudo-terminal (TERM xterm-256color).
Pty startInPty(const std::vector<std::string>& argv, const std::string& dir);
void send(Pty& pty, const std::string& bytes);
// Reads what the tool wrote for up to timeoutMs; answers the start-up
// queries as a terminal does. False once the tool has gone.
bool pump(Pty& pty, int timeoutMs);
// Waits until text stands in the output at or after from; its end offset, or npos.
std::size_t waitFor(Pty& pty, const std::string& text, std::size_t from, double timeoutSeconds = 10);
// Reads until the tool has written nothing for quietMs.
void drain(Pty& pty, int quietMs);
// Ends the tool (SIGTERM, then SIGKILL) and closes the terminal.
void finish(Pty& pty);
// CPU time the process has used, in seconds.
double cpuSeconds(pid_t pid);

// ---- A small terminal, enough for what the tool sends ----

struct Screen {
    std::vector<std::vector<std::string>> cells;  // UTF-8 per cell
    int row = 0;
    int column = 0;
    int top = 0;
    int bottom = 24;
};

Screen blankScreen();
// Applies the tool's bytes to the screen.
void feed(Screen& s, const std::string& bytes);

struct Visible {
    int rowCells = 0;  // cells from column 1 to each row's last non-blank one
    int nonBlank = 0;
};

Visible visibleCharacters(const Screen& s);

}  // namespace bench
