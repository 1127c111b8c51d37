// SPDX-License-Identifier: GPL-2.0-or-later
// Another program's lease on the directory file: a read lease refuses the
// levels that write, so the open steps down to read-only access and the
// search runs; a write lease refuses every level.
#include <string>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "harness.h"

namespace e2e {
namespace {

// A helper process that holds a lease on a file until it is killed.
struct LeaseHolder {
    pid_t pid = -1;

    LeaseHolder() = default;
    LeaseHolder(const LeaseHolder&) = delete;
    LeaseHolder& operator=(const LeaseHolder&) = delete;
    ~LeaseHolder() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
};

// Starts the holder and returns once it holds the lease (true), or has
// failed to take it (false, with the reason in why).
bool holdLease(LeaseHolder& holder, const std::string& path, int leaseType, std::string& why) {
    int ready[2];
    if (pipe(ready) != 0) {
        why = "pipe failed";
        return false;
    }
    holder.pid = fork();
    if (holder.pid < 0) {
        why = "fork failed";
        return false;
    }
    if (holder.pid == 0) {
        close(ready[0]);
        // A lease break is announced by SIGIO, whose default ends the process.
        signal(SIGIO, SIG_IGN);
        const int fd = open(path.c_str(), leaseType == F_RDLCK ? O_RDONLY : O_RDWR);
        const char answer = fd >= 0 && fcntl(fd, F_SETLEASE, leaseType) == 0 ? 'y' : 'n';
        if (write(ready[1], &answer, 1) != 1) _exit(1);
        for (;;) pause();
    }
    close(ready[1]);
    char answer = 0;
    const bool got = read(ready[0], &answer, 1) == 1;
    close(ready[0]);
    if (!got || answer != 'y') why = "the helper could not take the lease";
    return got && answer == 'y';
}

const std::vector<Record> records = {{"Ann Example", "555 0101"}, {"Bob Sample", "555 0102"}};

TEST(LeasedDirectory, ReadLeaseStepsDownToReadOnlyAndSearches) {
    const Directory dir = makeTempDir();
    writeRecords(dir, records);
    const std::string before = readFile(pathIn(dir, directoryFileName));
    LeaseHolder holder;
    std::string why;
    ASSERT_TRUE(holdLease(holder, pathIn(dir, directoryFileName), F_RDLCK, why)) << why;

    const RunResult run = runRedirected(dir, "sample\r");
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out.find(fixed::permissionDenied), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Bob Sample"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("Ann Example"), std::string::npos) << run.out;
    EXPECT_EQ(readFile(pathIn(dir, directoryFileName)), before);
}

TEST(LeasedDirectory, WriteLeaseRefusesEveryLevel) {
    const Directory dir = makeTempDir();
    writeRecords(dir, records);
    LeaseHolder holder;
    std::string why;
    ASSERT_TRUE(holdLease(holder, pathIn(dir, directoryFileName), F_WRLCK, why)) << why;

    const RunResult run = runRedirected(dir, "sample\r");
    EXPECT_EQ(run.status, 0);
    const std::string report = std::string("\r\n") + fixed::permissionDenied + fixed::reportLocation + "0001:0001\r\n";
    EXPECT_EQ(run.out, report);
}

}  // namespace
}  // namespace e2e
