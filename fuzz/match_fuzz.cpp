// SPDX-License-Identifier: GPL-2.0-or-later
// The scan's one-pass match of a name field against the match rule spelt
// out with the text operations: both agree on any field and any needle.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "lookup/text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::size_t needleLength = data[0] % 40;
    if (size - 1 < needleLength) return 0;
    const std::string_view typed(reinterpret_cast<const char*>(data + 1), needleLength);
    const std::string needle = lookup::upperCase(typed);
    const std::uint8_t* field = data + 1 + needleLength;
    const int width = static_cast<int>(size - 1 - needleLength < 64 ? size - 1 - needleLength : 64);
    const bool onePass = lookup::nameMatches(field, width, lookup::upperSearchText(typed));
    const bool rule = lookup::findText(lookup::upperCase(lookup::fieldText(field, width)), needle) != 0;
    if (onePass != rule) std::abort();
    return 0;
}
