// SPDX-License-Identifier: GPL-2.0-or-later
// Keys typed while a page is still being listed, on a pseudo-terminal: they
// wait and are taken at the page stop, and the Escape timeout tells them
// apart by when they were typed, not by when the stop gets to them.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include "fixed_texts.h"
#include "pty_tool.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

class TypedWhileListing : public PtyTest {};

constexpr int firstMatches = 15;
// Records no search text matches (all bytes 0), between the fifteenth match
// and the sixteenth: seconds of scanning, in which the keys are typed.
constexpr long long emptyRecords = 10'000'000;

std::string personName(int n) { return "Person " + std::to_string(100 + n); }

// veskaro.dat: fifteen matches, the empty records (a hole in the file,
// which costs no disk room), then two more matches.
void writeLongDirectory(const Directory& dir) {
    const std::string path = pathIn(dir, directoryFileName);
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    std::string head;
    for (int n = 1; n <= firstMatches; ++n) head += recordBytes({personName(n), "555-" + std::to_string(1000 + n)});
    const std::string tail = recordBytes({personName(16), "555-1016"}) + recordBytes({personName(17), "555-1017"});
    const off_t tailAt = static_cast<off_t>((firstMatches + emptyRecords) * fixed::recordLength);
    const bool written = write(fd, head.data(), head.size()) == static_cast<ssize_t>(head.size()) &&
                         pwrite(fd, tail.data(), tail.size(), tailAt) == static_cast<ssize_t>(tail.size());
    close(fd);
    ASSERT_TRUE(written) << path;
}

// Takes what the tool has written so far, without waiting for more.
void readWaiting(PtyTool& tool) {
    for (;;) {
        pollfd ready{tool.master, POLLIN, 0};
        if (poll(&ready, 1, 0) <= 0) return;
        char buffer[4096];
        const ssize_t got = read(tool.master, buffer, sizeof buffer);
        if (got <= 0) return;
        tool.out.append(buffer, static_cast<std::size_t>(got));
    }
}

// The keys, each written on its own, with the gap before the next.
struct TypedKey {
    std::string bytes;
    std::chrono::milliseconds gapAfter;
};

struct ListingCase {
    const char* name;
    std::vector<TypedKey> keys;
    bool endsAtTheStop;  // else the stop goes on to the second page
};

TEST_F(TypedWhileListing, KeysWaitForTheStopAndKeepWhenTheyCame) {
    const std::vector<ListingCase> cases = {
        // Half a second apart: Escape, then x, which the stop never takes.
        {"Esc, x half a second later", {{"\x1b", 500ms}, {"x", 0ms}}, true},
        // In one write: Alt+X, a key that goes on.
        {"Esc and x together", {{"\x1bx", 0ms}}, false},
        {"Esc alone", {{"\x1b", 0ms}}, true},
    };
    for (const ListingCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Directory folder = makeTempDir();
        writeLongDirectory(folder);
        PtyTool run;
        startOnPty(run, folder.path, terminals::vt220);
        ASSERT_TRUE(readUntil(run, "Search for -")) << visible(run.out);
        typeOnPty(run, "person\r");
        // The fifteenth match is listed: the scan is in the empty records.
        ASSERT_TRUE(readUntil(run, personName(firstMatches))) << visible(run.out);
        for (const TypedKey& key : c.keys) {
            typeOnPty(run, key.bytes);
            // Input timing: the gap between two keys is part of the case.
            std::this_thread::sleep_for(key.gapAfter);
        }
        // The keys must have come before the stop, or the case tested
        // nothing: at a stop with no key waiting, the prompt is sent.
        readWaiting(run);
        ASSERT_EQ(run.out.find(fixed::pagePrompt), std::string::npos)
            << "the page stop came before the keys were typed";
        const int status = readToEnd(run);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const bool secondPage = run.out.find(personName(17)) != std::string::npos;
        EXPECT_EQ(secondPage, !c.endsAtTheStop) << visible(run.out);
        if (c.endsAtTheStop) {
            // The first page stays, with the sixteenth match and the prompt.
            EXPECT_NE(run.out.find(personName(16)), std::string::npos) << visible(run.out);
            EXPECT_NE(run.out.find(fixed::pagePrompt), std::string::npos) << visible(run.out);
        }
    }
}

}  // namespace
}  // namespace e2e
