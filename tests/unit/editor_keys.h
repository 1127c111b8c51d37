// SPDX-License-Identifier: GPL-2.0-or-later
// The editor tests' keys, as the PC keyboard reports them, and the prompt
// they type behind.
#pragma once

#include <cstddef>
#include <string>

#include "fixed_texts.h"
#include "platform/pc_keys.h"

namespace editor_keys {

using platform::KeyPair;

inline constexpr auto& prompt = fixed::searchPrompt;
constexpr int promptRow = 5;
constexpr int lineColumn = 14;  // the first cell behind the prompt

// The keys by their PC pairs.
constexpr KeyPair enter{13, 28}, ctrlM{13, 50}, esc{27, 1}, ctrlU{21, 22}, ctrlEnd{0, 117}, ctrlE{5, 18},
    home{0, 71}, ctrlK{11, 37}, end{0, 79}, ctrlN{14, 49}, left{0, 75}, ctrlBracket{29, 27}, right{0, 77},
    ctrlBackslash{28, 43}, ctrlLeft{0, 115}, ctrlB{2, 48}, ctrlRight{0, 116}, ctrlF{6, 33}, ctrlJ{10, 36},
    backspace{8, 14}, ctrlH{8, 35}, del{0, 83}, tab{9, 15}, ctrlI{9, 23}, ins{0, 82}, ctrlR{18, 19},
    ctrlT{20, 20}, f1{0, 59}, f12{0, 134}, up{0, 72}, altX{0, 45}, ctrlG{7, 34}, ctrlUp{0, 141}, typed253{253, 0},
    grayUp{224, 72}, grayNothing{224, 0};


inline std::string padded(const std::string& text, std::size_t width = 80) {
    std::string row = text;
    row.resize(width, ' ');
    return row;
}

}  // namespace editor_keys
