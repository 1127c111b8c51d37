// SPDX-License-Identifier: GPL-2.0-or-later
// The item rules on any line: an accepted item is a part of the line, and
// an item without quotes in it comes back unchanged from a quoted line.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/input.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(data), size);
    std::string item = "untouched";
    const bool accepted = console::parseItem(line, item);
    if (accepted) {
        check(item.size() <= line.size());
        check(line.find(item) != std::string_view::npos);
        if (item.find('"') == std::string::npos) {
            std::string again;
            check(console::parseItem("\"" + item + "\"", again));
            check(again == item);
            check(console::parseItem("  \"" + item + "\"  ", again));
            check(again == item);
        }
    }
    return 0;
}
