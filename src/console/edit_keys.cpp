// SPDX-License-Identifier: GPL-2.0-or-later
// What each key does in the line editor: the editor's own keys act, the
// other keys with a page stop text ring the bell (F1 to F12 do nothing),
// and every other key is dropped.
#include <cstdint>

#include "console/editor.h"
#include "platform/pc_keys.h"

namespace console {
namespace {

// Byte 0 cannot stand in a line: from a redirected input it is entered as 254.
constexpr std::uint8_t zeroStandIn = 254;

// The editor's own keys act; of the other keys with a page stop text, F1 to
// F12 do nothing and the rest ring the bell; every other key is dropped.
EditKey classifyExtended(std::uint8_t scan) {
    using namespace platform::scan;
    switch (scan) {
    case home: return {EditAction::home, 0};
    case end: return {EditAction::end, 0};
    case left: return {EditAction::left, 0};
    case right: return {EditAction::right, 0};
    case ctrlLeft: return {EditAction::wordLeft, 0};
    case ctrlRight: return {EditAction::wordRight, 0};
    case ctrlEnd: return {EditAction::eraseToEnd, 0};
    case insert: return {EditAction::insert, 0};
    case del: return {EditAction::deleteChar, 0};
    default: break;
    }
    if (platform::isPlainFunctionKey(scan)) return {EditAction::silent, 0};
    if (platform::hasPollText(scan)) return {EditAction::bell, 0};
    return {EditAction::dropped, 0};
}

EditKey classifyCharacter(std::uint8_t code) {
    switch (code) {
    case 2: return {EditAction::wordLeft, 0};
    case 3: return {EditAction::breakKey, 0};
    case 5: return {EditAction::eraseToEnd, 0};
    case 6: return {EditAction::wordRight, 0};
    case 7: return {EditAction::bell, 0};
    case 8: return {EditAction::backspace, 0};
    case 9: return {EditAction::tab, 0};
    case 10: return {EditAction::noOperation, 0};
    case 11: return {EditAction::home, 0};
    case 12: return {EditAction::bell, 0};
    case 13: return {EditAction::accept, 0};
    case 14: return {EditAction::end, 0};
    case 18: return {EditAction::insert, 0};
    case 20: return {EditAction::labelRow, 0};
    case 21:
    case 27: return {EditAction::eraseLine, 0};
    case 28: return {EditAction::right, 0};
    case 29: return {EditAction::left, 0};
    case 30:
    case 31: return {EditAction::bell, 0};
    default: return {EditAction::character, code};
    }
}


}  // namespace

EditKey classifyKey(std::uint8_t charCode, std::uint8_t scanCode) {
    if (platform::isCtrlBreak({charCode, scanCode})) return {EditAction::breakKey, 0};
    if (platform::isExtendedKey(charCode)) return classifyExtended(scanCode);
    if (charCode == untypable) return {EditAction::dropped, 0};
    return classifyCharacter(charCode);
}

EditKey classifyInputByte(std::uint8_t byte) {
    if (byte == 0) return {EditAction::character, zeroStandIn};
    return classifyCharacter(byte);
}

}  // namespace console
