// The keyboard service: keys from the terminal as PC key pairs, and bytes
// from a redirected standard input.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/keys.h"

namespace platform {

// Whether a key is waiting, without taking it; never blocks.
bool keyWaiting();
// Takes the next key, waiting as long as needed.
KeyPair takeKey();
// Throws away every key typed ahead.
void discardTypedAhead();
// Blocks until a key may be waiting or a signal needs the main flow's
// attention; costs no processor time while it waits.
void waitForInput();
// Bytes the terminal sent that were typed keys, met while reading its
// answers at start-up; they come first.
void pushTypedBytes(const std::uint8_t* bytes, std::size_t length);

// Reads one byte from standard input; -1 when it has ended.
int readInputByte();

}  // namespace platform
