// SPDX-License-Identifier: GPL-2.0-or-later
// The decoder's tables: every key sequence form tolvar knows, as data, and
// the PC scan codes each named key has with each modifier. The parsers only
// parse a sequence's structure and look the parsed key up here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/pc_keys.h"

namespace platform::decoding {

// Modifier bits of the parameter m = 1 + bits (xterm and kitty agree).
constexpr std::uint32_t modShift = 1;
constexpr std::uint32_t modAlt = 2;
constexpr std::uint32_t modCtrl = 4;
constexpr std::uint32_t modKnown = modShift | modAlt | modCtrl;
constexpr std::uint32_t modLocks = 64 | 128;  // kitty's Caps Lock, Num Lock

enum class NamedKey : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, pageUp, left, right, end, down, pageDown, insert, del,
    enter, shiftTab, character,
};

struct FunctionKeyScans {
    std::uint8_t plain, shift, ctrl, alt;
};

struct EditKeyScans {
    std::uint8_t plain, ctrl, alt;
};

// CSI number ~ (and rxvt's number $, ^, @). mods are held by the form
// itself: the Linux console (and rxvt) send Shift+F3 to Shift+F10 as
// 25 to 34, while 23 and 24 stay F11 and F12.
struct TildeKey {
    std::uint32_t number;
    NamedKey key;
    std::uint32_t mods;
};

// A final byte of CSI or SS3 that names a key. charCode is the typed
// character of NamedKey::character (keypad keys in application mode).
struct FinalKey {
    std::uint8_t finalByte;
    NamedKey key;
    std::uint32_t mods;
    std::uint8_t charCode;
};

// st's keys without keypad transmit mode: ECMA-48 editing functions.
// parameter 0 means none; Shift leaves these keys as they are, as on the PC.
struct StKey {
    std::uint8_t finalByte;
    std::uint32_t parameter;
    NamedKey key;
    std::uint32_t mods;
};

// kitty's "disambiguate" mode reports every keypad key as CSI code u.
struct KittyKeypadKey {
    std::uint32_t code;
    NamedKey key;
    std::uint8_t charCode;
};

struct CharKey {
    std::uint8_t character;
    KeyPair pair;
};

// The scans of NamedKey::f1 to NamedKey::f12 (index 0 to 11), and of
// NamedKey::home to NamedKey::del.
FunctionKeyScans functionKeyScansOf(std::size_t index);
EditKeyScans editKeyScansOf(NamedKey key);
// The scan code of a special key with Alt, from any of its scan codes: Alt
// wins over the other modifiers. 0 when the key has no Alt form.
std::uint8_t altScanOf(std::uint8_t scanCode);

// The entry for a sequence's number or final byte, or null.
const TildeKey* findTildeKey(std::uint32_t number);
const FinalKey* findCsiFinalKey(std::uint8_t finalByte);
const FinalKey* findSs3FinalKey(std::uint8_t finalByte);
// st's form: its final byte and its one parameter (0 for none).
const StKey* findStKey(std::uint8_t finalByte, std::uint32_t parameter);
const KittyKeypadKey* findKittyKeypadKey(std::uint32_t code);
// Alt with a key of the top row; Ctrl with a key that is no letter.
const CharKey* findAltCharKey(std::uint32_t character);
const CharKey* findCtrlCharKey(std::uint32_t character);

bool isLetter(std::uint32_t code);
// The scan code of a letter key, a to z in either case.
std::uint8_t letterScan(std::uint32_t letter);

}  // namespace platform::decoding
