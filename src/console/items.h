// SPDX-License-Identifier: GPL-2.0-or-later
// The item rules: the one text item an entered line holds.
#pragma once

#include <string>
#include <string_view>

namespace console {

// The item of the line; false when the line breaks the rules.
bool parseItem(std::string_view line, std::string& item);

}  // namespace console
