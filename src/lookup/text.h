// SPDX-License-Identifier: GPL-2.0-or-later
// Text values and the text operations of the search: the match rule lives here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "platform/text_value.h"

namespace lookup {

using platform::TextValue;

TextValue fieldText(const std::uint8_t* area, int width);
TextValue upperCase(std::string_view text);
// The 1-based position of the first needle in haystack, or 0. An empty
// haystack gives 0 even for an empty needle. The scan calls nameMatches, the
// match rule folded into one pass; findText is the rule as stated, which
// the tests and the match fuzzer hold nameMatches to.
std::int16_t findText(std::string_view haystack, std::string_view needle);
bool sameText(std::string_view a, std::string_view b);
TextValue charText(int code);
void assignText(std::string_view source, TextValue& variable);

// A search text in upper case, as the match rule compares it. Only
// upperSearchText makes one, so nameMatches can rely on its case; the caller
// makes it once, since the search text never changes during the scan.
struct UpperText {
    std::string_view view() const { return text; }

private:
    explicit UpperText(TextValue upper) : text(std::move(upper)) {}
    friend UpperText upperSearchText(std::string_view text);
    TextValue text;
};

// upperCase(text), kept as the needle of nameMatches.
UpperText upperSearchText(std::string_view text);

// The match rule for one name field: findText(upperCase(fieldText(name, 30)),
// needle) != 0, without making a text per record.
bool nameMatches(const std::uint8_t* name, int width, const UpperText& needle);

}  // namespace lookup
