// SPDX-License-Identifier: GPL-2.0-or-later
// The benchmark driver: times the tool's full scan against the floor of one
// pread per record and against cat, counts its system calls, and measures in
// a pseudo-terminal its start-up, the bytes and writes of a page and its
// cost while it waits, and the time to the first listed record of a scan at
// the record limit. Prints one table; bench/run.sh builds and calls it.
//
//   tolvar-bench TOOL GENERATOR PREADLOOP DATA_DIR [--quick]
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "bench_support.h"
#include "platform/record_layout.h"

namespace {

using namespace bench;

constexpr char searchText[] = "xqj";
constexpr char pagePrompt[] = "Press Any Key to Continue or ESC to exit. . .";
// The prompt as drawn: its last blank is a blank cell, which is not sent.
constexpr char searchPrompt[] = "Search for -";
using platform::recordLength;
constexpr long long smallRecords = 1'000'000;
constexpr long long largeRecords = 16'777'215;
constexpr double matchPercent = 1.0;
constexpr int pageRecords = 48;  // three full pages, every one a match
constexpr int keyEchoKeys = 120;  // typed at the prompt, each timed; well under the line's 255
// Length of each idle measurement in wall time. A quick run does not shorten it, and measurePage
// spends it twice.
constexpr double idleSeconds = 3.0;

// Filled by main before anything else runs and read through the global below. The tool is started
// after a chdir into a data directory, so tool and dataDir need to be absolute paths: a relative
// one would be looked up from inside that directory. The generator and the pread loop run in the
// driver's own directory.
struct Options {
    std::string tool;
    std::string generator;
    std::string preadLoop;
    std::string dataDir;
    bool quick = false;
};

Options options;

// ---- The data ----

struct DataSet {
    std::string dir;       // holds veskaro.dat
    std::string file;
    std::string input;     // the search line, then a key for every page stop
    long long records;
    long long matches;
};

// Returns a data directory that is ready to scan, reusing the record file of an earlier run when
// it still fits. The percentage only steers the generator and the length of the key input; nothing
// here counts the real matches in the file.
DataSet makeData(const std::string& name, long long records, double percent) {
    DataSet data;
    data.dir = options.dataDir + "/" + name;
    data.file = data.dir + "/veskaro.dat";
    data.records = records;
    // The fraction is cut off: 1,000,000 records at 1 percent give 10,000 matches, and 16,777,215
    // give 167,772.
    data.matches = static_cast<long long>(records * (percent / 100.0));
    mkdir(data.dir.c_str(), 0755);
    const std::string stamp = data.dir + "/made-with";
    const std::string recipe = std::to_string(records) + " " + std::to_string(percent) + "\n";
    // The size alone cannot tell a file made with another percentage, so the recipe is compared
    // too, for example "1000000 1.000000". A missing file has size -1 and an unreadable stamp
    // reads as empty, so both lead to a new file.
    if (fileSize(data.file) != records * recordLength || readFile(stamp) != recipe) {
        std::fprintf(stderr, "generating %s (%lld records, %.4g%% matches)\n", data.file.c_str(), records, percent);
        const Ran made = runTimed({options.generator, data.file, std::to_string(records), std::to_string(percent)},
                                  "", "", data.dir + "/generate.log");
        if (made.status != 0) die("the generator failed, see " + data.dir + "/generate.log");
        // Written only after the generator has succeeded. A run that breaks off earlier leaves no
        // matching stamp for a new recipe.
        writeFile(stamp, recipe);
    }
    // Any key but Escape continues at a page stop: one blank per page, and spare ones.
    data.input = data.dir + "/input";
    // With 16 matches to a page, 10,000 matches need 625 keys, and 16 more make 641 blanks. Too
    // few would let the input end at a page stop, before the whole file has been scanned.
    writeFile(data.input, std::string(searchText) + "\r" + std::string(static_cast<std::size_t>(data.matches / 16 + 16), ' '));
    return data;
}

// ---- The scans ----

struct ScanFigures {
    double toolSeconds;
    double preadSeconds;
    double catSeconds;
    long toolRssKiB;
    long long syscalls = -1;
    long long preads = -1;
};

// Runs the three programs in turn within each round, so that a slow change in the machine's load
// falls on all of them and not on one. Times are reduced to medians, while the memory figure is
// the highest peak of any tool run. The two call counts stay at -1 until countSyscalls fills them.
ScanFigures timeScans(const DataSet& data, int runs) {
    // One cat first, so that every timed run finds the file in the page cache.
    runTimed({"/bin/cat", data.file}, "", "");
    std::vector<double> tool, pread, cat;
    long rss = 0;
    for (int i = 0; i < runs; ++i) {
        const Ran t = runTimed({options.tool}, data.dir, data.input);
        // The tool's time is worth nothing if the scan broke off, so a failed run ends the
        // benchmark.
        if (t.status != 0) die("the tool ended with status " + std::to_string(t.status));
        tool.push_back(t.seconds);
        rss = std::max(rss, t.maxRssKiB);
        pread.push_back(runTimed({options.preadLoop, data.file}, "", "").seconds);
        cat.push_back(runTimed({"/bin/cat", data.file}, "", "").seconds);
    }
    return ScanFigures{median(tool), median(pread), median(cat), rss};
}

// System calls of one scan, counted by the kernel's tracepoints through perf.
void countSyscalls(const DataSet& data, ScanFigures& figures) {
    const std::string counts = data.dir + "/perf.csv";
    const Ran ran = runTimed({"/usr/bin/perf", "stat", "-x,", "-o", counts, "-e",
                              "raw_syscalls:sys_enter,syscalls:sys_enter_pread64", "--", options.tool},
                             data.dir, data.input);
    // Without a working perf, or without the right to use the tracepoints, both counts stay at -1
    // and printScan leaves out their row.
    if (ran.status != 0) return;
    std::istringstream lines(readFile(counts));
    std::string line;
    while (std::getline(lines, line)) {
        // With "-x," perf writes comma-separated fields with the count first and the event's name
        // further on. Lines without a comma, such as blank ones, and lines with an empty first
        // field carry no count.
        const std::size_t comma = line.find(',');
        if (comma == std::string::npos || comma == 0) continue;
        const long long value = std::atoll(line.substr(0, comma).c_str());
        // The two tests cannot both hold for one line: the pread64 event lacks the "raw_" prefix,
        // and the raw event's name stops at "sys_enter". The raw event covers every call, pread64
        // included, which is why the report subtracts one count from the other.
        if (line.find("raw_syscalls:sys_enter") != std::string::npos) figures.syscalls = value;
        if (line.find("sys_enter_pread64") != std::string::npos) figures.preads = value;
    }
}


// CPU share of the process over a stretch of idle wall time.
double idleShare(Pty& pty) {
    const double before = cpuSeconds(pty.pid);
    const auto start = Clock::now();
    while (secondsSince(start) < idleSeconds) pump(pty, 50);
    return (cpuSeconds(pty.pid) - before) / secondsSince(start);
}

// ---- The terminal figures ----

struct TerminalFigures {
    double startupMs = -1;
    double keyEchoMs = -1;
    std::size_t pageBytes = 0;
    Visible pageVisible;
    std::string pageRows;  // what the emulated screen shows, for a look
    double idlePrompt = -1;
    double idlePageStop = -1;
    std::string writes;    // the write calls of a run of three pages
    int writeCount = 0;
    int pageStopWrites = -1;
};

// All 48 records match, which makes three full pages of 16. The terminal runs send their keys
// themselves and use only the directory, not the input file made along with it.
DataSet makePageData() { return makeData("page", pageRecords, 100.0); }

void measureStartup(const DataSet& page, TerminalFigures& figures, int runs) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        // The clock starts before the fork, so the figure includes starting the program and the
        // exchange of start-up queries and answers, up to the prompt's arrival here.
        const auto start = Clock::now();
        Pty pty = startInPty({options.tool}, page.dir);
        if (waitFor(pty, searchPrompt, 0) == std::string::npos) die("no prompt in the pty");
        times.push_back(secondsSince(start) * 1000);
        finish(pty);
    }
    figures.startupMs = median(times);
}

