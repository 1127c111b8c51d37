// SPDX-License-Identifier: GPL-2.0-or-later
#include "lookup/text.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/run.h"
#include "platform/letter_case.h"

namespace lookup {

namespace {

using platform::upperByte;

void checkRoom(std::size_t length) {
    if (length > platform::maxTextLength) frame::reportRunError(frame::outOfStringSpace);
}

#if defined(__SSE2__)
constexpr std::size_t shortField = 32;  // two SSE2 registers

// The places in a name field of up to 32 bytes where the upper-cased
// needle's first byte can stand, as bits, all at once: of the first
// candidates places only. Upper-cased, a name byte equals a letter A to Z
// exactly when it equals the letter with bit 5 set after setting bit 5 in
// it; any other first byte is matched only by itself.
std::uint32_t firstBytePlaces(const std::uint8_t* name, std::size_t length, std::uint8_t first,
                              std::size_t candidates) {
    alignas(16) std::uint8_t field[shortField] = {};
    std::memcpy(field, name, length);
    const bool letter = first >= 'A' && first <= 'Z';
    const __m128i caseBit = _mm_set1_epi8(letter ? 0x20 : 0);
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(letter ? (first | 0x20) : first));
    const __m128i low = _mm_load_si128(reinterpret_cast<const __m128i*>(field));
    const __m128i high = _mm_load_si128(reinterpret_cast<const __m128i*>(field + 16));
    std::uint32_t places =
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(low, caseBit), wanted))) |
        static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_or_si128(high, caseBit), wanted))) << 16;
    if (candidates < shortField) places &= (std::uint32_t{1} << candidates) - 1;
    return places;
}
#endif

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
    // The needle's first byte is looked for with memchr: the scan calls this
    // once per record, and most names hold that byte seldom or never.
    const char* from = haystack.data();
    const char* const stop = haystack.data() + (haystack.size() - needle.size()) + 1;
    while (from < stop) {
        const char* at = static_cast<const char*>(std::memchr(from, needle[0], static_cast<std::size_t>(stop - from)));
        if (at == nullptr) return 0;
        if (std::memcmp(at + 1, needle.data() + 1, needle.size() - 1) == 0) {
            return static_cast<std::int16_t>(at - haystack.data() + 1);
        }
        from = at + 1;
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

UpperText upperSearchText(std::string_view text) { return UpperText(upperCase(text)); }

bool nameMatches(const std::uint8_t* name, int width, const UpperText& upperText) {
    const std::string_view upperNeedle = upperText.view();
    // findText(upperCase(fieldText(name, width)), upperNeedle) != 0, folded
    // into one pass over the field: the scan does this for every record.
    if (width <= 0) return false;
    const std::size_t length = static_cast<std::size_t>(width);
    const std::size_t n = upperNeedle.size();
    if (n == 0) return true;
    if (n > length) return false;
    const auto* needle = reinterpret_cast<const std::uint8_t*>(upperNeedle.data());
    const auto restMatches = [&](std::size_t position) {
        std::size_t k = 1;
        while (k < n && upperByte(name[position + k]) == needle[k]) ++k;
        return k == n;
    };
#if defined(__SSE2__)
    if (length <= shortField) {
        std::uint32_t places = firstBytePlaces(name, length, needle[0], length - n + 1);
        while (places != 0) {
            if (restMatches(static_cast<std::size_t>(__builtin_ctz(places)))) return true;
            places &= places - 1;
        }
        return false;
    }
#endif
    for (std::size_t position = 0; position + n <= length; ++position) {
        if (upperByte(name[position]) == needle[0] && restMatches(position)) return true;
    }
    return false;
}

}  // namespace lookup
