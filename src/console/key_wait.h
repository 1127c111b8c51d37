// SPDX-License-Identifier: GPL-2.0-or-later
// The one wait for a key, for the editor, the page stop and the pause.
#pragma once

namespace console {

// How the cursor shows while a key is awaited: hidden, or in the editor's
// shape for the mode.
enum class WaitCursor { hidden, overwrite, insert };

// Returns once a key may be taken, costing nothing while it waits. It sends
// what was written, draws the display again after a resize or a resume, and
// shows the cursor meanwhile when asked. With a redirected standard input
// it returns once the next byte may be read. A reader of a piped standard
// output that goes away meanwhile ends the run, as a refused write does.
void waitForKey(WaitCursor cursor = WaitCursor::hidden);
// Waits for any key and takes it: the pause after a report.
void takeAnyKey();

}  // namespace console