// From a character typed at the prompt to its glyph on the terminal, one
// key at a time, each sent once the one before it shows. The letters are
// ones that no sequence the tool sends contains.
void measureKeyEcho(const DataSet& page, TerminalFigures& figures, int keys) {
    static constexpr char letters[] = "xyz";
    Pty pty = startInPty({options.tool}, page.dir);
    if (waitFor(pty, searchPrompt, 0) == std::string::npos) die("no prompt in the pty");
    drain(pty, 50);
    std::vector<double> times;
    for (int i = 0; i < keys; ++i) {
        const std::string key(1, letters[i % 3]);
        const std::size_t from = pty.output.size();
        const auto start = Clock::now();
        send(pty, key);
        if (waitFor(pty, key, from) == std::string::npos) die("no echo of a typed key");
        times.push_back(secondsSince(start) * 1000);
        drain(pty, 5);
    }
    figures.keyEchoMs = median(times);
    finish(pty);
}

// Measures one session in a fixed order: idle at the prompt, idle at the first page stop, then the
// bytes of the second page. The second page is taken because by then the screen is already set up,
// and what arrives after the key belongs to turning the page alone.
void measurePage(const DataSet& page, TerminalFigures& figures) {
    Pty pty = startInPty({options.tool}, page.dir);
    if (waitFor(pty, searchPrompt, 0) == std::string::npos) die("no prompt in the pty");
    // The prompt's text may arrive before the rest of that drawing. Draining first keeps the
    // remaining work out of the idle figure.
    drain(pty, 50);
    figures.idlePrompt = idleShare(pty);
    send(pty, std::string(searchText) + "\r");
    std::size_t first = waitFor(pty, pagePrompt, 0);
    if (first == std::string::npos) die("no first page stop");
    drain(pty, 50);
    figures.idlePageStop = idleShare(pty);
    // Everything from this offset on answers the key sent next. The tool has been quiet since the
    // drain, so the offset does not fall inside an escape sequence, which feed could not join
    // again across its two calls.
    const std::size_t pageStart = pty.output.size();
    send(pty, " ");
    // The search starts at pageStart; from 0 it would find the prompt of the first page stop at
    // once.
    if (waitFor(pty, pagePrompt, pageStart) == std::string::npos) die("no second page stop");
    drain(pty, 50);
    const std::string pageOutput = pty.output.substr(pageStart);
    figures.pageBytes = pageOutput.size();
    Screen s = blankScreen();
    // The earlier output is replayed first, since the page's bytes build on the cursor position,
    // scrolling region and text it left behind.
    feed(s, pty.output.substr(0, pageStart));
    feed(s, pageOutput);
    figures.pageVisible = visibleCharacters(s);
    for (int r = 0; r < 25; ++r) {
        std::string text;
        for (const std::string& cell : s.cells[r]) text += cell;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        char number[8];
        std::snprintf(number, sizeof number, "%2d|", r + 1);
        figures.pageRows += std::string("    ") + number + text + "\n";
    }
    // Escape at the page stop leaves the listing; finish then ends the tool if it is still
    // running.
    send(pty, "\x1b");
    finish(pty);
}

