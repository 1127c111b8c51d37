// SPDX-License-Identifier: GPL-2.0-or-later
// The classes of PC keys, by their pairs and scan codes.
#include "platform/pc_keys.h"

namespace platform {
namespace {

// The enhanced keyboard's second and third marks of an extended key.
constexpr std::uint8_t enhancedMarker = 224;
constexpr std::uint8_t enhancedMarkerAlt = 240;

bool inRange(std::uint8_t value, std::uint8_t first, std::uint8_t last) { return value >= first && value <= last; }

}  // namespace

bool isExtendedKey(std::uint8_t charCode) {
    return charCode == 0 || charCode == enhancedMarker || charCode == enhancedMarkerAlt;
}

// Both bytes have to be 0: (0, 59) also has character code 0, yet it is F1.
bool isCtrlBreak(KeyPair pair) { return pair.charCode == 0 && pair.scanCode == 0; }

bool isPlainFunctionKey(std::uint8_t scanCode) {
    using namespace scan;
    // F11 and F12 (133 and 134) lie far from F1 to F10, hence two ranges; 135 is already
    // Shift+F11.
    return inRange(scanCode, f1, f10) || inRange(scanCode, f11, shiftF11 - 1);
}

bool hasPollText(std::uint8_t scanCode) {
    using namespace scan;
    // The Shift, Ctrl and Alt blocks of F1 to F10 adjoin, so 84 to 113 is one range; F11 and F12
    // with a modifier fill 135 to 140.
    const bool functionKey = isPlainFunctionKey(scanCode) || inRange(scanCode, shiftF1, altF1 + 9) ||
                             inRange(scanCode, shiftF11, altF11 + 1);
    const bool altKey = inRange(scanCode, altQ, altP) || inRange(scanCode, altA, altL) ||
                        inRange(scanCode, altZ, altM) || inRange(scanCode, alt1, altEquals);
    const bool cursorKey = scanCode == home || scanCode == up || scanCode == pageUp || scanCode == left ||
                           scanCode == right || scanCode == end || scanCode == down || scanCode == pageDown ||
                           scanCode == insert || scanCode == del;
    // Ctrl+PageUp is 132, cut off from 114 to 119 by the Alt digit row at 120 to 131.
    const bool ctrlKey = inRange(scanCode, ctrlPrintScreen, ctrlHome) || scanCode == ctrlPageUp || scanCode == ctrl2;
    // Scan code 15 stands for Shift+Tab here; the codes from 141 up match no group and give false.
    return functionKey || altKey || cursorKey || ctrlKey || scanCode == tab;
}

}  // namespace platform
