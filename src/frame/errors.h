// SPDX-License-Identifier: GPL-2.0-or-later
// The run frame's error path: the calls that end a run with a report, a
// break or at once, and the handler of the console's failures. The console
// calls none of it; it fails through the handler startRun installs.
#pragma once

#include <cstdint>
#include <utility>

#include "console/failure.h"
#include "platform/run_errors.h"

namespace frame {

// The place in the main flow just behind the call being made, reported as
// "SSSS:OOOO". The main flow gives each call that can fail its own pair.
struct Location {
    std::uint16_t segment;
    std::uint16_t offset;
};

// Marks the call the main flow is about to make: a failure from here on, up
// to the next mark, is reported at its address.
void at(Location location);

// One step of the main flow: the segment its calls share, each call with
// an offset of its own.
struct Step {
    std::uint16_t segment;

    // The address of the step's call at offset.
    constexpr Location location(std::uint16_t offset) const { return {segment, offset}; }

    // One statement of the step made at its address: the mark, then the
    // statement, whose result it returns. The statement's own arguments are
    // reckoned after the mark, so a failure among them is reported there too.
    template <typename Statement>
    decltype(auto) call(std::uint16_t offset, Statement&& statement) const {
        at(location(offset));
        return std::forward<Statement>(statement)();
    }
};

// The numbered errors and their texts (errorText), named in this namespace too.
using namespace platform::runErrors;

// The ends of the run. None returns.
[[noreturn]] void reportRunError(int code);
[[noreturn]] void breakRun();
[[noreturn]] void exitSequence();

// The console's failures, as the handler startRun installs: a numbered
// error is reported, the break key breaks the run, an ended input at a page
// stop ends it in order, and a refused write to standard output ends it
// quietly when the reader has gone (EPIPE) and with "Device I/O error" at
// the call being made otherwise.
[[noreturn]] void consoleFailed(console::Failure failure);

}  // namespace frame
