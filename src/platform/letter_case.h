// SPDX-License-Identifier: GPL-2.0-or-later
// The letter case of directory names: only the letters a to z have an upper
// case, every other byte is its own. The search matches by it and tolvar-dir
// tells names apart by it.
#pragma once

#include <cstdint>

namespace platform {

// Without a branch, so that a loop over a name field runs in vector steps.
constexpr std::uint8_t upperByte(std::uint8_t byte) {
    const unsigned small = static_cast<unsigned>(byte - 0x61) < 26u;
    return static_cast<std::uint8_t>(byte - (small << 5));
}

}  // namespace platform
