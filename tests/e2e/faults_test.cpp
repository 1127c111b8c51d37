// Faults and bad input, end to end: the directory file changed by another
// program during a scan, names that are no ordinary file, a failing disk,
// folders and file systems where the file cannot be made, every byte value
// in the records, a paste far past the line's limit, and a terminal that
// goes away in the middle of a page. Each ends with its report or with the
// documented behaviour, and nothing is lost or written where it must not be.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/screen.h"
#include "platform/terminal.h"
#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr auto& pagePromptText = fixed::pagePrompt;
constexpr int pageSize = fixed::pageSize;
constexpr int recordLength = recordNameWidth + recordNumberWidth;
constexpr uid_t nobodyId = 65534;
constexpr auto runTimeout = 20s;

std::string report(const std::string& text, const std::string& location) {
    return "\r\n" + text + fixed::reportLocation + location + "\r\n";
}

// "Name 01" ... with numbers "555-0001" ...: every one matches "name".
std::vector<Record> namedRecords(int count, int first = 1) {
    std::vector<Record> records;
    for (int i = first; i < first + count; ++i) {
        char name[16];
        char number[16];
        std::snprintf(name, sizeof name, "Name %02d", i);
        std::snprintf(number, sizeof number, "555-%04d", i);
        records.push_back({name, number});
    }
    return records;
}

std::string bytesOf(const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& record : records) bytes += recordBytes(record);
    return bytes;
}

// The result lines of a redirected run, in order: the lines of the
// "Name" records, and two blanks for a record of zero bytes (byte 0 is not
// sent). No other line of the run starts so.
std::vector<std::string> resultLines(const std::string& out) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < out.size()) {
        std::size_t end = out.find("\r\n", start);
        if (end == std::string::npos) end = out.size();
        const std::string line = out.substr(start, end - start);
        if (line.rfind("Name ", 0) == 0 || line == "  ") {
            lines.push_back(line);
        }
        start = end + 2;
    }
    return lines;
}

std::string listedLine(const Record& record) {
    const std::string bytes = recordBytes(record);
    return bytes.substr(0, recordNameWidth) + "  " + bytes.substr(recordNameWidth);
}

// ---- A redirected run whose standard input the test feeds byte by byte ----

struct PipedRun {
    pid_t pid = -1;   // until it has been waited for
    int input = -1;   // the tool's standard input, written by the test
    int output = -1;  // its standard output and error
    std::string out;
    int status = -1;

    PipedRun() = default;
    PipedRun(const PipedRun&) = delete;
    PipedRun& operator=(const PipedRun&) = delete;
    PipedRun(PipedRun&& other) noexcept
        : pid(other.pid), input(other.input), output(other.output), out(std::move(other.out)), status(other.status) {
        other.pid = other.input = other.output = -1;
    }
    // A test that stopped half way leaves no tool behind.
    ~PipedRun() {
        for (const int fd : {input, output}) {
            if (fd >= 0) close(fd);
        }
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

struct RunOptions {
    std::vector<std::string> environment;  // NAME=value, added to a small base
    bool asNobody = false;                 // as user nobody when the test runs as root
};

PipedRun startPiped(const std::string& dir, const RunOptions& options = {}) {
    int in[2];
    int out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    std::vector<std::string> env = {"PATH=/usr/bin:/bin", "LANG=C.UTF-8"};
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    }
    for (const std::string& entry : options.environment) {
        // A setting of the test's own joins the inherited one of that name.
        const std::string name = entry.substr(0, entry.find('=') + 1);
        auto same = std::find_if(env.begin(), env.end(), [&](const std::string& e) { return e.rfind(name, 0) == 0; });
        if (same != env.end()) {
            same->append(1, ':').append(entry, name.size(), std::string::npos);
        } else {
            env.push_back(entry);
        }
    }
    std::vector<char*> envp;
    for (std::string& entry : env) envp.push_back(entry.data());
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        setsid();  // no controlling terminal: keys come from standard input only
        if (chdir(dir.c_str()) != 0) _exit(126);
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(out[1], 2);
        if (options.asNobody && geteuid() == 0) {
            if (setgroups(0, nullptr) != 0 || setgid(nobodyId) != 0 || setuid(nobodyId) != 0) _exit(125);
        }
        char* argv[] = {const_cast<char*>(TOLVAR_BINARY), nullptr};
        execve(argv[0], argv, envp.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    PipedRun run;
    run.pid = pid;
    run.input = in[1];
    run.output = out[0];
    return run;
}

// Reads the tool's output until it holds count page prompts (or the output
// ends); false on timeout.
bool readUntilPrompts(PipedRun& run, int count, std::chrono::milliseconds timeout = runTimeout) {
    const auto deadline = Clock::now() + timeout;
    auto prompts = [&] {
        int seen = 0;
        for (std::size_t at = run.out.find(pagePromptText); at != std::string::npos;
             at = run.out.find(pagePromptText, at + 1)) {
            ++seen;
        }
        return seen;
    };
    while (prompts() < count) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || run.output < 0) return false;
        pollfd ready{run.output, POLLIN, 0};
        const int n = poll(&ready, 1, static_cast<int>(left.count()));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        char buffer[4096];
        const ssize_t got = read(run.output, buffer, sizeof buffer);
        if (got <= 0) {
            close(run.output);
            run.output = -1;
            return prompts() >= count;
        }
        run.out.append(buffer, static_cast<std::size_t>(got));
    }
    return true;
}

