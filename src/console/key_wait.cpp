// SPDX-License-Identifier: GPL-2.0-or-later
// The one wait for a key. It sleeps in the kernel (poll) until a key, a
// signal or the end of standard output's reader comes.
#include "console/key_wait.h"

#include <cerrno>

#include "console/screen.h"
#include "console/failure.h"
#include "console/streams.h"
#include "platform/run_errors.h"
#include "platform/display.h"
#include "platform/keyboard.h"

namespace console {
namespace {

void showCursor(WaitCursor cursor) {
    const ConsoleState& s = consoleState;
    platform::displayShowCursor(s.screen, s.cursorRow, displayCursorColumn(),
                                cursor == WaitCursor::insert ? platform::CursorShape::insert
                                                             : platform::CursorShape::overwrite);
    flushOutput();
}

// A reader of standard output that went away while the run waited ends it
// as a refused write would: at once and quietly.
void endIfOutputReaderGone() {
    if (platform::outputReaderGone()) fail({FailureKind::outputRefused, EPIPE});
}

// What was written shows first; the read of the next byte waits then.
void waitForInputByte() {
    flushOutput();
    platform::waitForInputByte();
    endIfOutputReaderGone();
}

void waitForKeyboard(WaitCursor cursor) {
    // The editor sends its echo only when no key is waiting, so that keys
    // typed ahead are entered in batches; the other waits send at once.
    if (cursor == WaitCursor::hidden) {
        flushOutput();
        serviceRedraw();
    }
    if (platform::keyWaiting()) return;
    if (cursor != WaitCursor::hidden) showCursor(cursor);
    do {
        // A redraw hides the cursor like any drawing; the wait goes on with it shown.
        if (serviceRedraw() && cursor != WaitCursor::hidden) showCursor(cursor);
        platform::waitForInput();
        endIfOutputReaderGone();
    } while (!platform::keyWaiting());
    // A resize or resume that came with the key is drawn before the key acts.
    serviceRedraw();
    if (cursor != WaitCursor::hidden) platform::displayHideCursor();
}

}  // namespace

void waitForKey(WaitCursor cursor) {
    switch (streams.keys) {
    case KeySource::redirectedInput: waitForInputByte(); return;
    case KeySource::keyboard: waitForKeyboard(cursor); return;
    }
}

void takeAnyKey() {
    waitForKey(WaitCursor::hidden);
    platform::takeKey();
}

}  // namespace console
