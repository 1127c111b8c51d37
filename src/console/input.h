// SPDX-License-Identifier: GPL-2.0-or-later
// Keyboard input: the prompted item with its line editor, and the key poll.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/editor.h"
#include "console/items.h"
#include "console/key_wait.h"

namespace console {

// Writes the prompt, edits a line and returns the item once a line obeys
// the item rules; a refused line is asked for again.
std::string inputItem(std::string_view prompt);
// The key at a page stop: empty when none is waiting, one byte for a
// character key, byte 0 and the scan code for an extended key.
std::string pollKey();

// Reads the keys typed meanwhile, each with the time it came, for the next
// pollKey to take; acts on none. The scan calls it while a page is listed,
// so that the Escape timeout sees when each key came. Nothing happens when
// keys come from a redirected standard input. Never blocks.
void noteTypedKeys();

// Room left in the store of texts for an entered item; an item longer
// than this is refused with "Out of string space" and asked for again.
extern std::size_t itemStoreRoom;

}  // namespace console
