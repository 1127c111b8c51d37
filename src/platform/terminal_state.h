// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal layer's own record, kept once for its files (terminal.cpp
// and terminal_questions.cpp) and for nothing above them: the terminal's
// description as it is filled, and what was changed on the terminal.
#pragma once

#include <termios.h>

#include "platform/terminal.h"

namespace platform {

// The description that platform::terminal shows to everyone.
extern TerminalInfo terminalState;

// What was changed on the terminal, so that every end can undo exactly that.
struct TerminalChanges {
    termios saved{};
    bool rawMode = false;     // the keyboard's modes are changed
    bool kittyPushed = false;
};

extern TerminalChanges terminalChanges;

}  // namespace platform
