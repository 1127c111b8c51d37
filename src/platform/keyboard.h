// SPDX-License-Identifier: GPL-2.0-or-later
// The keyboard service: keys from the terminal as PC key pairs, and bytes
// from a redirected standard input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc_keys.h"

namespace platform {

// What a key press gave: a PC key, a typed character that code page 437
// lacks, or a key that has no PC key at all. The console decides what the
// last two do (the editor rings or drops, the waits end).
enum class PressKind { key, unmapped, unknown };

struct KeyPress {
    PressKind kind;
    KeyPair pair;  // for PressKind::key
};

// At start-up, after openTerminal: takes the keys typed before the run and
// asks the terminal for its start-up answers; the bytes typed meanwhile are
// kept, in order, as the first keys.
void openKeyboard();

// Whether a key is waiting, without taking it; never blocks.
bool keyWaiting();
// Reads what the terminal has sent so far into the keyboard's buffer,
// noting when it came, and decodes none of it; never blocks. Called while
// the run is busy elsewhere (a page being listed), so that a key typed
// meanwhile waits with its time: the Escape timeout then tells Escape and
// a key typed after it apart even when both are taken much later.
void gatherTypedBytes();
// Takes the next key press, waiting as long as needed.
KeyPress takeKey();
// Throws away every key typed ahead.
void discardTypedAhead();
// Blocks until a key may be waiting, a signal needs the main flow's
// attention or the reader of standard output has gone (outputReaderGone); costs no processor time while it waits. What is to be seen
// meanwhile is the caller's to send first (the console's key wait does).
void waitForInput();
// Blocks until a byte of a redirected standard input may be read, or the
// reader of standard output has gone.
void waitForInputByte();
// Whether standard output is a pipe or socket whose reader has gone: the
// waits above wake for it, so the run need not wait for its next write.
bool outputReaderGone();
// Bytes typed ahead, behind those held already (start-up's typed bytes,
// and the tests' keys), typed ageMs milliseconds ago.
void pushTypedBytes(const std::uint8_t* bytes, std::size_t length, long long ageMs = 0);

// Reads one byte from standard input; -1 when it has ended.
int readInputByte();

}  // namespace platform
