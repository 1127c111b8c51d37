// SPDX-License-Identifier: GPL-2.0-or-later
// The tables of key sequences. This is the decoder's data: a form a
// terminal sends is added here, not in the parsers.
#include "platform/key_tables.h"

namespace platform::decoding {
namespace {

// Indexed from NamedKey::home to NamedKey::del.
constexpr EditKeyScans editKeyScans[] = {
    {scan::home, scan::ctrlHome, scan::altHome},
    {scan::up, scan::ctrlUp, scan::altUp},
    {scan::pageUp, scan::ctrlPageUp, scan::altPageUp},
    {scan::left, scan::ctrlLeft, scan::altLeft},
    {scan::right, scan::ctrlRight, scan::altRight},
    {scan::end, scan::ctrlEnd, scan::altEnd},
    {scan::down, scan::ctrlDown, scan::altDown},
    {scan::pageDown, scan::ctrlPageDown, scan::altPageDown},
    {scan::insert, scan::ctrlInsert, scan::altInsert},
    {scan::del, scan::ctrlDelete, scan::altDelete},
};

// Two numbers each lead to Home (1 and 7) and End (4 and 8), because terminals differ in which
// they send. The numbers have gaps (9, 10, 16, 22, 27, 30), so a row is found by comparing its
// number, not by its position.
constexpr TildeKey tildeKeys[] = {
    {1, NamedKey::home, 0},      {2, NamedKey::insert, 0},    {3, NamedKey::del, 0},
    {4, NamedKey::end, 0},       {5, NamedKey::pageUp, 0},    {6, NamedKey::pageDown, 0},
    {7, NamedKey::home, 0},      {8, NamedKey::end, 0},       {11, NamedKey::f1, 0},
    {12, NamedKey::f2, 0},       {13, NamedKey::f3, 0},       {14, NamedKey::f4, 0},
    {15, NamedKey::f5, 0},       {17, NamedKey::f6, 0},       {18, NamedKey::f7, 0},
    {19, NamedKey::f8, 0},       {20, NamedKey::f9, 0},       {21, NamedKey::f10, 0},
    {23, NamedKey::f11, 0},      {24, NamedKey::f12, 0},      {25, NamedKey::f3, modShift},
    {26, NamedKey::f4, modShift}, {28, NamedKey::f5, modShift}, {29, NamedKey::f6, modShift},
    {31, NamedKey::f7, modShift}, {32, NamedKey::f8, modShift}, {33, NamedKey::f9, modShift},
    {34, NamedKey::f10, modShift},
};

// Final bytes are case-sensitive: 'A' is plain Up, while 'a' is Up with modShift already set. No
// row types a character, so charCode is 0 throughout.
constexpr FinalKey csiFinalKeys[] = {
    {'A', NamedKey::up, 0, 0},      {'B', NamedKey::down, 0, 0},   {'C', NamedKey::right, 0, 0},
    {'D', NamedKey::left, 0, 0},    {'H', NamedKey::home, 0, 0},   {'F', NamedKey::end, 0, 0},
    {'P', NamedKey::f1, 0, 0},      {'Q', NamedKey::f2, 0, 0},     {'R', NamedKey::f3, 0, 0},
    {'S', NamedKey::f4, 0, 0},      {'Z', NamedKey::shiftTab, 0, 0},
    // rxvt's Shift+arrows
    {'a', NamedKey::up, modShift, 0}, {'b', NamedKey::down, modShift, 0},
    {'c', NamedKey::right, modShift, 0}, {'d', NamedKey::left, modShift, 0},
};

// Final byte and parameter together form the key of a row: 'K' with 2 is Delete, but 'K' with 0 is
// End. 'P' is also F1 in csiFinalKeys, so the two tables cannot be merged on the final byte alone.
constexpr StKey stKeys[] = {
    {'h', 4, NamedKey::insert, 0},        // Ins (insert mode set)
    {'l', 4, NamedKey::insert, 0},        // Shift+Ins (insert mode reset)
    {'L', 0, NamedKey::insert, modCtrl},  // Ctrl+Ins (insert line)
    {'P', 0, NamedKey::del, 0},           // Del (delete character); CSI 1;m P stays F1
    {'K', 2, NamedKey::del, 0},           // Shift+Del (erase line)
    {'M', 0, NamedKey::del, modCtrl},     // Ctrl+Del (delete line)
    {'J', 0, NamedKey::end, modCtrl},     // Ctrl+End (erase below)
    {'K', 0, NamedKey::end, 0},           // Shift+End (erase to line end)
};

// Kept apart from csiFinalKeys because the same byte can mean something else: 'a' to 'd' carry
// modCtrl here but modShift there. Rows with NamedKey::character need a charCode; 'p' to 'y' give
// the digits '0' to '9' in order.
constexpr FinalKey ss3FinalKeys[] = {
    {'A', NamedKey::up, 0, 0},      {'B', NamedKey::down, 0, 0},   {'C', NamedKey::right, 0, 0},
    {'D', NamedKey::left, 0, 0},    {'H', NamedKey::home, 0, 0},   {'F', NamedKey::end, 0, 0},
    {'P', NamedKey::f1, 0, 0},      {'Q', NamedKey::f2, 0, 0},     {'R', NamedKey::f3, 0, 0},
    {'S', NamedKey::f4, 0, 0},      {'M', NamedKey::enter, 0, 0},
    // rxvt's Ctrl+arrows
    {'a', NamedKey::up, modCtrl, 0}, {'b', NamedKey::down, modCtrl, 0},
    {'c', NamedKey::right, modCtrl, 0}, {'d', NamedKey::left, modCtrl, 0},
    // the keypad in application mode
    {'j', NamedKey::character, 0, '*'}, {'k', NamedKey::character, 0, '+'},
    {'l', NamedKey::character, 0, ','}, {'m', NamedKey::character, 0, '-'},
    {'n', NamedKey::character, 0, '.'}, {'o', NamedKey::character, 0, '/'},
    {'p', NamedKey::character, 0, '0'}, {'q', NamedKey::character, 0, '1'},
    {'r', NamedKey::character, 0, '2'}, {'s', NamedKey::character, 0, '3'},
    {'t', NamedKey::character, 0, '4'}, {'u', NamedKey::character, 0, '5'},
    {'v', NamedKey::character, 0, '6'}, {'w', NamedKey::character, 0, '7'},
    {'x', NamedKey::character, 0, '8'}, {'y', NamedKey::character, 0, '9'},
    {'X', NamedKey::character, 0, '='},
};

// The codes run without a gap from 57399 to 57426, the digits first. charCode is set just for
// NamedKey::character; the Enter, arrow and editing rows leave it 0.
constexpr KittyKeypadKey kittyKeypadKeys[] = {
    {57399, NamedKey::character, '0'}, {57400, NamedKey::character, '1'},
    {57401, NamedKey::character, '2'}, {57402, NamedKey::character, '3'},
    {57403, NamedKey::character, '4'}, {57404, NamedKey::character, '5'},
    {57405, NamedKey::character, '6'}, {57406, NamedKey::character, '7'},
    {57407, NamedKey::character, '8'}, {57408, NamedKey::character, '9'},
    {57409, NamedKey::character, '.'}, {57410, NamedKey::character, '/'},
    {57411, NamedKey::character, '*'}, {57412, NamedKey::character, '-'},
    {57413, NamedKey::character, '+'}, {57414, NamedKey::enter, 0},
    {57415, NamedKey::character, '='}, {57416, NamedKey::character, ','},
    {57417, NamedKey::left, 0},        {57418, NamedKey::right, 0},
    {57419, NamedKey::up, 0},          {57420, NamedKey::down, 0},
    {57421, NamedKey::pageUp, 0},      {57422, NamedKey::pageDown, 0},
    {57423, NamedKey::home, 0},        {57424, NamedKey::end, 0},
    {57425, NamedKey::insert, 0},      {57426, NamedKey::del, 0},
};

// Scan codes of the letter keys a to z (Q..P 16..25, A..L 30..38, Z..M 44..50).
constexpr std::uint8_t letterScans[26] = {
    30, 48, 46, 32, 18, 33, 34, 35, 23, 36, 37, 38, 50,
    49, 24, 25, 16, 19, 31, 20, 22, 47, 17, 45, 21, 44,
};

// Alt with the keys of the top row, 1 to 0, - and =.
constexpr CharKey altCharKeys[] = {
    {'1', {0, scan::alt1}},      {'2', {0, scan::alt1 + 1}},  {'3', {0, scan::alt1 + 2}},
    {'4', {0, scan::alt1 + 3}},  {'5', {0, scan::alt1 + 4}},  {'6', {0, scan::alt1 + 5}},
    {'7', {0, scan::alt1 + 6}},  {'8', {0, scan::alt1 + 7}},  {'9', {0, scan::alt1 + 8}},
    {'0', {0, scan::alt1 + 9}},  {'-', {0, scan::alt1 + 10}}, {'=', {0, scan::altEquals}},
};

// Ctrl with a non-letter key, as the PC reports them (kitty and
// modifyOtherKeys send these as code;mods).
constexpr CharKey ctrlCharKeys[] = {
    {'2', {0, scan::ctrl2}}, {' ', {0, scan::ctrl2}}, {'6', {30, 7}},
    {'-', {31, 12}},         {'[', {27, 26}},         {'\\', {28, 43}},
    {']', {29, 27}},
};

// Taking the table by reference lets the compiler deduce N, so tables need no end marker or
// separate count. The pointer returned refers to a table with static storage, so it stays valid
// for the whole run and must not be freed.
template <typename Entry, std::size_t N, typename Match>
const Entry* findEntry(const Entry (&table)[N], Match matches) {
    // The first match wins. No table repeats a lookup key, so row order does not matter; a
    // duplicate added later would be hidden by the earlier row.
    for (const Entry& entry : table) {
        if (matches(entry)) return &entry;
    }
    return nullptr;
}

}  // namespace

// The scans of NamedKey::f1 to NamedKey::f12: F1 to F10 count up from their
// own first scan in each modifier's block; F11 and F12 have blocks of two.
FunctionKeyScans functionKeyScansOf(std::size_t index) {
    // The index must be 0 to 11; it is not checked here.
    constexpr std::size_t tenKeys = 10;
    if (index < tenKeys) {
        // Adding to a std::uint8_t yields an int, which braces refuse to narrow, hence the casts.
        // Index 2 (F3) gives the third scan of each of the four blocks.
        const auto i = static_cast<std::uint8_t>(index);
        return {static_cast<std::uint8_t>(scan::f1 + i), static_cast<std::uint8_t>(scan::shiftF1 + i),
                static_cast<std::uint8_t>(scan::ctrlF1 + i), static_cast<std::uint8_t>(scan::altF1 + i)};
    }
    // Counting restarts for the second pair of keys: index 10 (F11) gives 0 and index 11 (F12)
    // gives 1.
    const auto i = static_cast<std::uint8_t>(index - tenKeys);
    return {static_cast<std::uint8_t>(scan::f11 + i), static_cast<std::uint8_t>(scan::shiftF11 + i),
            static_cast<std::uint8_t>(scan::ctrlF11 + i), static_cast<std::uint8_t>(scan::altF11 + i)};
}

// The key must lie between NamedKey::home and NamedKey::del, as the subtraction is used directly
// as an array index. With home as 12 and pageUp as 14, pageUp reads row 2, so the rows and the
// enum must keep the same order.
EditKeyScans editKeyScansOf(NamedKey key) {
    return editKeyScans[static_cast<std::size_t>(key) - static_cast<std::size_t>(NamedKey::home)];
}

// Searches the tables backwards, from a scan code to the key that owns it. A code that is already
// the Alt form comes back unchanged.
std::uint8_t altScanOf(std::uint8_t scanCode) {
    // The enum value of f12 serves as the last index, which relies on f1 being 0 and the function
    // keys being declared in order.
    for (std::size_t i = 0; i <= static_cast<std::size_t>(NamedKey::f12); ++i) {
        const FunctionKeyScans scans = functionKeyScansOf(i);
        if (scanCode == scans.plain || scanCode == scans.shift || scanCode == scans.ctrl || scanCode == scans.alt) {
            return scans.alt;
        }
    }
    // These keys have no separate Shift scan, so three columns are compared instead of four.
    for (const EditKeyScans& scans : editKeyScans) {
        if (scanCode == scans.plain || scanCode == scans.ctrl || scanCode == scans.alt) return scans.alt;
    }
    return 0;
}

// The mods of the entry belong to the number itself: 25 yields F3 with modShift, while 13 yields
// F3 with none.
const TildeKey* findTildeKey(std::uint32_t number) {
    return findEntry(tildeKeys, [&](const TildeKey& entry) { return entry.number == number; });
}

const FinalKey* findCsiFinalKey(std::uint8_t finalByte) {
    return findEntry(csiFinalKeys, [&](const FinalKey& entry) { return entry.finalByte == finalByte; });
}

const FinalKey* findSs3FinalKey(std::uint8_t finalByte) {
    return findEntry(ss3FinalKeys, [&](const FinalKey& entry) { return entry.finalByte == finalByte; });
}

// Both values must match: 'K' with parameter 1 finds nothing, although 'K' has rows for 0 and 2.
const StKey* findStKey(std::uint8_t finalByte, std::uint32_t parameter) {
    return findEntry(stKeys, [&](const StKey& entry) {
        return entry.finalByte == finalByte && entry.parameter == parameter;
    });
}

const KittyKeypadKey* findKittyKeypadKey(std::uint32_t code) {
    return findEntry(kittyKeypadKeys, [&](const KittyKeypadKey& entry) { return entry.code == code; });
}

// The comparison is made at 32 bits, so a large code point is not cut down to a byte: 0x131 does
// not match '1' (0x31). Shifted characters such as '!' have no row and give null.
const CharKey* findAltCharKey(std::uint32_t character) {
    return findEntry(altCharKeys, [&](const CharKey& entry) { return entry.character == character; });
}

// '2' and the space bar share one pair. Other digits except '6', and the letters, give null.
const CharKey* findCtrlCharKey(std::uint32_t character) {
    return findEntry(ctrlCharKeys, [&](const CharKey& entry) { return entry.character == character; });
}

// Tests ASCII ranges rather than the locale, so an accented letter such as 0xE9 is not a letter
// here.
bool isLetter(std::uint32_t code) { return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z'); }

// Setting bit 0x20 folds upper case to lower: 'P' (0x50) becomes 'p' (0x70), index 15, scan 25.
// The argument must satisfy isLetter, since '[' would fold to '{' and index 26, one past the last
// entry.
std::uint8_t letterScan(std::uint32_t letter) { return letterScans[(letter | 0x20) - 'a']; }

}  // namespace platform::decoding
