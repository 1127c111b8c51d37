// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "tolvar-dir/standard_output.h"

namespace dirtool {
namespace {

// A descriptor for the output under test, closed by the test.
struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

// The failed write's own reason is told, whatever failed after it.
TEST(StandardOutputTest, AFailedWriteKeepsItsOwnReason) {
    const struct {
        const char* path;
        int flags;
        std::string message;
    } cases[] = {
        {"/dev/full", O_WRONLY, "tolvar-dir: write error: No space left on device\n"},
        // A descriptor open for reading only refuses every write.
        {"/dev/null", O_RDONLY, "tolvar-dir: write error: Bad file descriptor\n"},
    };
    for (const auto& c : cases) {
        const Descriptor output{::open(c.path, c.flags | O_CLOEXEC)};
        ASSERT_GE(output.fd, 0) << c.path;
        StandardOutput sink(output.fd);
        std::ostream out(&sink);
        // More than the buffer holds, so that a write happens while the command runs.
        out << std::string(100000, 'x');
        EXPECT_FALSE(out) << c.path;
        // A later call that fails for another reason leaves errno different.
        EXPECT_LT(::access("/nonexistent/file", F_OK), 0);
        std::ostringstream err;
        EXPECT_EQ(finishStandardOutput(0, out, sink, err), 1) << c.path;
        EXPECT_EQ(err.str(), c.message);
    }
}

TEST(StandardOutputTest, AFailureAtTheLastFlushIsReported) {
    const Descriptor output{::open("/dev/full", O_WRONLY | O_CLOEXEC)};
    ASSERT_GE(output.fd, 0);
    StandardOutput sink(output.fd);
    std::ostream out(&sink);
    out << "one line\n";
    EXPECT_TRUE(out);  // still in the buffer
    std::ostringstream err;
    // find's 2 for any trouble stays.
    EXPECT_EQ(finishStandardOutput(2, out, sink, err), 2);
    EXPECT_EQ(err.str(), "tolvar-dir: write error: No space left on device\n");
}

TEST(StandardOutputTest, WithoutAKnownReasonTheErrorIsSaidAlone) {
    const Descriptor output{::open("/dev/null", O_WRONLY | O_CLOEXEC)};
    ASSERT_GE(output.fd, 0);
    StandardOutput sink(output.fd);
    std::ostream out(&sink);
    // The stream failed, but no write of it did.
    out.setstate(std::ios::badbit);
    errno = ENOENT;
    std::ostringstream err;
    EXPECT_EQ(finishStandardOutput(0, out, sink, err), 1);
    EXPECT_EQ(err.str(), "tolvar-dir: write error\n");
}

TEST(StandardOutputTest, EveryByteGoesOutInOrder) {
    int ends[2];
    ASSERT_EQ(::pipe(ends), 0);
    const Descriptor reading{ends[0]};
    std::string expected;
    {
        StandardOutput sink(ends[1]);
        std::ostream out(&sink);
        // Pieces below, at and above the buffer's size.
        for (const std::size_t size : {std::size_t{1}, std::size_t{8191}, std::size_t{8192}, std::size_t{20000}}) {
            const std::string piece(size, static_cast<char>('a' + size % 26));
            out << piece << '\n';
            expected += piece + '\n';
        }
        std::ostringstream err;
        // It closes the descriptor once all is out.
        EXPECT_EQ(finishStandardOutput(0, out, sink, err), 0);
        EXPECT_EQ(err.str(), "");
    }
    std::string got;
    char buffer[4096];
    ssize_t length = 0;
    while ((length = ::read(reading.fd, buffer, sizeof buffer)) > 0) got.append(buffer, static_cast<std::size_t>(length));
    EXPECT_EQ(got, expected);
}

}  // namespace
}  // namespace dirtool
