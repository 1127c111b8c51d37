// SPDX-License-Identifier: GPL-2.0-or-later
// The PC keyboard's keys: pairs of character code and scan code, the scan
// codes tolvar uses, and the classes of keys the console tells apart.
#pragma once

#include <cstdint>

namespace platform {

// A key as the PC keyboard reports it. charCode 0 marks an extended key,
// told apart by its scanCode.
struct KeyPair {
    std::uint8_t charCode;
    std::uint8_t scanCode;
};

// PC keyboard scan codes of the keys the terminal sequences stand for.
namespace scan {
constexpr std::uint8_t escape = 1;
constexpr std::uint8_t backspace = 14;
constexpr std::uint8_t tab = 15;  // also Shift+Tab, as (0, 15)
constexpr std::uint8_t enter = 28;
constexpr std::uint8_t ctrl2 = 3;  // Ctrl+2 (and Ctrl+Space): (0, 3)
constexpr std::uint8_t f1 = 59;          // F1 to F10: 59 to 68
constexpr std::uint8_t f10 = 68;
constexpr std::uint8_t shiftF1 = 84;     // Shift+F1 to Shift+F10: 84 to 93
constexpr std::uint8_t ctrlF1 = 94;      // Ctrl+F1 to Ctrl+F10: 94 to 103
constexpr std::uint8_t altF1 = 104;      // Alt+F1 to Alt+F10: 104 to 113
constexpr std::uint8_t f11 = 133;        // F12 = 134
constexpr std::uint8_t shiftF11 = 135;   // Shift+F12 = 136
constexpr std::uint8_t ctrlF11 = 137;    // Ctrl+F12 = 138
constexpr std::uint8_t altF11 = 139;     // Alt+F12 = 140
constexpr std::uint8_t alt1 = 120;       // Alt+1 to Alt+9, Alt+0, Alt+-, Alt+=: 120 to 131
constexpr std::uint8_t altEquals = 131;
// Alt with a letter gives the letter key's scan code: the keyboard's three
// rows of letters, Q to P, A to L and Z to M.
constexpr std::uint8_t altQ = 16;
constexpr std::uint8_t altP = 25;
constexpr std::uint8_t altA = 30;
constexpr std::uint8_t altL = 38;
constexpr std::uint8_t altZ = 44;
constexpr std::uint8_t altM = 50;
constexpr std::uint8_t home = 71;
constexpr std::uint8_t up = 72;
constexpr std::uint8_t pageUp = 73;
constexpr std::uint8_t left = 75;
constexpr std::uint8_t right = 77;
constexpr std::uint8_t end = 79;
constexpr std::uint8_t down = 80;
constexpr std::uint8_t pageDown = 81;
constexpr std::uint8_t insert = 82;
constexpr std::uint8_t del = 83;
constexpr std::uint8_t ctrlPrintScreen = 114;
constexpr std::uint8_t ctrlLeft = 115;
constexpr std::uint8_t ctrlRight = 116;
constexpr std::uint8_t ctrlEnd = 117;
constexpr std::uint8_t ctrlPageDown = 118;
constexpr std::uint8_t ctrlHome = 119;
constexpr std::uint8_t ctrlPageUp = 132;
// Keys of the enhanced keyboard that the key poll has no text for; the editor and
// the key poll drop them, but they are decoded so that they never leak.
constexpr std::uint8_t ctrlUp = 141;
constexpr std::uint8_t ctrlDown = 145;
constexpr std::uint8_t ctrlInsert = 146;
constexpr std::uint8_t ctrlDelete = 147;
constexpr std::uint8_t altHome = 151;
constexpr std::uint8_t altUp = 152;
constexpr std::uint8_t altPageUp = 153;
constexpr std::uint8_t altLeft = 155;
constexpr std::uint8_t altRight = 157;
constexpr std::uint8_t altEnd = 159;
constexpr std::uint8_t altDown = 160;
constexpr std::uint8_t altPageDown = 161;
constexpr std::uint8_t altInsert = 162;
constexpr std::uint8_t altDelete = 163;
// Alt+Tab; Alt+Enter and Alt+Backspace keep their keys' own scan codes,
// enter and backspace, with character 0.
constexpr std::uint8_t altTab = 165;
}  // namespace scan

// The PC's enhanced keyboard marks its extended keys with character code 0,
// 224 or 240 (so those two characters cannot be typed from it).
bool isExtendedKey(std::uint8_t charCode);
// Ctrl+Break, which the PC reports as the pair (0, 0).
bool isCtrlBreak(KeyPair pair);
// F1 to F12 without a modifier.
bool isPlainFunctionKey(std::uint8_t scanCode);
// The extended keys that have a two-byte text at a page stop (byte 0 and
// the scan code); the others have none.
bool hasPollText(std::uint8_t scanCode);

}  // namespace platform
