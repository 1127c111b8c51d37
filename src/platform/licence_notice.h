// SPDX-License-Identifier: GPL-2.0-or-later
// The copyright and licence lines that tolvar and tolvar-dir print after
// their version, in the form GNU programs use. Header-only, so that
// tolvar-dir takes it without the rest of the platform layer.
#pragma once

#include <string_view>

namespace platform {

inline constexpr std::string_view licenceNotice =
    "Copyright (C) 2026-2027 the tolvar developers\n"
    "License GPL-2.0-or-later: GNU GPL version 2 or later\n"
    "<https://www.gnu.org/licenses/old-licenses/gpl-2.0.html>.\n"
    "This is free software: you are free to change and redistribute it.\n"
    "There is NO WARRANTY, to the extent permitted by law.\n";

}  // namespace platform
