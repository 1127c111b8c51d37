// SPDX-License-Identifier: GPL-2.0-or-later
// The item rules. Blanks (space, tab, line feed) around the item are
// skipped; a quoted item runs to its closing quote (or the end of the line),
// an unquoted one to the first comma, its trailing spaces dropped; anything
// but blanks behind the item refuses the line.
#include "console/items.h"

#include <cstdint>

namespace console {
namespace {

constexpr std::uint8_t doubleQuote = 34;
constexpr std::uint8_t comma = 44;

}  // namespace

bool parseItem(std::string_view line, std::string& item) {
    const auto isBlank = [](char byte) { return byte == ' ' || byte == '\t' || byte == '\n'; };
    std::size_t i = 0;
    const std::size_t n = line.size();
    while (i < n && isBlank(line[i])) ++i;
    if (i < n && static_cast<std::uint8_t>(line[i]) == doubleQuote) {
        const std::size_t close = line.find(static_cast<char>(doubleQuote), i + 1);
        if (close == std::string_view::npos) {
            item.assign(line.substr(i + 1));
            return true;
        }
        item.assign(line.substr(i + 1, close - i - 1));
        i = close + 1;
    } else {
        std::size_t stop = line.find(static_cast<char>(comma), i);
        if (stop == std::string_view::npos) stop = n;
        std::size_t last = stop;
        while (last > i && line[last - 1] == ' ') --last;
        item.assign(line.substr(i, last - i));
        i = stop;
    }
    while (i < n && isBlank(line[i])) ++i;
    return i == n;
}

}  // namespace console
