// SPDX-License-Identifier: GPL-2.0-or-later
// The order sort gives names. Each code page byte has a base form: for a
// letter with marks, the letters iconv's transliteration gives it (Å is A,
// ß is SS), found once through the library; every other byte is its own,
// letters a to z folded. Names compare by their base forms, then by their
// bytes with a to z folded (so Angstrom comes before Ängström), then by
// their bytes (ANN before Ann); sort lets the place in the file decide last.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <string_view>

#include "tolvar-dir/command_line.h"

namespace dirtool {

struct BaseForm {
    std::array<char, 3> letters{};
    std::uint8_t length = 0;
};

// The base form of each of the 256 bytes, made on first use.
const std::array<BaseForm, 256>& baseForms();

// Below zero when a comes first, zero when the bytes are the same.
int compareNames(std::string_view a, std::string_view b);

// sort: results to out, messages to err; the exit status.
int runSort(const CommandLine& line, std::ostream& out, std::ostream& err);

}  // namespace dirtool
