// SPDX-License-Identifier: GPL-2.0-or-later
// Text values: what the console's line input hands over and the lookup's
// text operations work on. Kept below both so that neither reaches into the
// other for the type or its limit.
#pragma once

#include <cstddef>
#include <string>

namespace platform {

// A text value: 0 to 32,767 bytes of any value, zero included.
using TextValue = std::string;

constexpr std::size_t maxTextLength = 32767;

}  // namespace platform
