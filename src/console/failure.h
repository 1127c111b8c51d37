// SPDX-License-Identifier: GPL-2.0-or-later
// How a console operation that fails ends the run: through the one handler
// the run frame installs at start-up. The console knows nothing else of the
// frame, and the frame's end of the run never comes back here.
#pragma once

namespace console {

enum class FailureKind {
    numberedError,  // code: the error's number
    breakKey,       // Ctrl+Break while the search text is typed
    inputEnded,     // a redirected standard input ended at a page stop
    outputRefused,  // code: the host's errno for a refused write to standard output
};

struct Failure {
    FailureKind kind;
    int code;
};

// Never returns: it ends the run.
using FailureHandler = void (*)(Failure failure);

void setFailureHandler(FailureHandler handler);
[[noreturn]] void fail(Failure failure);

[[noreturn]] inline void raiseError(int number) { fail({FailureKind::numberedError, number}); }

}  // namespace console
