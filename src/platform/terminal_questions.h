// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's questions at start-up: the keys typed before raw mode,
// the queries sent, and what the answers, also late ones, say.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/key_answers.h"

namespace platform {

// The start-up steps after openTerminal, taken by the keyboard, which keeps
// every typed byte, once terminalInRawMode says raw mode came on: the keys
// queued before raw mode, read into bytes (room for capacity), Enter as 13
// where the saved settings made it 10, the count returned; the queries for the cursor, its style and the kitty keyboard
// protocol, ended by the device attributes query (false when there is no
// terminal to ask); and what the answers say, kept here (the kitty
// protocol is pushed when the terminal has it).
std::size_t readTypedBeforeRaw(std::uint8_t* bytes, std::size_t capacity);
bool askTerminal();
void takeStartupAnswers(const StartupAnswers& answers);

// A reply to one of the start-up queries that came after their wait had
// ended: a cursor report is no longer outstanding, a cursor style is the one
// to give back; a kitty answer is ignored (the protocol stays off).
void terminalAnswered(const TerminalAnswer& answer);

}  // namespace platform
