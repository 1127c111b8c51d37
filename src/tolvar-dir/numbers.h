// SPDX-License-Identifier: GPL-2.0-or-later
// The forms of a telephone number that mean the same number: a number too
// long for its field is written shorter by leaving out what only formats
// it, never a digit.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace dirtool {

// A number split at an extension written after it ("555-0100 ext. 12",
// "555-0100 x12"): extension is empty when it has none.
struct NumberParts {
    std::string_view number;     // without the extension and the blanks before it
    std::string_view extension;  // as written, "ext. 12"
    std::string_view digits;     // the extension's digits, "12"
};

NumberParts splitExtension(std::string_view text);

// The shorter forms of text, each leaving out one more kind of formatting:
// the extension written as x and its digits, then blanks, then '-', then
// '.', then '/', then '(' and ')' together. A step that changes nothing
// gives no form. Digits, '+', '*', '#', letters and the pauses ',' and ';'
// stay in every form.
std::vector<std::string> compactedForms(std::string_view text);

// A tel: URI's number (without its scheme) as a directory keeps it: the
// extension parameter (";ext=102") written after the number as "x102", the
// rest as written.
std::string telUriNumber(std::string_view uri);

// Whether text holds a digit 0 to 9.
bool holdsDigit(std::string_view text);

}  // namespace dirtool
