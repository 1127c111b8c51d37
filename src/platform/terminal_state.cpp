// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/terminal_state.h"

namespace platform {

TerminalInfo terminalState;
TerminalChanges terminalChanges;

}  // namespace platform
