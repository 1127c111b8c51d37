// Text values and the text operations of the search: the match rule lives here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/text_value.h"

namespace lookup {

using platform::TextValue;

TextValue fieldText(const std::uint8_t* area, int width);
TextValue upperCase(std::string_view text);
// The 1-based position of the first needle in haystack, or 0. An empty
// haystack gives 0 even for an empty needle.
std::int16_t findText(std::string_view haystack, std::string_view needle);
bool sameText(std::string_view a, std::string_view b);
TextValue charText(int code);
void assignText(std::string_view source, TextValue& variable);

// The match rule for one name field: findText(upperCase(fieldText(name, 30)),
// upperNeedle) != 0, without making a text per record. upperNeedle is the
// search text upper-cased, which the caller does once since it never changes.
bool nameMatches(const std::uint8_t* name, int width, std::string_view upperNeedle);

}  // namespace lookup
