// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir's standard output: one buffer in front of the descriptor that
// keeps the reason of the write that failed, and the end of every run that
// reports it.
#pragma once

#include <array>
#include <cstddef>
#include <iosfwd>
#include <streambuf>

namespace dirtool {

// The buffer the output stream writes through, the standard library's one
// place to put it. Every write of standard output passes drainOutput, which
// records the errno of the first that fails; the stream then goes bad and
// writes nothing more.
struct StandardOutput : std::streambuf {
    explicit StandardOutput(int descriptor);
    StandardOutput(const StandardOutput&) = delete;
    StandardOutput& operator=(const StandardOutput&) = delete;

    int fd;
    int failure = 0;  // the errno of the write that failed; 0 while none has
    std::array<char, 8192> buffer{};

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* bytes, std::streamsize length) override;
    int sync() override;
};

// The end of every run, out being standard output written through output:
// the run fails with a message when out could not be written, whatever the
// command did, with the reason of the failed write, or "write error" alone
// when none is known; the status is then at least 1 (find keeps its 2 for
// any trouble).
int finishStandardOutput(int status, std::ostream& out, const StandardOutput& output, std::ostream& err);

}  // namespace dirtool