// The write calls of a whole run of three pages, from strace.
void countWrites(const DataSet& page, TerminalFigures& figures) {
    // strace is optional. Without it writeCount stays 0 and the report drops the row.
    if (!exists("/usr/bin/strace")) return;
    const std::string log = page.dir + "/writes.strace";
    Pty pty = startInPty({"/usr/bin/strace", "-qq", "-e", "trace=write", "-o", log, options.tool}, page.dir);
    if (waitFor(pty, searchPrompt, 0) == std::string::npos) die("no prompt under strace");
    drain(pty, 100);
    send(pty, std::string(searchText) + "\r");
    std::size_t from = 0;
    // 48 / 16 gives three stops. waitFor returns the offset just past the prompt it found, so
    // passing that back in makes each round wait for the next prompt and not for the same one
    // again.
    for (int stop = 0; stop < pageRecords / 16; ++stop) {
        from = waitFor(pty, pagePrompt, from);
        if (from == std::string::npos) die("a page stop did not come under strace");
        drain(pty, 100);
        send(pty, " ");
    }
    // Lets the tool end by itself, so that its last writes reach the log too. Once waitpid has
    // collected the process its id may be given to another one, so pid is set to -1 to keep finish
    // from signalling it.
    while (pump(pty, 100)) {
        if (waitpid(pty.pid, nullptr, WNOHANG) == pty.pid) {
            pty.pid = -1;
            break;
        }
    }
    finish(pty);
    std::istringstream lines(readFile(log));
    std::string line;
    std::vector<long> sizes;
    while (std::getline(lines, line)) {
        // Other lines of the log, such as those about signals, are not write calls.
        if (line.rfind("write(", 0) != 0) continue;
        // The result stands after the last "= ", as in "write(1, ..., 120) = 120", which gives
        // 120. Searching from the end matters because the written text, which strace quotes in the
        // line, may hold the same two characters.
        const std::size_t equals = line.rfind("= ");
        sizes.push_back(equals == std::string::npos ? -1 : std::atol(line.c_str() + equals + 2));
    }
    figures.writeCount = static_cast<int>(sizes.size());
    for (long size : sizes) figures.writes += (figures.writes.empty() ? "" : ", ") + std::to_string(size);
}