// Writes to the tool's input; a tool that has ended already must not take
// the test down with SIGPIPE.
ssize_t writeInput(int fd, const std::string& bytes) {
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &previous);
    const ssize_t written = write(fd, bytes.data(), bytes.size());
    sigaction(SIGPIPE, &previous, nullptr);
    return written;
}

void sendInput(PipedRun& run, const std::string& bytes) {
    ASSERT_EQ(writeInput(run.input, bytes), static_cast<ssize_t>(bytes.size()));
}

// Closes the input, reads the rest and waits for the end; the status, or
// -1 (and the process killed) when it did not end in time.
int finishPiped(PipedRun& run, std::chrono::milliseconds timeout = runTimeout) {
    if (run.input >= 0) close(run.input);
    run.input = -1;
    const auto deadline = Clock::now() + timeout;
    while (run.output >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) break;
        pollfd ready{run.output, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(run.output, buffer, sizeof buffer);
        if (got <= 0) {
            close(run.output);
            run.output = -1;
        } else {
            run.out.append(buffer, static_cast<std::size_t>(got));
        }
    }
    int status = 0;
    pid_t ended = 0;
    while (Clock::now() < deadline && (ended = waitpid(run.pid, &status, WNOHANG)) == 0) {
        std::this_thread::sleep_for(10ms);
    }
    if (ended != run.pid) {
        kill(run.pid, SIGKILL);
        waitpid(run.pid, &status, 0);
        ADD_FAILURE() << "the tool did not end within " << timeout.count() << " ms; its output:\n" << run.out;
        run.pid = -1;
        run.status = -1;
    } else {
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    run.pid = -1;
    if (run.output >= 0) close(run.output);
    run.output = -1;
    return run.status;
}

// A whole redirected run with the given input and options.
PipedRun runPiped(const std::string& dir, const std::string& input, const RunOptions& options = {}) {
    PipedRun run = startPiped(dir, options);
    // A run that fails before it reads takes none of it.
    if (!input.empty()) writeInput(run.input, input);
    finishPiped(run);
    return run;
}

// ---- The directory file changed by another program during the scan ----

struct ChangeCase {
    const char* name;
    std::string search;                                   // the line typed, without the Enter
    std::function<void(const std::string& path)> change;  // done at the first page stop
    std::size_t sizeAfter;                                // the file's length after the change
    std::vector<std::string> expected;                    // the result lines of the whole run
};

void truncateTo(const std::string& path, off_t length) { ASSERT_EQ(truncate(path.c_str(), length), 0); }

std::vector<std::string> listedLines(const std::vector<Record>& records) {
    std::vector<std::string> lines;
    for (const Record& record : records) lines.push_back(listedLine(record));
    return lines;
}

std::vector<std::string> plus(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

class ChangedDuringScan : public ::testing::TestWithParam<ChangeCase> {};

// 32 records; the scan is held at its first page stop (after record 16),
// the file is changed, and the scan goes on. The record count was taken
// at the start: records that vanished read as zero bytes, records appended
// are not read.
TEST_P(ChangedDuringScan, ReadsWhatIsThereAndNeverWritesTheFile) {
    const ChangeCase& c = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(32));
    const std::string path = pathIn(dir, directoryFileName);

    PipedRun run = startPiped(dir.path);
    sendInput(run, c.search + "\r");
    ASSERT_TRUE(readUntilPrompts(run, 1)) << "no first page stop; output:\n" << run.out;
    c.change(path);
    const std::string changed = readFile(path);
    ASSERT_EQ(changed.size(), c.sizeAfter);
    // One key for this page stop and one for each further one.
    sendInput(run, std::string(4, ' '));
    EXPECT_EQ(finishPiped(run), 0);

    EXPECT_EQ(resultLines(run.out), c.expected) << run.out;
    EXPECT_EQ(run.out.find(fixed::reportLocation), std::string::npos) << "a report:\n" << run.out;
    EXPECT_EQ(readFile(path), changed) << "the tool wrote the directory file";
}

std::vector<std::string> zeroLines(int count) { return std::vector<std::string>(count, "  "); }

INSTANTIATE_TEST_SUITE_P(
    Cases, ChangedDuringScan,
    ::testing::Values(
        ChangeCase{"ShortenedRecordsBeyondAreNotListed", "name",
                   [](const std::string& path) { truncateTo(path, 20 * recordLength); }, 20 * recordLength,
                   listedLines(namedRecords(20))},
        ChangeCase{"ShortenedRecordsBeyondReadAsZeroBytes", "",
                   [](const std::string& path) { truncateTo(path, 20 * recordLength); }, 20 * recordLength,
                   plus(listedLines(namedRecords(20)), zeroLines(12))},
        ChangeCase{"ShortenedInTheMiddleOfARecord", "",
                   [](const std::string& path) {
                       // Record 21 keeps 10 bytes: its name shows them, the rest is zero.
                       truncateTo(path, 20 * recordLength + 10);
                   },
                   20 * recordLength + 10,
                   plus(plus(listedLines(namedRecords(20)), {std::string("Name 21   ") + "  "}),
                        zeroLines(11))},
        ChangeCase{"EmptiedOnlyThePageBeforeIsListed", "name",
                   [](const std::string& path) { truncateTo(path, 0); }, 0, listedLines(namedRecords(16))},
        ChangeCase{"EmptiedTheRestReadsAsZeroBytes", "",
                   [](const std::string& path) { truncateTo(path, 0); }, 0,
                   plus(listedLines(namedRecords(16)), zeroLines(16))},
        ChangeCase{"GrownRecordsAppendedAreNotRead", "name",
                   [](const std::string& path) {
                       const std::string more = bytesOf(namedRecords(20, 33));
                       const int fd = open(path.c_str(), O_WRONLY | O_APPEND);
                       ASSERT_GE(fd, 0);
                       ASSERT_EQ(write(fd, more.data(), more.size()), static_cast<ssize_t>(more.size()));
                       close(fd);
                   },
                   52 * recordLength, listedLines(namedRecords(32))},
        ChangeCase{"RewrittenInPlaceTheNewBytesAreRead", "name",
                   [](const std::string& path) {
                       // Records 17 to 32 now hold other names, which do not match.
                       std::string bytes = readFile(path);
                       for (int i = 16; i < 32; ++i) bytes.replace(i * recordLength, 4, "Nome");
                       const int fd = open(path.c_str(), O_WRONLY);
                       ASSERT_GE(fd, 0);
                       ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
                       close(fd);
                   },
                   32 * recordLength, listedLines(namedRecords(16))}),
    [](const ::testing::TestParamInfo<ChangeCase>& paramInfo) { return std::string(paramInfo.param.name); });

// ---- Names that are no ordinary file ----

struct OddNameCase {
    const char* name;
    std::function<void(const Directory& dir)> make;
    std::string expected;  // the whole output
};

class OddDirectoryName : public ::testing::TestWithParam<OddNameCase> {};

TEST_P(OddDirectoryName, IsReportedWithoutHangingOrWritingThroughIt) {
    const OddNameCase& c = GetParam();
    const Directory dir = makeTempDir();
    c.make(dir);
    const std::string path = pathIn(dir, directoryFileName);
    struct stat before {};
    ASSERT_EQ(lstat(path.c_str(), &before), 0);
    const PipedRun run = runPiped(dir.path, "name\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, c.expected);
    struct stat after {};
    ASSERT_EQ(lstat(path.c_str(), &after), 0) << "the name is gone";
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_ino, before.st_ino) << "the name was replaced";
}

const std::string openAccessError = report(fixed::pathFileAccessError, "0001:0001");

INSTANTIATE_TEST_SUITE_P(
    Cases, OddDirectoryName,
    ::testing::Values(
        OddNameCase{"Fifo",
                    [](const Directory& dir) {
                        ASSERT_EQ(mkfifo(pathIn(dir, directoryFileName).c_str(), 0644), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkToDevZero",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("/dev/zero", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkToDevNull",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("/dev/null", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkLoop",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("other.dat", pathIn(dir, directoryFileName).c_str()), 0);
                        ASSERT_EQ(symlink(directoryFileName, pathIn(dir, "other.dat").c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"LinkToItself",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink(directoryFileName, pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    openAccessError},
        OddNameCase{"Socket",
                    [](const Directory& dir) {
                        // A bound socket's name stays after its descriptor is closed.
                        const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
                        ASSERT_GE(fd, 0);
                        sockaddr_un address{};
                        address.sun_family = AF_UNIX;
                        const std::string path = pathIn(dir, directoryFileName);
                        ASSERT_LT(path.size(), sizeof address.sun_path);
                        std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
                        ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
                        close(fd);
                    },
                    openAccessError},
        OddNameCase{"DanglingLink",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("missing/target.dat", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    report(fixed::fileNotFound, "0001:0001")},
        OddNameCase{"DanglingLinkIntoTheFolder",
                    [](const Directory& dir) {
                        ASSERT_EQ(symlink("target.dat", pathIn(dir, directoryFileName).c_str()), 0);
                    },
                    report(fixed::fileNotFound, "0001:0001")}),
    [](const ::testing::TestParamInfo<OddNameCase>& paramInfo) { return std::string(paramInfo.param.name); });

TEST(OddDirectoryNameEffects, NothingIsWrittenIntoAFifoOrThroughADanglingLink) {
    const Directory dir = makeTempDir();
    const std::string fifo = pathIn(dir, directoryFileName);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // Held open for reading by the test, so a write by the tool would stay in the pipe.
    const int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    EXPECT_EQ(runPiped(dir.path, "name\r").out, openAccessError);
    char byte;
    EXPECT_EQ(read(reader, &byte, 1), 0) << "the tool wrote into the FIFO";
    close(reader);

    const Directory other = makeTempDir();
    ASSERT_EQ(symlink("target.dat", pathIn(other, directoryFileName).c_str()), 0);
    EXPECT_EQ(runPiped(other.path, "name\r").out, report(fixed::fileNotFound, "0001:0001"));
    EXPECT_FALSE(fileExists(pathIn(other, "target.dat"))) << "the link's target was created";
}

// ---- A read error in the middle of the file ----

TEST(ReadFault, DeviceErrorInTheMiddleEndsTheScanWithItsReport) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = namedRecords(10);
    writeRecords(dir, records);
    RunOptions options;
    // Record 6 cannot be read: the five before it are listed, then the report.
    options.environment = {std::string("LD_PRELOAD=") + TOLVAR_READ_SHIM,
                           "TOLVAR_EIO_OFFSET=" + std::to_string(5 * recordLength + 20),
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const PipedRun run = runPiped(dir.path, "name\r", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(resultLines(run.out), listedLines(std::vector<Record>(records.begin(), records.begin() + 5)));
    const std::string expectedEnd = listedLine(records[4]) + "\r\n" + report(fixed::deviceIoError, "0006:0001");
    ASSERT_GE(run.out.size(), expectedEnd.size()) << run.out;
    EXPECT_EQ(run.out.substr(run.out.size() - expectedEnd.size()), expectedEnd) << run.out;
    EXPECT_EQ(readFile(pathIn(dir, directoryFileName)), bytesOf(records));
}

TEST(ReadFault, TheShimFailsOnlyTheReadThatTouchesItsOffset) {
    // Past the file's end nothing is read, so the shim changes nothing there.
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(3));
    RunOptions options;
    options.environment = {std::string("LD_PRELOAD=") + TOLVAR_READ_SHIM,
                           "TOLVAR_EIO_OFFSET=" + std::to_string(10 * recordLength),
                           "ASAN_OPTIONS=verify_asan_link_order=0"};
    const PipedRun run = runPiped(dir.path, "name\r", options);
    EXPECT_EQ(resultLines(run.out), listedLines(namedRecords(3)));
    EXPECT_EQ(run.out.find(fixed::reportLocation), std::string::npos) << run.out;
}

// ---- Where the missing file cannot be made ----

// A tmpfs mounted for one test, unmounted at its end.
struct Mount {
    std::string path;
    bool mounted = false;
    ~Mount() {
        if (mounted) umount2(path.c_str(), MNT_DETACH);
    }
};

// Mounts a tmpfs on a fresh folder; the reason when it cannot.
std::optional<std::string> mountTmpfs(Mount& mount, const Directory& dir, const std::string& options) {
    mount.path = pathIn(dir, "fs");
    if (mkdir(mount.path.c_str(), 0755) != 0) return std::string("cannot make the mount point");
    if (::mount("tolvar-test", mount.path.c_str(), "tmpfs", 0, options.c_str()) != 0) {
        return std::string("needs root: mounting a tmpfs takes CAP_SYS_ADMIN (") + std::strerror(errno) + ")";
    }
    mount.mounted = true;
    return std::nullopt;
}

TEST(CannotCreate, FolderWithoutWritePermission) {
    const Directory dir = makeTempDir();
    const std::string folder = pathIn(dir, "locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0555), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    RunOptions options;
    options.asNobody = true;  // root could write there anyway
    const PipedRun run = runPiped(folder, "name\r", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, report(fixed::pathFileAccessError, "0001:0001"));
    EXPECT_FALSE(fileExists(pathIn(Directory{folder}, directoryFileName)));
}

TEST(CannotCreate, ReadOnlyFolderStillSearchesAnExistingFile) {
    const Directory dir = makeTempDir();
    const std::string folder = pathIn(dir, "locked");
    ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
    writeRecords(Directory{folder}, namedRecords(3));
    ASSERT_EQ(chmod(pathIn(Directory{folder}, directoryFileName).c_str(), 0444), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
    RunOptions options;
    options.asNobody = true;
    const PipedRun run = runPiped(folder, "name\r", options);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(resultLines(run.out), listedLines(namedRecords(3))) << run.out;
}

TEST(CannotCreate, ReadOnlyFileSystem) {
    const Directory dir = makeTempDir();
    Mount mount;
    if (const auto reason = mountTmpfs(mount, dir, "size=64k")) GTEST_SKIP() << *reason;
    // One folder with a directory file, one without; then the whole file system read-only.
    const Directory withFile{mount.path + "/with"};
    const Directory without{mount.path + "/without"};
    ASSERT_EQ(mkdir(withFile.path.c_str(), 0755), 0);
    ASSERT_EQ(mkdir(without.path.c_str(), 0755), 0);
    writeRecords(withFile, namedRecords(3));
    if (::mount(nullptr, mount.path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) != 0) {
        GTEST_SKIP() << "cannot remount the tmpfs read-only: " << std::strerror(errno);
    }
    // A write-protected medium where the file is missing: the device-error report.
    const PipedRun missing = runPiped(without.path, "name\r");
    EXPECT_EQ(missing.status, 0);
    EXPECT_EQ(missing.out, report(fixed::permissionDenied, "0001:0001"));
    EXPECT_FALSE(fileExists(pathIn(without, directoryFileName)));
    // An existing file is opened for reading only and searched normally.
    const PipedRun present = runPiped(withFile.path, "name\r");
    EXPECT_EQ(present.status, 0);
    EXPECT_EQ(resultLines(present.out), listedLines(namedRecords(3))) << present.out;
}

TEST(CannotCreate, FullFileSystem) {
    const Directory dir = makeTempDir();
    Mount mount;
    if (const auto reason = mountTmpfs(mount, dir, "size=64k,nr_inodes=8")) GTEST_SKIP() << *reason;
    const Directory blocksFull{mount.path + "/blocks"};
    ASSERT_EQ(mkdir(blocksFull.path.c_str(), 0755), 0);
    // Every block taken: an empty file still fits, as it needs no block.
    {
        const int fd = open(pathIn(blocksFull, "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        const std::string chunk(4096, 'x');
        while (write(fd, chunk.data(), chunk.size()) > 0) {
        }
        EXPECT_EQ(errno, ENOSPC);
        close(fd);
    }
    const PipedRun emptyMade = runPiped(blocksFull.path, "name\r");
    EXPECT_EQ(emptyMade.status, 0);
    EXPECT_EQ(emptyMade.out.find(fixed::reportLocation), std::string::npos) << emptyMade.out;
    EXPECT_NE(emptyMade.out.find("Search String: name"), std::string::npos) << emptyMade.out;
    EXPECT_TRUE(resultLines(emptyMade.out).empty());
    EXPECT_EQ(readFile(pathIn(blocksFull, directoryFileName)), "");

    // Every inode taken: the folder has no room for another entry.
    const Directory entriesFull{mount.path + "/entries"};
    ASSERT_EQ(mkdir(entriesFull.path.c_str(), 0755), 0);
    for (int i = 0; i < 100; ++i) {
        const int fd = open(pathIn(entriesFull, std::to_string(i) + ".entry").c_str(), O_WRONLY | O_CREAT, 0644);
        if (fd < 0) {
            ASSERT_EQ(errno, ENOSPC);
            break;
        }
        close(fd);
    }
    const PipedRun noRoom = runPiped(entriesFull.path, "name\r");
    EXPECT_EQ(noRoom.status, 0);
    EXPECT_EQ(noRoom.out, report(fixed::tooManyFiles, "0001:0001"));
    EXPECT_FALSE(fileExists(pathIn(entriesFull, directoryFileName)));
}

// ---- Every byte value in the records ----

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Record v holds byte v in its name and 255 - v in its number; its number
// starts with its id, which stands in the output whatever the other bytes do.
std::vector<Record> byteRecords() {
    std::vector<Record> records;
    for (int v = 0; v <= 255; ++v) {
        char id[16];
        std::snprintf(id, sizeof id, "ID-%03d ", v);
        records.push_back({std::string("Byte ") + static_cast<char>(v) + " of 256", id + std::string(1, static_cast<char>(255 - v))});
    }
    return records;
}

// The ids of the listed records, in order.
std::vector<int> listedIds(const std::string& out) {
    std::vector<int> ids;
    for (std::size_t at = out.find("  ID-"); at != std::string::npos; at = out.find("  ID-", at + 1)) {
        ids.push_back(std::atoi(out.substr(at + 5, 3).c_str()));
    }
    return ids;
}

TEST(EveryByteValue, EachSearchByteListsExactlyTheNamesThatHoldItIgnoringTheCaseOfAToZ) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = byteRecords();
    writeRecords(dir, records);
    // Every byte that a redirected input enters as a character and the item
    // rules keep as it is (a blank alone is an empty item, which lists all).
    std::vector<int> searchBytes = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
    for (int b = 32; b <= 255; ++b) {
        if (b != '"' && b != ',') searchBytes.push_back(b);
    }
    for (const int b : searchBytes) {
        SCOPED_TRACE("search byte " + std::to_string(b));
        const std::string item = b == ' ' ? std::string() : std::string(1, static_cast<char>(b));
        std::vector<int> expected;
        for (int v = 0; v <= 255; ++v) {
            const std::string name = recordBytes(records[static_cast<std::size_t>(v)]).substr(0, recordNameWidth);
            if (upper(name).find(upper(item)) != std::string::npos) expected.push_back(v);
        }
        // A key for every page stop.
        const PipedRun run = runPiped(dir.path, std::string(1, static_cast<char>(b)) + "\r" + std::string(20, ' '));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(listedIds(run.out), expected);
        EXPECT_EQ(run.out.find(fixed::reportLocation), std::string::npos);
    }
}

TEST(EveryByteValue, RedirectedOutputSendsEachByteAsStoredExceptZeroAndLineEnds) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = byteRecords();
    writeRecords(dir, records);
    const PipedRun run = runPiped(dir.path, "\r" + std::string(20, ' '));
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(listedIds(run.out).size(), 256u);
    for (int v = 0; v <= 255; ++v) {
        SCOPED_TRACE("record " + std::to_string(v));
        auto sent = [](int byte) {
            if (byte == 0) return std::string();
            if (byte == 10 || byte == 13) return std::string("\r\n");
            return std::string(1, static_cast<char>(byte));
        };
        char id[16];
        std::snprintf(id, sizeof id, "ID-%03d ", v);
        const std::string line = "Byte " + sent(v) + " of 256" + std::string(recordNameWidth - 13, ' ') + "  " + id +
                                 sent(255 - v) + std::string(recordNumberWidth - 8, ' ') + "\r\n";
        EXPECT_NE(run.out.find(line), std::string::npos);
    }
}

// Replays the flow on the in-process console model: an empty search, then
// records listed, the page prompt after every sixteenth, stopping at the
// page stop number stop (0: run to the end).
void replayFlow(const std::vector<Record>& records, int stop) {
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, 1, 1);
    auto drawBanner = [] {
        console::clearScreen();
        const char* rows[] = {fixed::title, fixed::noticeLine1, fixed::noticeLine2, fixed::noticeLine3};
        for (int r = 1; r <= 4; ++r) {
            console::setCursorRow(r);
            console::printLine(rows[r - 1]);
        }
    };
    auto drawSearchLine = [] {
        console::setCursorRow(5);
        console::printLine(std::string(79, ' '));
        console::setCursorRow(5);
        console::printText(fixed::searchLabel);
        console::printLine("");
        console::setCursorRow(6);
        console::printLine("");
    };
    drawBanner();
    console::setCursorRow(5);
    for (const char byte : std::string(fixed::searchPrompt)) console::putChar(static_cast<std::uint8_t>(byte));
    console::putChar(13);
    drawSearchLine();
    int listed = 0;
    int stops = 0;
    for (const Record& record : records) {
        const std::string bytes = recordBytes(record);
        console::printText(bytes.substr(0, recordNameWidth));
        console::printText("  ");
        console::printLine(bytes.substr(recordNameWidth));
        if (++listed == pageSize) {
            listed = 0;
            console::setCursorRow(fixed::pagePromptRow);
            console::printLine(pagePromptText);
            if (++stops == stop) return;
            drawBanner();
            drawSearchLine();
        }
    }
}

class EveryByteOnScreen : public ScreenTest {};

// The terminal shows every byte value of names and numbers as the console
// model does: control bytes act, every other byte is its code page 437 glyph.
TEST_F(EveryByteOnScreen, PagesMatchTheConsoleModel) {
    // Names run through all 256 values, 30 at a time; numbers through all
    // values from 128 on, 15 at a time.
    std::vector<Record> records;
    for (int k = 0; k < 18; ++k) {
        std::string name;
        std::string number;
        for (int i = 0; i < recordNameWidth; ++i) name.push_back(static_cast<char>((k * recordNameWidth + i) % 256));
        for (int j = 0; j < recordNumberWidth; ++j) {
            number.push_back(static_cast<char>((128 + k * recordNumberWidth + j) % 256));
        }
        records.push_back({name, number});
    }
    const Directory dir = makeTempDir();
    writeRecords(dir, records);
    Session session = startTool(dir);
    ASSERT_TRUE(waitForText(session, "Search for -"));
    sendKeys(session, {"Enter"});

    replayFlow(records, 1);
    const std::vector<std::string> firstPage = modelScreen();
    EXPECT_TRUE(waitUntil(
        session, [&](const std::vector<std::string>& rows) { return screenDifferences(rows, firstPage).empty(); },
        defaultTimeout, "the first page as the model shows it"))
        << screenDifferences(screen(session), firstPage);

    sendKeys(session, {"Space"});
    ASSERT_TRUE(waitForExit(session).has_value());
    replayFlow(records, 0);
    const std::vector<std::string> lastPage = modelScreen();
    EXPECT_EQ(screenDifferences(screen(session), lastPage), "");
}

// ---- A paste far past the line's limit ----

class LongPaste : public ScreenTest {};

// The line as the screen shows it from the cell at (row, column) on, over
// count rows of 80 cells.
std::string lineFrom(const std::vector<std::string>& rows, int row, int column, int count) {
    std::string text;
    for (int r = row; r < row + count && r <= static_cast<int>(rows.size()); ++r) {
        std::string cells = rows[static_cast<std::size_t>(r - 1)];
        cells.resize(80, ' ');
        text += cells;
    }
    text = text.substr(static_cast<std::size_t>(column - 1));
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

bool isSubsequence(const std::string& part, const std::string& whole) {
    std::size_t at = 0;
    for (const char c : part) {
        at = whole.find(c, at);
        if (at == std::string::npos) return false;
        ++at;
    }
    return true;
}

TEST_F(LongPaste, TenThousandCharactersKeepTheLimitRingTheBellAndLoseNothingAccepted) {
    const Directory dir = makeTempDir();
    writeRecords(dir, {});
    Session session = startTool(dir);
    ASSERT_TRUE(waitForText(session, "Search for -"));
    // Letters only, in a pattern that shows where each stood.
    std::string paste;
    for (int i = 0; i < 10000; ++i) paste.push_back(static_cast<char>('a' + (i * 7 + i / 26) % 26));
    typeText(session, paste);
    // Home comes after the whole paste: once the cursor stands behind the
    // prompt, every pasted character has been handled.
    sendKeys(session, {"Home"});
    ASSERT_TRUE(waitUntil(
        session,
        [&](const std::vector<std::string>&) {
            const CursorInfo at = cursor(session);
            return at.row == 5 && at.column == 14 && at.visible && bellCount(session) > 0;
        },
        60s, "the cursor back behind the prompt after the paste, and a bell"));
    const std::string typed = lineFrom(screen(session), 5, 14, 4);
    EXPECT_LE(typed.size(), 255u);
    // Batches of up to 16 are refused whole: at least 240 got in.
    EXPECT_GE(typed.size(), 240u);
    EXPECT_TRUE(isSubsequence(typed, paste)) << typed;
    EXPECT_EQ(typed.substr(0, 16), paste.substr(0, 16));

    // Still responsive: Enter takes the line, which the search line shows
    // again from row 6 (it does not fit beside the label).
    sendKeys(session, {"Enter"});
    ASSERT_EQ(waitForExit(session, 30s), std::optional<int>(0));
    const std::vector<std::string> rows = screen(session);
    // Row 5 is blanked through column 79 only: column 80 keeps the echo.
    ASSERT_GT(typed.size(), 66u);
    EXPECT_EQ(rows[4], "Search String:" + std::string(65, ' ') + typed[66]);
    EXPECT_EQ(lineFrom(rows, 6, 1, 4), typed);
}

// ---- The terminal goes away in the middle of a page ----

struct PtyRun {
    pid_t pid = -1;  // until it has been waited for
    int master = -1;
    std::string out;

    PtyRun() = default;
    PtyRun(const PtyRun&) = delete;
    PtyRun& operator=(const PtyRun&) = delete;
    PtyRun(PtyRun&& other) noexcept : pid(other.pid), master(other.master), out(std::move(other.out)) {
        other.pid = other.master = -1;
    }
    ~PtyRun() {
        if (master >= 0) close(master);
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Runs the tool on a pseudo-terminal of its own, answering its start-up
// queries as a terminal does; blockHangup keeps SIGHUP blocked in the tool,
// so that only the failing reads tell it that the terminal is gone.
PtyRun startOnPty(const std::string& dir, bool blockHangup) {
    PtyRun run;
    winsize size{};
    size.ws_col = 80;
    size.ws_row = 25;
    run.pid = forkpty(&run.master, nullptr, nullptr, &size);
    if (run.pid < 0) throw std::runtime_error("forkpty failed");
    if (run.pid == 0) {
        if (blockHangup) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, SIGHUP);
            sigprocmask(SIG_BLOCK, &set, nullptr);
        }
        execToolIn(dir, "xterm-256color");
    }
    return run;
}

bool readPtyUntil(PtyRun& run, const std::string& text, std::chrono::milliseconds timeout = runTimeout) {
    const auto deadline = Clock::now() + timeout;
    bool answered = false;
    while (run.out.find(text) == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{run.master, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        char buffer[4096];
        const ssize_t got = read(run.master, buffer, sizeof buffer);
        if (got <= 0) return false;
        run.out.append(buffer, static_cast<std::size_t>(got));
        if (!answered && run.out.find("\x1b[c") != std::string::npos) {
            const std::string answers = "\x1b[1;1R\x1b[?62c";
            EXPECT_EQ(write(run.master, answers.data(), answers.size()), static_cast<ssize_t>(answers.size()));
            answered = true;
        }
    }
    return true;
}

class TerminalGone : public ::testing::TestWithParam<bool> {};

TEST_P(TerminalGone, AtAPageStopTheRunEndsPromptlyWithoutSpinning) {
    const bool blockHangup = GetParam();
    const Directory dir = makeTempDir();
    writeRecords(dir, namedRecords(40));
    PtyRun run = startOnPty(dir.path, blockHangup);
    ASSERT_TRUE(readPtyUntil(run, "Search for -")) << run.out;
    ASSERT_EQ(write(run.master, "name\r", 5), 5);
    ASSERT_TRUE(readPtyUntil(run, pagePromptText)) << run.out;
    // The terminal closes: its last holder lets go of the master side.
    close(run.master);
    run.master = -1;
    const auto closed = Clock::now();
    int status = 0;
    rusage usage{};
    pid_t ended = 0;
    while ((ended = wait4(run.pid, &status, WNOHANG, &usage)) == 0 && Clock::now() - closed < 10s) {
        std::this_thread::sleep_for(5ms);
    }
    if (ended != run.pid) FAIL() << "the tool did not end after its terminal was closed";
    run.pid = -1;
    const double cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                              static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // A busy loop on the dead terminal would burn the whole wait.
    EXPECT_LT(cpuSeconds, 2.0);
    if (blockHangup) {
        EXPECT_TRUE(WIFEXITED(status)) << "status " << status;
    } else {
        EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGHUP)) << "status " << status;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, TerminalGone, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& paramInfo) {
                             return std::string(paramInfo.param ? "ReadsFailWithHangupBlocked" : "Hangup");
                         });

}  // namespace
}  // namespace e2e
