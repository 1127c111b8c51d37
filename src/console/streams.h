// SPDX-License-Identifier: GPL-2.0-or-later
// Where the console's keys come from and where its text goes, chosen once
// as the model is set up, from whether standard input and output are
// terminals. The editor, the key waits, the poll and the writers ask only
// these, never the terminal again.
#pragma once

namespace console {

enum class KeySource {
    keyboard,         // key presses from the terminal's keyboard
    redirectedInput,  // the bytes of a redirected standard input
};

enum class TextSink {
    display,           // the model's cells, which the display mirrors
    redirectedOutput,  // the bytes of a redirected standard output
};

struct Streams {
    KeySource keys;
    TextSink text;
};

extern const Streams& streams;

// Chooses both from platform::terminal as it stands; initConsoleModel
// calls it, and the choice holds until the model is set up again.
void chooseStreams();

// Whether an edited line shows on the screen: not when both standard input
// and standard output are redirected. The one decision of the echo.
inline bool lineShowsOnScreen() {
    return streams.keys == KeySource::keyboard || streams.text == TextSink::display;
}

}  // namespace console