// ---- The first result of a long scan ----

constexpr char firstName[] = "First Xqj";
// An odd number, so that the median is a time that was really measured.
constexpr int firstRuns = 5;

// A directory at the record limit whose first record is the only match:
// sparse, so that it costs no disk room.
std::string makeFirstMatchData() {
    const std::string dir = options.dataDir + "/first";
    mkdir(dir.c_str(), 0755);
    const std::string file = dir + "/veskaro.dat";
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) die("cannot make " + file);
    // The name is padded to 30 characters, the number follows in the next 8, and blanks fill the
    // record to its full length.
    std::string record(firstName);
    record.resize(30, ' ');
    record += "555-0001";
    record.resize(recordLength, ' ');
    // The one record is written and the file is then stretched to its full size. The rest is a
    // hole that reads as zero bytes, so the tool still has every record to go through.
    if (pwrite(fd, record.data(), record.size(), 0) != recordLength || ftruncate(fd, largeRecords * recordLength) != 0) {
        die("cannot write " + file);
    }
    close(fd);
    return dir;
}

// Reads fd until text stands in out; false when the output ends first.
bool readUntil(int fd, std::string& out, const std::string& text) {
    // The whole of out is searched again after each read, so a text split across two reads is
    // still found. It also means that text already present returns at once without reading.
    while (out.find(text) == std::string::npos) {
        char buffer[4096];
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Through pipes: from the search line written to the tool's standard input
// to the first listed record on its standard output.
double firstResultThroughPipe(const std::string& dir) {
    int in[2];
    int out[2];
    if (pipe(in) != 0 || pipe(out) != 0) die("pipe");
    const pid_t pid = fork();
    if (pid < 0) die("fork");
    if (pid == 0) {
        // A new session has no controlling terminal, so the tool cannot reach the driver's
        // terminal by way of /dev/tty.
        setsid();
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 2);
        // The child must not keep the originals, above all in[1]: while it held the writing end of
        // its own input, it would never see that input end.
        for (const int fd : {in[0], in[1], out[0], out[1], null}) close(fd);
        execl(options.tool.c_str(), options.tool.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    close(in[0]);
    // With this copy closed the tool holds the last writing end, so readUntil gets an end of
    // output instead of waiting forever if the tool dies.
    close(out[1]);
    std::string output;
    if (!readUntil(out[0], output, "Search for - ")) die("no prompt through the pipe");
    const std::string line = std::string(searchText) + "\r";
    // The prompt has been read by now, so start-up is not part of the time.
    const auto start = Clock::now();
    if (write(in[1], line.data(), line.size()) != static_cast<ssize_t>(line.size())) die("write to the tool");
    // An echo of the typed line cannot be taken for the record, since "xqj" does not contain
    // "First Xqj".
    if (!readUntil(out[0], output, firstName)) die("no first record through the pipe");
    const double ms = secondsSince(start) * 1000;
    kill(pid, SIGTERM);
    waitpid(pid, nullptr, 0);
    close(in[1]);
    close(out[0]);
    return ms;
}

// In a pseudo-terminal: from Enter to the first listed record's name in
// what the tool writes to the terminal.
double firstResultInPty(const std::string& dir) {
    Pty pty = startInPty({options.tool}, dir);
    if (waitFor(pty, searchPrompt, 0) == std::string::npos) die("no prompt in the pty");
    drain(pty, 50);
    // Only output after this offset counts, and it is taken once the prompt has been fully drawn.
    const std::size_t from = pty.output.size();
    const auto start = Clock::now();
    send(pty, std::string(searchText) + "\r");
    // Allows 60 seconds in place of waitFor's usual 10, as the file is at the record limit.
    if (waitFor(pty, firstName, from, 60) == std::string::npos) die("no first record in the pty");
    const double ms = secondsSince(start) * 1000;
    finish(pty);
    return ms;
}

// In a pseudo-terminal, where the keyboard is read now and then while a
// page is listed: from Enter to the end of the run, the whole file scanned
// and its one match listed.
double scanInPty(const std::string& dir) {
    Pty pty = startInPty({options.tool}, dir);
    if (waitFor(pty, searchPrompt, 0) == std::string::npos) die("no prompt in the pty");
    drain(pty, 50);
    const auto start = Clock::now();
    send(pty, std::string(searchText) + "\r");
    int status = 0;
    while (waitpid(pty.pid, &status, WNOHANG) == 0) {
        if (!pump(pty, 5)) {
            waitpid(pty.pid, &status, 0);
            break;
        }
    }
    const double seconds = secondsSince(start);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) die("the tool in the pty did not end with status 0");
    pty.pid = -1;
    finish(pty);
    return seconds;
}

struct FirstResultFigures {
    double pipeMs;
    double ptyMs;
    double scanSeconds;  // the whole scan of the same file, for scale
    double ptyScanSeconds;  // the same scan with the keyboard on a pseudo-terminal
    double preadSeconds;    // the pread loop over the same file
};

FirstResultFigures measureFirstResult(int runs) {
    const std::string dir = makeFirstMatchData();
    std::vector<double> pipeTimes, ptyTimes, ptyScans, preads;
    for (int i = 0; i < runs; ++i) {
        pipeTimes.push_back(firstResultThroughPipe(dir));
        ptyTimes.push_back(firstResultInPty(dir));
        ptyScans.push_back(scanInPty(dir));
        preads.push_back(runTimed({options.preadLoop, dir + "/veskaro.dat"}, "", "").seconds);
    }
    const std::string input = dir + "/input";
    writeFile(input, std::string(searchText) + "\r");
    const Ran whole = runTimed({options.tool}, dir, input);
    return FirstResultFigures{median(pipeTimes), median(ptyTimes), whole.seconds, median(ptyScans), median(preads)};
}

// ---- The report ----

void printScan(const char* label, const DataSet& data, const ScanFigures& f) {
    const double n = static_cast<double>(data.records);
    std::printf("%-26s %12.0f rec/s  %7.3f s  %6.3fx\n", (std::string(label) + " tolvar scan").c_str(),
                n / f.toolSeconds, f.toolSeconds, f.toolSeconds / f.preadSeconds);
    std::printf("%-26s %12.0f rec/s  %7.3f s  %6.3fx\n", (std::string(label) + " bare pread loop").c_str(),
                n / f.preadSeconds, f.preadSeconds, 1.0);
    std::printf("%-26s %12.0f rec/s  %7.3f s  %6.3fx\n", (std::string(label) + " cat > /dev/null").c_str(),
                n / f.catSeconds, f.catSeconds, f.catSeconds / f.preadSeconds);
    std::printf("%-26s %9.2f MiB peak memory (max RSS)\n", (std::string(label) + " tolvar").c_str(),
                static_cast<double>(f.toolRssKiB) / 1024);
    if (f.syscalls >= 0) {
        std::printf("%-26s %lld system calls, %lld pread64, %lld records, %lld other calls\n",
                    (std::string(label) + " tolvar").c_str(), f.syscalls, f.preads, data.records,
                    f.syscalls - f.preads);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s TOOL GENERATOR PREADLOOP DATA_DIR [--quick]\n", argv[0]);
        return 2;
    }
    options.tool = argv[1];
    options.generator = argv[2];
    options.preadLoop = argv[3];
    options.dataDir = argv[4];
    options.quick = argc > 5 && std::strcmp(argv[5], "--quick") == 0;
    signal(SIGPIPE, SIG_IGN);
    mkdir(options.dataDir.c_str(), 0755);

    const DataSet small = makeData("1m", smallRecords, matchPercent);
    const DataSet large = makeData(options.quick ? "2m" : "16m", options.quick ? 2'000'000 : largeRecords, matchPercent);
    const DataSet page = makePageData();

    const ScanFigures smallFigures = [&] {
        ScanFigures f = timeScans(small, options.quick ? 3 : 7);
        countSyscalls(small, f);
        return f;
    }();
    const ScanFigures largeFigures = [&] {
        ScanFigures f = timeScans(large, options.quick ? 3 : 5);
        countSyscalls(large, f);
        return f;
    }();
    TerminalFigures terminalFigures;
    measureStartup(page, terminalFigures, options.quick ? 5 : 21);
    measureKeyEcho(page, terminalFigures, options.quick ? 40 : keyEchoKeys);
    measurePage(page, terminalFigures);
    countWrites(page, terminalFigures);
    const FirstResultFigures firstFigures = measureFirstResult(options.quick ? 3 : firstRuns);

    std::printf("tolvar benchmark: search \"%s\", %.4g%% of the names match; medians of %d and %d runs\n\n",
                searchText, matchPercent, options.quick ? 3 : 7, options.quick ? 3 : 5);
    std::printf("%-26s %18s  %9s  %s\n", "", "records/second", "time", "to pread loop");
    printScan("1,000,000 records:", small, smallFigures);
    printScan(options.quick ? "2,000,000 records:" : "16,777,215 records:", large, largeFigures);
    const double rssRatio = static_cast<double>(largeFigures.toolRssKiB) / static_cast<double>(smallFigures.toolRssKiB);
    std::printf("%-26s %9.3f (large / small)\n\n", "peak memory ratio", rssRatio);

    std::printf("in a pseudo-terminal, 80x25, answering the start-up queries as a VT220:\n");
    std::printf("%-26s %9.2f ms (median, fork to the drawn prompt)\n", "start-up", terminalFigures.startupMs);
    std::printf("%-26s %9.3f ms (median of %d keys, a character typed at the prompt to its glyph)\n", "key echo",
                terminalFigures.keyEchoMs, options.quick ? 40 : keyEchoKeys);
    std::printf("%-26s %9zu bytes; visible %d cells (%d non-blank); %.3f bytes per visible cell\n",
                "one full page", terminalFigures.pageBytes, terminalFigures.pageVisible.rowCells,
                terminalFigures.pageVisible.nonBlank,
                static_cast<double>(terminalFigures.pageBytes) / terminalFigures.pageVisible.rowCells);
    if (terminalFigures.writeCount > 0) {
        std::printf("%-26s %9d write calls: %s\n", "run of three pages", terminalFigures.writeCount,
                    terminalFigures.writes.c_str());
    }
    std::printf("%-26s %9.3f %% CPU over %.0f s\n", "idle at the prompt", terminalFigures.idlePrompt * 100,
                idleSeconds);
    std::printf("%-26s %9.3f %% CPU over %.0f s\n", "idle at a page stop", terminalFigures.idlePageStop * 100,
                idleSeconds);
    std::printf("\nfirst listed record of a 16,777,215-record file whose first record matches (median of %d):\n",
                options.quick ? 3 : firstRuns);
    std::printf("%-26s %9.2f ms (search line written to the first record read back)\n", "through pipes",
                firstFigures.pipeMs);
    std::printf("%-26s %9.2f ms (Enter to the first record on the terminal)\n", "in a pseudo-terminal",
                firstFigures.ptyMs);
    std::printf("%-26s %9.3f s (the whole scan of that file, redirected)\n", "for scale", firstFigures.scanSeconds);
    std::printf("%-26s %9.3f s, %.3fx the pread loop's %.3f s (Enter to the end, the keyboard read while listing)\n",
                "scan in a pseudo-terminal", firstFigures.ptyScanSeconds,
                firstFigures.ptyScanSeconds / firstFigures.preadSeconds, firstFigures.preadSeconds);
    std::printf("\nthe page as measured:\n%s", terminalFigures.pageRows.c_str());
    return 0;
}
