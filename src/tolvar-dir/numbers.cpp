// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/numbers.h"

#include <algorithm>

#include "platform/letter_case.h"

namespace dirtool {

namespace {

constexpr std::string_view extensionParameter = ";ext=";
// U+00A0, the blank that keeps a number on one line, as phones write it.
constexpr std::string_view noBreakSpace = "\xC2\xA0";

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Takes blanks of both kinds off the end in any mixture, one a turn. The size test must come
// before substr: with one byte left the start would wrap below zero and substr would throw.
std::string_view withoutTrailingBlanks(std::string_view text) {
    for (;;) {
        if (!text.empty() && text.back() == ' ') {
            text.remove_suffix(1);
        } else if (text.size() >= noBreakSpace.size() && text.substr(text.size() - noBreakSpace.size()) == noBreakSpace) {
            text.remove_suffix(noBreakSpace.size());
        } else {
            return text;
        }
    }
}

// Whether text ends in word, in either letter case.
bool endsWithWord(std::string_view text, std::string_view word) {
    if (text.size() < word.size()) return false;
    return platform::sameLetters(text.substr(text.size() - word.size()), word);
}

// Each character of left counts by itself, so "()" drops every parenthesis, paired or not.
std::string withoutCharacters(std::string_view text, std::string_view left) {
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (left.find(text[i]) != std::string_view::npos) continue;
        kept.push_back(text[i]);
    }
    return kept;
}

std::string withoutBlanks(std::string_view text) {
    std::string kept;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ' ') continue;
        if (text.substr(i, noBreakSpace.size()) == noBreakSpace) {
            // Steps over the first byte of the pair; the loop's own ++i steps over the second.
            ++i;
            continue;
        }
        kept.push_back(text[i]);
    }
    return kept;
}

}  // namespace

bool holdsDigit(std::string_view text) {
    return std::any_of(text.begin(), text.end(), isDigit);
}

NumberParts splitExtension(std::string_view text) {
    // Until a marker is found the whole text is the number, and each early return below gives just
    // that.
    NumberParts parts{text, {}, {}};
    std::size_t start = text.size();
    while (start > 0 && isDigit(text[start - 1])) --start;
    // No digits at the end, as in "555-0100 ext.", means no extension.
    if (start == text.size()) return parts;
    const std::string_view digits = text.substr(start);
    const std::string_view before = withoutTrailingBlanks(text.substr(0, start));
    // The longest marker first: "ext." also ends in neither of the others.
    for (const std::string_view marker : {std::string_view("ext."), std::string_view("ext"), std::string_view("x")}) {
        if (!endsWithWord(before, marker)) continue;
        // "555-0100 ext. 12" has its digits at 14, so before is the 13 bytes "555-0100 ext."; less
        // the 4 of the marker that leaves 9, and number is "555-0100" once its blank is gone.
        const std::string_view number = withoutTrailingBlanks(before.substr(0, before.size() - marker.size()));
        // An extension follows a number: "x12" alone is none.
        if (!holdsDigit(number)) return parts;
        parts.number = number;
        // Cut from text and not from before, so that the blanks and digits after the marker stay
        // in it.
        parts.extension = text.substr(before.size() - marker.size());
        parts.digits = digits;
        return parts;
    }
    return parts;
}

// Each step works on the form the last one left, so the forms only get shorter in formatting:
// "(555) 010-0100 ext. 12" gives "(555) 010-0100x12", "(555)010-0100x12", "(555)0100100x12" and
// "5550100100x12".
std::vector<std::string> compactedForms(std::string_view text) {
    std::vector<std::string> forms;
    std::string form(text);
    const auto add = [&](std::string next) {
        if (next == form) return;
        form = std::move(next);
        forms.push_back(form);
    };
    // The parts view text, not form, so they stay valid while add replaces form.
    const NumberParts parts = splitExtension(text);
    if (!parts.extension.empty()) add(std::string(parts.number) + "x" + std::string(parts.digits));
    add(withoutBlanks(form));
    for (const std::string_view kind : {std::string_view("-"), std::string_view("."), std::string_view("/"),
                                        std::string_view("()")}) {
        add(withoutCharacters(form, kind));
    }
    return forms;
}

std::string telUriNumber(std::string_view uri) {
    std::string number;
    while (!uri.empty()) {
        // Searched from 1 because after the first turn uri starts with the ';' of its own
        // parameter; from 0 that one would be found again and the loop would never end.
        const std::size_t next = uri.find(';', 1);
        const std::string_view part = uri.substr(0, next);
        // Longer than the name alone, so a ";ext=" without a value is kept as written.
        // "+15550100;ext=102" becomes "+15550100x102".
        const bool extension = part.size() > extensionParameter.size() &&
                               platform::sameLetters(part.substr(0, extensionParameter.size()), extensionParameter);
        if (extension) {
            number += "x";
            number += part.substr(extensionParameter.size());
        } else {
            number += part;
        }
        // The next ';' stays at the front of uri, so a parameter that is copied keeps its
        // separator.
        uri = next == std::string_view::npos ? std::string_view() : uri.substr(next);
    }
    return number;
}

}  // namespace dirtool
