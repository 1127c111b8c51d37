// SPDX-License-Identifier: GPL-2.0-or-later
// The letter case of directory names: only the letters a to z have an upper
// case, every other byte is its own. The search matches by it and tolvar-dir
// tells names apart by it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace platform {

// Without a branch, so that a loop over a name field runs in vector steps.
constexpr std::uint8_t upperByte(std::uint8_t byte) {
    const unsigned small = static_cast<unsigned>(byte - 0x61) < 26u;
    return static_cast<std::uint8_t>(byte - (small << 5));
}

// Whether two texts are the same but for the case of a to z.
constexpr bool sameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (upperByte(static_cast<std::uint8_t>(a[i])) != upperByte(static_cast<std::uint8_t>(b[i]))) return false;
    }
    return true;
}

}  // namespace platform
