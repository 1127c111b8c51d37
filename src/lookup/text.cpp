#include "lookup/text.h"

#include <cstring>

#include "frame/run.h"

namespace lookup {

namespace {

std::uint8_t upperByte(std::uint8_t byte) {
    return byte >= 0x61 && byte <= 0x7A ? static_cast<std::uint8_t>(byte - 0x20) : byte;
}

void checkRoom(std::size_t length) {
    if (length > maxTextLength) frame::reportRunError(frame::outOfStringSpace);
}

}  // namespace

TextValue fieldText(const std::uint8_t* area, int width) {
    if (width <= 0) return TextValue();
    checkRoom(static_cast<std::size_t>(width));
    return TextValue(reinterpret_cast<const char*>(area), static_cast<std::size_t>(width));
}

TextValue upperCase(std::string_view text) {
    TextValue result(text);
    for (char& byte : result) byte = static_cast<char>(upperByte(static_cast<std::uint8_t>(byte)));
    return result;
}

std::int16_t findText(std::string_view haystack, std::string_view needle) {
    if (haystack.empty()) return 0;
    if (needle.empty()) return 1;
    if (needle.size() > haystack.size()) return 0;
    const std::size_t last = haystack.size() - needle.size();
    for (std::size_t position = 0; position <= last; ++position) {
        if (haystack[position] != needle[0]) continue;
        if (std::memcmp(haystack.data() + position + 1, needle.data() + 1, needle.size() - 1) == 0) {
            return static_cast<std::int16_t>(position + 1);
        }
    }
    return 0;
}

bool sameText(std::string_view a, std::string_view b) { return a == b; }

TextValue charText(int code) {
    if (code < 0 || code > 255) frame::reportRunError(frame::illegalFunctionCall);
    return TextValue(1, static_cast<char>(code));
}

void assignText(std::string_view source, TextValue& variable) {
    checkRoom(source.size());
    variable.assign(source.data(), source.size());
}

bool nameMatches(const std::uint8_t* name, int width, std::string_view upperNeedle) {
    constexpr int maxWidth = 64;
    if (width <= 0 || width > maxWidth) return findText(upperCase(fieldText(name, width)), upperNeedle) != 0;
    char upper[maxWidth];
    for (int i = 0; i < width; ++i) upper[i] = static_cast<char>(upperByte(name[i]));
    return findText(std::string_view(upper, static_cast<std::size_t>(width)), upperNeedle) != 0;
}

}  // namespace lookup
