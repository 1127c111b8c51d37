// Terminal bytes to PC keyboard pairs. Every sequence form is data in the
// tables below; the code only parses the structure (ECMA-48 CSI, SS3) and
// looks the parsed key up.
#include "platform/keys.h"

#include <cstring>

#include "platform/cp437.h"

namespace platform {
namespace {

constexpr std::uint8_t escByte = 27;
constexpr std::uint8_t csiIntroducer = '[';
constexpr std::uint8_t ss3Introducer = 'O';
// String introducers after ESC: device control, operating system command,
// application program command, privacy message, start of string.
constexpr std::uint8_t dcsIntroducer = 'P';
constexpr std::uint8_t oscIntroducer = ']';
constexpr std::uint8_t apcIntroducer = '_';
constexpr std::uint8_t pmIntroducer = '^';
constexpr std::uint8_t sosIntroducer = 'X';
constexpr std::uint8_t stringTerminatorEnd = '\\';  // ST is ESC backslash
constexpr std::uint8_t bellByte = 7;                // also ends an OSC string
constexpr std::uint8_t deleteByte = 127;
constexpr std::uint8_t backspaceByte = 8;
constexpr std::uint8_t enterByte = 13;
constexpr std::uint8_t tabByte = 9;
constexpr std::uint8_t lineFeedByte = 10;  // Ctrl+Enter on the PC

// A sequence or string is held up to this many bytes; past it the rest is
// swallowed without being stored, so a caller never holds more than this.
constexpr std::size_t maxSequenceLength = 32;
constexpr std::size_t maxParameters = 4;
constexpr std::uint32_t parameterCap = 0x200000;  // above every code point

// Modifier bits of the parameter m = 1 + bits (xterm and kitty agree).
constexpr std::uint32_t modShift = 1;
constexpr std::uint32_t modAlt = 2;
constexpr std::uint32_t modCtrl = 4;
constexpr std::uint32_t modKnown = modShift | modAlt | modCtrl;
constexpr std::uint32_t modLocks = 64 | 128;  // kitty's Caps Lock, Num Lock

constexpr std::uint32_t lastCodePoint = 0x10FFFF;
constexpr std::uint32_t firstSurrogate = 0xD800;
constexpr std::uint32_t lastSurrogate = 0xDFFF;
// kitty numbers its functional keys (lock keys, keypad, media, modifiers)
// in this private-use block.
constexpr std::uint32_t kittyFunctionalFirst = 57344;
constexpr std::uint32_t kittyFunctionalLast = 63743;

enum class NamedKey : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    home, up, pageUp, left, right, end, down, pageDown, insert, del,
    enter, shiftTab, character,
};

struct FunctionKeyScans {
    std::uint8_t plain, shift, ctrl, alt;
};

// The scans of NamedKey::f1 to NamedKey::f12: F1 to F10 count up from their
// own first scan in each modifier's block; F11 and F12 have blocks of two.
constexpr FunctionKeyScans functionKeyScansOf(std::size_t index) {
    constexpr std::size_t tenKeys = 10;
    if (index < tenKeys) {
        const auto i = static_cast<std::uint8_t>(index);
        return {static_cast<std::uint8_t>(scan::f1 + i), static_cast<std::uint8_t>(scan::shiftF1 + i),
                static_cast<std::uint8_t>(scan::ctrlF1 + i), static_cast<std::uint8_t>(scan::altF1 + i)};
    }
    const auto i = static_cast<std::uint8_t>(index - tenKeys);
    return {static_cast<std::uint8_t>(scan::f11 + i), static_cast<std::uint8_t>(scan::shiftF11 + i),
            static_cast<std::uint8_t>(scan::ctrlF11 + i), static_cast<std::uint8_t>(scan::altF11 + i)};
}

struct EditKeyScans {
    std::uint8_t plain, ctrl, alt;
};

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

// CSI number ~ (and rxvt's number $, ^, @). mods are held by the form
// itself: the Linux console (and rxvt) send Shift+F3 to Shift+F10 as
// 25 to 34, while 23 and 24 stay F11 and F12.
struct TildeKey {
    std::uint32_t number;
    NamedKey key;
    std::uint32_t mods;
};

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

// A final byte of CSI or SS3 that names a key. charCode is the typed
// character of NamedKey::character (keypad keys in application mode).
struct FinalKey {
    std::uint8_t finalByte;
    NamedKey key;
    std::uint32_t mods;
    std::uint8_t charCode;
};

constexpr FinalKey csiFinalKeys[] = {
    {'A', NamedKey::up, 0, 0},      {'B', NamedKey::down, 0, 0},   {'C', NamedKey::right, 0, 0},
    {'D', NamedKey::left, 0, 0},    {'H', NamedKey::home, 0, 0},   {'F', NamedKey::end, 0, 0},
    {'P', NamedKey::f1, 0, 0},      {'Q', NamedKey::f2, 0, 0},     {'R', NamedKey::f3, 0, 0},
    {'S', NamedKey::f4, 0, 0},      {'Z', NamedKey::shiftTab, 0, 0},
    // rxvt's Shift+arrows
    {'a', NamedKey::up, modShift, 0}, {'b', NamedKey::down, modShift, 0},
    {'c', NamedKey::right, modShift, 0}, {'d', NamedKey::left, modShift, 0},
};

// st's keys without keypad transmit mode: ECMA-48 editing functions.
// parameter 0 means none; Shift leaves these keys as they are, as on the PC.
struct StKey {
    std::uint8_t finalByte;
    std::uint32_t parameter;
    NamedKey key;
    std::uint32_t mods;
};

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

// kitty's "disambiguate" mode reports every keypad key as CSI code u.
struct KittyKeypadKey {
    std::uint32_t code;
    NamedKey key;
    std::uint8_t charCode;
};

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

struct CharKey {
    std::uint8_t character;
    KeyPair pair;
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

constexpr TerminalAnswer noAnswer{AnswerKind::none, 0, 0, 0};
constexpr SkipState noSkip{SkipKind::none, 0};

DecodedKey keyResult(std::size_t consumed, std::uint8_t charCode, std::uint8_t scanCode) {
    return {DecodeKind::key, consumed, {charCode, scanCode}, noAnswer, noSkip};
}

DecodedKey kindResult(DecodeKind kind, std::size_t consumed) {
    return {kind, consumed, {0, 0}, noAnswer, noSkip};
}

DecodedKey ignoredResult(std::size_t consumed) { return kindResult(DecodeKind::ignored, consumed); }

DecodedKey unknownResult(std::size_t consumed) { return kindResult(DecodeKind::unknown, consumed); }

DecodedKey incompleteResult() { return kindResult(DecodeKind::incomplete, 0); }

DecodedKey unmappedResult(std::size_t consumed) { return kindResult(DecodeKind::unmapped, consumed); }

DecodedKey answerResult(std::size_t consumed, const TerminalAnswer& answer) {
    return {DecodeKind::answer, consumed, {0, 0}, answer, noSkip};
}

DecodedKey skippingResult(std::size_t consumed, SkipKind kind, std::uint8_t marker) {
    return {DecodeKind::skipping, consumed, {0, 0}, noAnswer, {kind, marker}};
}

bool isParameterByte(std::uint8_t c) { return c >= 0x30 && c <= 0x3F; }
bool isIntermediateByte(std::uint8_t c) { return c >= 0x20 && c <= 0x2F; }
bool isFinalByte(std::uint8_t c) { return c >= 0x40 && c <= 0x7E; }
bool isPrivateMarker(std::uint8_t c) { return c >= 0x3C && c <= 0x3F; }

bool isLetter(std::uint32_t code) {
    return (code >= 'a' && code <= 'z') || (code >= 'A' && code <= 'Z');
}

std::uint8_t letterScan(std::uint32_t letter) { return letterScans[(letter | 0x20) - 'a']; }

const CharKey* findCharKey(const CharKey* table, std::size_t count, std::uint32_t character) {
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].character == character) return &table[i];
    }
    return nullptr;
}

template <std::size_t N>
const CharKey* findCharKey(const CharKey (&table)[N], std::uint32_t character) {
    return findCharKey(table, N, character);
}

// The modifier bits of a parameter m = 1 + bits; false for modifiers a PC
// keyboard lacks (Super, Hyper, Meta). A missing or 0 parameter is none.
bool modifierBits(std::uint32_t parameter, std::uint32_t& mods) {
    mods = parameter <= 1 ? 0 : (parameter - 1) & ~modLocks;
    return (mods & ~modKnown) == 0;
}

// When several modifiers are held, Alt wins over Ctrl, and Ctrl over
// Shift: the PC keyboard has one scan code per key and single modifier.
DecodedKey namedKeyResult(NamedKey key, std::uint32_t mods, std::uint8_t charCode,
                          std::size_t consumed) {
    const auto index = static_cast<std::size_t>(key);
    if (key <= NamedKey::f12) {
        const FunctionKeyScans scans = functionKeyScansOf(index);
        if (mods & modAlt) return keyResult(consumed, 0, scans.alt);
        if (mods & modCtrl) return keyResult(consumed, 0, scans.ctrl);
        if (mods & modShift) return keyResult(consumed, 0, scans.shift);
        return keyResult(consumed, 0, scans.plain);
    }
    if (key <= NamedKey::del) {
        // Shift leaves these keys as they are, as on the PC.
        const EditKeyScans& scans = editKeyScans[index - static_cast<std::size_t>(NamedKey::home)];
        if (mods & modAlt) return keyResult(consumed, 0, scans.alt);
        if (mods & modCtrl) return keyResult(consumed, 0, scans.ctrl);
        return keyResult(consumed, 0, scans.plain);
    }
    switch (key) {
    case NamedKey::enter:
        if (mods & modAlt) return unknownResult(consumed);
        if (mods & modCtrl) return keyResult(consumed, lineFeedByte, scan::enter);
        return keyResult(consumed, enterByte, scan::enter);
    case NamedKey::shiftTab:
        // CSI 1;m Z: with Ctrl or Alt it is Ctrl+Tab or Alt+Tab, which have
        // no pair, as in their CSI 9;m u form.
        if (mods & (modAlt | modCtrl)) return ignoredResult(consumed);
        return keyResult(consumed, 0, scan::tab);
    default:  // NamedKey::character
        if (mods != 0) return unknownResult(consumed);
        return keyResult(consumed, charCode, 0);
    }
}

// A character given by its code point, as typed.
DecodedKey typedCharResult(std::uint32_t code, std::size_t consumed) {
    if (code < 0x20 || code == deleteByte || code > lastCodePoint ||
        (code >= firstSurrogate && code <= lastSurrogate)) {
        return unknownResult(consumed);
    }
    const int cp437 = unicodeToCp437(static_cast<char32_t>(code));
    if (cp437 < 0) return unmappedResult(consumed);
    return keyResult(consumed, static_cast<std::uint8_t>(cp437), 0);
}

// Escape, Enter, Tab and Backspace given by code: only the modifiers the PC
// keyboard has a pair for count.
DecodedKey controlCodeResult(std::uint32_t code, std::uint32_t mods, std::size_t consumed) {
    const bool ctrl = (mods & modCtrl) != 0;
    const bool alt = (mods & modAlt) != 0;
    switch (code) {
    case escByte:
        if (ctrl || alt) return unknownResult(consumed);
        return keyResult(consumed, escByte, scan::escape);
    case enterByte: return namedKeyResult(NamedKey::enter, mods, 0, consumed);
    case tabByte:
        if (ctrl || alt) return unknownResult(consumed);
        if ((mods & modShift) != 0) return keyResult(consumed, 0, scan::tab);
        return keyResult(consumed, tabByte, scan::tab);
    default:  // Backspace, sent as 127 or 8
        if (alt) return unknownResult(consumed);
        if (ctrl) return keyResult(consumed, deleteByte, scan::backspace);
        return keyResult(consumed, backspaceByte, scan::backspace);
    }
}

// kitty's functional keys: only its keypad keys have a PC pair.
DecodedKey functionalCodeResult(std::uint32_t code, std::uint32_t mods, std::size_t consumed) {
    for (const KittyKeypadKey& entry : kittyKeypadKeys) {
        if (entry.code == code) {
            // Shift on the keypad types the same character.
            const std::uint32_t keyMods = entry.key == NamedKey::character ? mods & ~modShift : mods;
            return namedKeyResult(entry.key, keyMods, entry.charCode, consumed);
        }
    }
    return unknownResult(consumed);
}

DecodedKey letterCodeResult(std::uint32_t code, std::uint32_t mods, std::size_t consumed) {
    const bool ctrl = (mods & modCtrl) != 0;
    const bool alt = (mods & modAlt) != 0;
    if (ctrl && alt) return unknownResult(consumed);
    if (alt) return keyResult(consumed, 0, letterScan(code));
    if (ctrl) return keyResult(consumed, static_cast<std::uint8_t>(code & 0x1F), letterScan(code));
    if ((mods & modShift) != 0) return keyResult(consumed, static_cast<std::uint8_t>(code & ~0x20u), 0);
    return keyResult(consumed, static_cast<std::uint8_t>(code), 0);
}

// Any other character: Alt or Ctrl with it only where the PC has the pair.
DecodedKey otherCodeResult(std::uint32_t code, std::uint32_t mods, std::size_t consumed) {
    const bool ctrl = (mods & modCtrl) != 0;
    const bool alt = (mods & modAlt) != 0;
    if (ctrl == alt) {
        if (ctrl) return unknownResult(consumed);
        // Shift alone: the code is already the shifted character.
        return typedCharResult(code, consumed);
    }
    const CharKey* entry = alt ? findCharKey(altCharKeys, code) : findCharKey(ctrlCharKeys, code);
    if (entry == nullptr) return unknownResult(consumed);
    return keyResult(consumed, entry->pair.charCode, entry->pair.scanCode);
}

// A key given as code point and modifier parameter: kitty's CSI code;m u
// and xterm's modifyOtherKeys CSI 27;m;code ~.
DecodedKey codeKeyResult(std::uint32_t code, std::uint32_t modParameter, std::size_t consumed) {
    std::uint32_t mods;
    if (!modifierBits(modParameter, mods)) return unknownResult(consumed);
    if (code == escByte || code == enterByte || code == tabByte || code == deleteByte || code == backspaceByte) {
        return controlCodeResult(code, mods, consumed);
    }
    if (code >= kittyFunctionalFirst && code <= kittyFunctionalLast) {
        return functionalCodeResult(code, mods, consumed);
    }
    if (isLetter(code)) return letterCodeResult(code, mods, consumed);
    return otherCodeResult(code, mods, consumed);
}

struct CsiParameters {
    std::uint32_t values[maxParameters];  // 0 where a parameter is missing
    std::size_t count;
    bool usable;  // false for private (< = > ?) and malformed parameter strings
};

CsiParameters parseParameters(const std::uint8_t* bytes, std::size_t begin, std::size_t end) {
    CsiParameters parameters{{0, 0, 0, 0}, 0, true};
    if (begin == end) return parameters;
    parameters.count = 1;
    bool inSubParameter = false;  // kitty's a:b; only the first part counts
    for (std::size_t i = begin; i < end; ++i) {
        const std::uint8_t c = bytes[i];
        if (c >= '0' && c <= '9') {
            if (inSubParameter) continue;
            std::uint32_t& value = parameters.values[parameters.count - 1];
            value = value * 10 + (c - '0');
            if (value > parameterCap) value = parameterCap;
        } else if (c == ';') {
            if (parameters.count == maxParameters) {
                parameters.usable = false;
                return parameters;
            }
            ++parameters.count;
            inSubParameter = false;
        } else if (c == ':') {
            inSubParameter = true;
        } else {
            parameters.usable = false;  // a private marker or one out of place
            return parameters;
        }
    }
    return parameters;
}

const FinalKey* findFinalKey(const FinalKey* table, std::size_t count, std::uint8_t finalByte) {
    for (std::size_t i = 0; i < count; ++i) {
        if (table[i].finalByte == finalByte) return &table[i];
    }
    return nullptr;
}

template <std::size_t N>
const FinalKey* findFinalKey(const FinalKey (&table)[N], std::uint8_t finalByte) {
    return findFinalKey(table, N, finalByte);
}

// CSI code u (kitty) with at most the modifier and the text after it.
DecodedKey kittyKeyResult(const CsiParameters& parameters, std::size_t consumed) {
    const std::uint32_t* values = parameters.values;
    const std::size_t count = parameters.count;
    if (count == 0 || count > 3 || values[0] == 0) return unknownResult(consumed);
    return codeKeyResult(values[0], count >= 2 ? values[1] : 0, consumed);
}

// CSI number ~ with an optional modifier, modifyOtherKeys' CSI 27;m;code ~,
// and rxvt's CSI number $ ^ @, whose final byte is the modifier.
DecodedKey tildeKeyResult(const CsiParameters& parameters, std::uint8_t finalByte, std::size_t consumed) {
    const std::uint32_t* values = parameters.values;
    const std::size_t count = parameters.count;
    if (finalByte == '~' && count == 3 && values[0] == 27) {
        return codeKeyResult(values[2], values[1], consumed);
    }
    if (finalByte == '~' && count == 1 && (values[0] == 200 || values[0] == 201)) {
        return ignoredResult(consumed);  // the markers around a paste
    }
    std::uint32_t mods = 0;
    if (finalByte == '~') {
        if (count == 0 || count > 2) return unknownResult(consumed);
        if (count == 2 && !modifierBits(values[1], mods)) return unknownResult(consumed);
    } else {
        if (count != 1) return unknownResult(consumed);
        mods = finalByte == '$' ? modShift : finalByte == '^' ? modCtrl : modCtrl | modShift;
    }
    for (const TildeKey& entry : tildeKeys) {
        if (entry.number == values[0]) return namedKeyResult(entry.key, entry.mods | mods, 0, consumed);
    }
    return unknownResult(consumed);
}

// A final byte that names a key: st's editing functions (CSI X, CSI n X),
// then the keys of csiFinalKeys as CSI X or CSI 1;m X. While the kitty
// keyboard protocol is on, the terminal is no st: CSI P, CSI Q and CSI S are
// kitty's F1, F2 and F4.
DecodedKey finalKeyResult(const CsiParameters& parameters, std::uint8_t finalByte, std::size_t consumed,
                          bool kittyKeyboard) {
    const std::uint32_t* values = parameters.values;
    const std::size_t count = parameters.count;
    if (count <= 1 && !kittyKeyboard) {
        const std::uint32_t parameter = count == 1 ? values[0] : 0;
        for (const StKey& entry : stKeys) {
            if (entry.finalByte == finalByte && entry.parameter == parameter &&
                (count == 1) == (parameter != 0)) {
                return namedKeyResult(entry.key, entry.mods, 0, consumed);
            }
        }
    }
    const FinalKey* entry = findFinalKey(csiFinalKeys, finalByte);
    if (entry == nullptr) return unknownResult(consumed);
    // Any first number but 1 (a cursor position report CSI row;col R, say) is no key.
    if (count > 2 || values[0] > 1) return ignoredResult(consumed);
    std::uint32_t mods = 0;
    if (count == 2 && !modifierBits(values[1], mods)) return unknownResult(consumed);
    return namedKeyResult(entry->key, entry->mods | mods, entry->charCode, consumed);
}

// Maps a complete CSI sequence that is no reply to the tool, its parameters
// parsed once, to a key; consumed bytes in all.
DecodedKey csiKeyResult(const CsiParameters& parameters, std::uint8_t finalByte, std::size_t consumed,
                        bool kittyKeyboard) {
    // Private markers start reports (mouse, modes, other programs' replies).
    if (!parameters.usable) return ignoredResult(consumed);
    switch (finalByte) {
    case 'u': return kittyKeyResult(parameters, consumed);
    case '~':
    case '$':
    case '^':
    case '@': return tildeKeyResult(parameters, finalByte, consumed);
    case 'M':
        // rxvt-unicode's mouse report, CSI button;column;row M.
        if (parameters.count == 3) return ignoredResult(consumed);
        return finalKeyResult(parameters, finalByte, consumed, kittyKeyboard);
    case 'I':
    case 'O':
        // Focus reports, sent when a program switched them on.
        if (parameters.count == 0) return ignoredResult(consumed);
        return finalKeyResult(parameters, finalByte, consumed, kittyKeyboard);
    default: return finalKeyResult(parameters, finalByte, consumed, kittyKeyboard);
    }
}

// CSI O is a focus report (focus lost), and the start of terminology's
// F1 to F4 with a modifier, CSI O m P to CSI O m S (Alt+F1 is CSI O 3 P):
// the byte after the O tells them apart.
DecodedKey decodeFocusOrModifiedF1(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    constexpr std::size_t digitsStart = 4;
    std::uint32_t modParameter = 0;
    for (std::size_t i = digitsStart - 1;; ++i) {
        if (i == maxSequenceLength) return skippingResult(i, SkipKind::controlSequence, 0);
        if (i == length) {
            if (moreMayCome) return incompleteResult();
            return ignoredResult(i);
        }
        const std::uint8_t c = bytes[i];
        if (c >= '0' && c <= '9') {
            modParameter = modParameter * 10 + (c - '0');
            if (modParameter > parameterCap) modParameter = parameterCap;
            continue;
        }
        if (i < digitsStart) return ignoredResult(i);  // the focus report, then what follows
        if (!isFinalByte(c)) return ignoredResult(i);
        std::uint32_t mods;
        if (c < 'P' || c > 'S' || !modifierBits(modParameter, mods)) return unknownResult(i + 1);
        const auto key = static_cast<NamedKey>(static_cast<int>(NamedKey::f1) + (c - 'P'));
        return namedKeyResult(key, mods, 0, i + 1);
    }
}

// CSI M followed by three bytes of 32 or more is an X10 mouse report
// (button, column and row, each plus 32), swallowed whole; CSI M on its own,
// or followed by a byte that cannot be in a report, is st's Ctrl+Del. A
// report comes in one write, so a cut one (nothing more within the Escape
// timeout) is the key, and the bytes after it are keys of their own.
DecodedKey decodeMouseOrCtrlDelete(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                                   const DecodeOptions& options) {
    constexpr std::size_t reportLength = 6;
    constexpr std::uint8_t lowestReportByte = 0x20;
    const CsiParameters none{{0, 0, 0, 0}, 0, true};
    for (std::size_t i = 3; i < reportLength; ++i) {
        if (i == length && moreMayCome) return incompleteResult();
        if (i == length || bytes[i] < lowestReportByte) return csiKeyResult(none, 'M', 3, options.kittyKeyboard);
    }
    return ignoredResult(reportLength);
}

DecodedKey decodeCsi(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                     const DecodeOptions& options) {
    bool intermediateSeen = false;
    bool malformed = false;
    const std::uint8_t marker = length > 2 && isPrivateMarker(bytes[2]) ? bytes[2] : 0;
    for (std::size_t i = 2;; ++i) {
        if (i == maxSequenceLength) return skippingResult(i, SkipKind::controlSequence, marker);
        if (i == length) {
            if (moreMayCome) return incompleteResult();
            // ESC [ alone was typed as Alt+[.
            return i == 2 ? unknownResult(2) : ignoredResult(length);
        }
        const std::uint8_t c = bytes[i];
        if (isParameterByte(c)) {
            if (intermediateSeen) malformed = true;
        } else if (isIntermediateByte(c)) {
            // rxvt ends a key with $ for Shift (CSI 2$); a private marker
            // keeps $ an intermediate, as in report answers (CSI ?1;2$y).
            if (c == '$' && !intermediateSeen && i > 2 && !isPrivateMarker(bytes[2])) {
                return csiKeyResult(parseParameters(bytes, 2, i), c, i + 1, options.kittyKeyboard);
            }
            intermediateSeen = true;
        } else if (isFinalByte(c)) {
            const TerminalAnswer answer = parseAnswer(bytes, i + 1, options.cursorReportOutstanding);
            if (answer.kind != AnswerKind::none) return answerResult(i + 1, answer);
            if (malformed || intermediateSeen) return ignoredResult(i + 1);
            if (c == 'O' && i == 2) return decodeFocusOrModifiedF1(bytes, length, moreMayCome);
            if (c == 'M' && i == 2) return decodeMouseOrCtrlDelete(bytes, length, moreMayCome, options);
            if (c == '[' && i == 2) {
                // The Linux console's F1 to F5: CSI [ A to CSI [ E.
                if (length == 3) return moreMayCome ? incompleteResult() : ignoredResult(3);
                const std::uint8_t key = bytes[3];
                if (key >= 'A' && key <= 'E') {
                    return namedKeyResult(static_cast<NamedKey>(key - 'A'), 0, 0, 4);
                }
                if (isFinalByte(key)) return unknownResult(4);
                return ignoredResult(3);
            }
            return csiKeyResult(parseParameters(bytes, 2, i), c, i + 1, options.kittyKeyboard);
        } else {
            // ESC starts over; a control or non-ASCII byte cannot be part of
            // the sequence and is decoded on its own next.
            return ignoredResult(i);
        }
    }
}

DecodedKey decodeSs3(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    std::uint32_t modParameter = 0;  // ESC O 2 P: the modifier as digits
    for (std::size_t i = 2;; ++i) {
        if (i == maxSequenceLength) return skippingResult(i, SkipKind::controlSequence, 0);
        if (i == length) {
            if (moreMayCome) return incompleteResult();
            // ESC O with nothing after it was typed as Alt+O (or Alt+Shift+O).
            if (i == 2) return keyResult(2, 0, letterScan('o'));
            return ignoredResult(length);
        }
        const std::uint8_t c = bytes[i];
        if (c >= '0' && c <= '9') {
            modParameter = modParameter * 10 + (c - '0');
            if (modParameter > parameterCap) modParameter = parameterCap;
            continue;
        }
        if (!isFinalByte(c)) return ignoredResult(i);
        const FinalKey* entry = findFinalKey(ss3FinalKeys, c);
        std::uint32_t mods;
        if (entry == nullptr || !modifierBits(modParameter, mods)) return unknownResult(i + 1);
        return namedKeyResult(entry->key, entry->mods | mods, entry->charCode, i + 1);
    }
}

// Whether ESC, introducer and the byte after it open a string. The same
// two bytes are also Alt with a shifted key (Alt+Shift+P is ESC P), so a
// string is taken only where a terminal's reply begins: DCS, PM and SOS
// with a parameter or intermediate byte, OSC with its number, APC with a
// parameter byte or kitty's G.
bool opensString(std::uint8_t introducer, std::uint8_t next) {
    const bool parameterLike = isParameterByte(next) || isIntermediateByte(next);
    switch (introducer) {
    case dcsIntroducer:
    case pmIntroducer:
    case sosIntroducer: return parameterLike;
    case oscIntroducer: return next >= '0' && next <= '9';
    case apcIntroducer: return parameterLike || next == 'G';
    default: return false;
    }
}

bool isStringIntroducer(std::uint8_t c) {
    return c == dcsIntroducer || c == oscIntroducer || c == apcIntroducer || c == pmIntroducer ||
           c == sosIntroducer;
}

// A string from its introducer (bytes[1]) through ST, or BEL for OSC.
DecodedKey decodeString(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        const DecodeOptions& options) {
    const bool bellEnds = bytes[1] == oscIntroducer;
    const SkipKind kind = bellEnds ? SkipKind::commandString : SkipKind::string;
    for (std::size_t i = 2;; ++i) {
        if (i == maxSequenceLength) {
            // A trailing ESC is left for the next step, which sees what follows it.
            const std::size_t held = bytes[i - 1] == escByte ? i - 1 : i;
            return skippingResult(held, kind, 0);
        }
        if (i == length) {
            if (moreMayCome) return incompleteResult();
            const std::size_t held = bytes[i - 1] == escByte ? i - 1 : i;
            return skippingResult(held, kind, 0);
        }
        const std::uint8_t c = bytes[i];
        if (bellEnds && c == bellByte) return ignoredResult(i + 1);
        if (c != escByte) continue;
        if (i + 1 == length) {
            if (moreMayCome) return incompleteResult();
            return ignoredResult(i);  // the string is cut; the ESC is a key of its own
        }
        if (bytes[i + 1] != stringTerminatorEnd) return ignoredResult(i);  // ESC starts over
        const TerminalAnswer answer = parseAnswer(bytes, i + 2, options.cursorReportOutstanding);
        if (answer.kind != AnswerKind::none) return answerResult(i + 2, answer);
        return ignoredResult(i + 2);
    }
}

DecodedKey decodeEscape(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        const DecodeOptions& options);

// ESC P followed by a letter: a device control string such as tmux's
// passthrough (ESC P tmux; ... ST) when printable bytes and ST follow, else
// Alt+P (Alt+Shift+P) and keys typed after it. A byte that no such string
// holds, or nothing more within the Escape timeout, makes it the key.
DecodedKey decodeTextString(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    const DecodedKey altP = keyResult(2, 0, letterScan('p'));
    for (std::size_t i = 2;; ++i) {
        if (i == maxSequenceLength) return skippingResult(i, SkipKind::string, 0);
        if (i == length) return moreMayCome ? incompleteResult() : altP;
        const std::uint8_t c = bytes[i];
        if (c == escByte) {
            if (i + 1 == length) return moreMayCome ? incompleteResult() : altP;
            return bytes[i + 1] == stringTerminatorEnd ? ignoredResult(i + 2) : altP;
        }
        if (c < 0x20 || c > 0x7E) return altP;
    }
}

// The scan code of a special key with Alt: Alt wins over the other
// modifiers, so every form of the key gives the same. 0 when the key has no
// Alt form (Shift+Tab, Ctrl+2).
std::uint8_t altScanOf(std::uint8_t scanCode) {
    for (std::size_t i = 0; i <= static_cast<std::size_t>(NamedKey::f12); ++i) {
        const FunctionKeyScans scans = functionKeyScansOf(i);
        if (scanCode == scans.plain || scanCode == scans.shift || scanCode == scans.ctrl || scanCode == scans.alt) {
            return scans.alt;
        }
    }
    for (const EditKeyScans& scans : editKeyScans) {
        if (scanCode == scans.plain || scanCode == scans.ctrl || scanCode == scans.alt) return scans.alt;
    }
    return 0;
}

// ESC followed by a whole CSI or SS3 key: rxvt-unicode's (and Eterm's) Alt
// with a special key. ESC ESC waits for the byte after it, as a lone ESC
// does; ESC followed by anything that is no key sequence is the Escape key
// on its own.
DecodedKey decodeAltSequence(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                             const DecodeOptions& options) {
    const DecodedKey escapeKey = keyResult(1, escByte, scan::escape);
    if (length == 2) return moreMayCome ? incompleteResult() : escapeKey;
    if (bytes[2] != csiIntroducer && bytes[2] != ss3Introducer) return escapeKey;
    const DecodedKey inner = decodeEscape(bytes + 1, length - 1, moreMayCome, options);
    if (inner.kind == DecodeKind::incomplete) return inner;
    const std::size_t consumed = inner.consumed + 1;
    if (inner.consumed == 2 || (inner.kind != DecodeKind::key && inner.kind != DecodeKind::unknown)) {
        // A reply, a report, a long sequence, or ESC [ or ESC O alone (Alt
        // with [ or O): the first ESC was the Escape key.
        return escapeKey;
    }
    if (inner.kind == DecodeKind::unknown) return unknownResult(consumed);
    if (inner.key.charCode != 0) return unknownResult(consumed);  // keypad keys, Enter: no Alt pair
    if (inner.key.scanCode == scan::tab) return ignoredResult(consumed);  // Alt+Tab, as CSI 1;3 Z
    const std::uint8_t altScan = altScanOf(inner.key.scanCode);
    if (altScan == 0) return unknownResult(consumed);
    return keyResult(consumed, 0, altScan);
}

DecodedKey decodeEscape(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        const DecodeOptions& options) {
    if (length == 1) {
        return moreMayCome ? incompleteResult() : keyResult(1, escByte, scan::escape);
    }
    const std::uint8_t next = bytes[1];
    if (next == csiIntroducer) return decodeCsi(bytes, length, moreMayCome, options);
    if (next == ss3Introducer) return decodeSs3(bytes, length, moreMayCome);
    if (next == escByte) return decodeAltSequence(bytes, length, moreMayCome, options);
    if (isStringIntroducer(next)) {
        if (length == 2 && moreMayCome) return incompleteResult();
        if (length > 2 && opensString(next, bytes[2])) {
            return decodeString(bytes, length, moreMayCome, options);
        }
        if (length > 2 && next == dcsIntroducer && isFinalByte(bytes[2])) {
            return decodeTextString(bytes, length, moreMayCome);
        }
    }
    if (next >= 0x80) {
        // Alt with a non-ASCII character: no PC pair; drop the whole character.
        char32_t codePoint;
        const int size = decodeUtf8(bytes + 1, length - 1, codePoint);
        if (size == 0) return moreMayCome ? incompleteResult() : ignoredResult(length);
        if (size < 0) return ignoredResult(2);
        return unknownResult(1 + static_cast<std::size_t>(size));
    }
    if (isLetter(next)) return keyResult(2, 0, letterScan(next));
    if (const CharKey* entry = findCharKey(altCharKeys, next)) {
        return keyResult(2, entry->pair.charCode, entry->pair.scanCode);
    }
    return unknownResult(2);
}

DecodedKey decodeUtf8Char(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    char32_t codePoint;
    const int size = decodeUtf8(bytes, length, codePoint);
    if (size == 0) return moreMayCome ? incompleteResult() : ignoredResult(length);
    if (size < 0) return ignoredResult(1);
    const int cp437 = unicodeToCp437(codePoint);
    const auto consumed = static_cast<std::size_t>(size);
    if (cp437 < 0) return unmappedResult(consumed);
    // 224, 240 and 253 come back as they are; the console layer decides.
    return keyResult(consumed, static_cast<std::uint8_t>(cp437), 0);
}

// Reads a decimal number of at most maxDigits digits from bytes[i ..]; false
// when there is none.
bool readNumber(const std::uint8_t* bytes, std::size_t end, std::size_t& i, int maxDigits, int& value) {
    value = 0;
    int digits = 0;
    while (i < end && bytes[i] >= '0' && bytes[i] <= '9') {
        if (++digits > maxDigits) return false;
        value = value * 10 + (bytes[i] - '0');
        ++i;
    }
    return digits > 0;
}

// Only digits and semicolons between begin and end.
bool plainParameters(const std::uint8_t* bytes, std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i) {
        if ((bytes[i] < '0' || bytes[i] > '9') && bytes[i] != ';') return false;
    }
    return true;
}

constexpr int maxPositionDigits = 5;
constexpr int maxStyleDigits = 3;
constexpr int maxCursorStyle = 255;

TerminalAnswer csiAnswer(const std::uint8_t* bytes, std::size_t length, bool cursorReportOutstanding) {
    const std::uint8_t finalByte = bytes[length - 1];
    const std::size_t end = length - 1;
    if (length > 2 && bytes[2] == '?') {
        if (!plainParameters(bytes, 3, end)) return noAnswer;
        if (finalByte == 'c') return {AnswerKind::deviceAttributes, 0, 0, 0};
        if (finalByte == 'u') return {AnswerKind::kittyFlags, 0, 0, 0};
        return noAnswer;
    }
    if (finalByte != 'R' || !cursorReportOutstanding) return noAnswer;
    std::size_t i = 2;
    int row;
    int column;
    if (!readNumber(bytes, end, i, maxPositionDigits, row) || i == end || bytes[i] != ';') return noAnswer;
    ++i;
    if (!readNumber(bytes, end, i, maxPositionDigits, column) || i != end) return noAnswer;
    if (row < 1 || column < 1) return noAnswer;
    return {AnswerKind::cursorPosition, row, column, 0};
}

// DECRQSS for the cursor style: DCS 1 $ r n SP q ST, or DCS 0 $ r ... ST.
TerminalAnswer dcsAnswer(const std::uint8_t* bytes, std::size_t length) {
    if (length < 7 || bytes[3] != '$' || bytes[4] != 'r') return noAnswer;
    const std::size_t end = length - 2;  // before ST
    if (bytes[2] == '0') return {AnswerKind::cursorStyle, 0, 0, -1};
    if (bytes[2] != '1') return noAnswer;
    std::size_t i = 5;
    int style = 0;
    // No number is the default, 0.
    if (i < end && bytes[i] != ' ' && !readNumber(bytes, end, i, maxStyleDigits, style)) return noAnswer;
    if (end - i != 2 || bytes[i] != ' ' || bytes[i + 1] != 'q' || style > maxCursorStyle) return noAnswer;
    return {AnswerKind::cursorStyle, 0, 0, style};
}

}  // namespace

TerminalAnswer parseAnswer(const std::uint8_t* bytes, std::size_t length, bool cursorReportOutstanding) {
    if (length < 3 || bytes[0] != escByte) return noAnswer;
    if (bytes[1] == csiIntroducer) return csiAnswer(bytes, length, cursorReportOutstanding);
    if (bytes[1] == dcsIntroducer && bytes[length - 2] == escByte &&
        bytes[length - 1] == stringTerminatorEnd) {
        return dcsAnswer(bytes, length);
    }
    return noAnswer;
}

DecodedKey continueSkip(SkipState& skip, const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    const SkipKind kind = skip.kind;
    if (kind == SkipKind::controlSequence) {
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t c = bytes[i];
            if (isParameterByte(c) || isIntermediateByte(c)) continue;
            const std::uint8_t marker = skip.marker;
            skip = noSkip;
            if (!isFinalByte(c)) return ignoredResult(i);
            // Its parameters are gone; its marker and final byte still tell
            // a long device attributes reply.
            if (marker != 0) {
                const std::uint8_t shortForm[] = {escByte, csiIntroducer, marker, c};
                const TerminalAnswer answer = parseAnswer(shortForm, sizeof shortForm, false);
                if (answer.kind == AnswerKind::deviceAttributes) return answerResult(i + 1, answer);
            }
            return ignoredResult(i + 1);
        }
        return skippingResult(length, kind, skip.marker);
    }
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = bytes[i];
        if (kind == SkipKind::commandString && c == bellByte) {
            skip = noSkip;
            return ignoredResult(i + 1);
        }
        if (c != escByte) continue;
        if (i + 1 == length) {
            if (moreMayCome) return skippingResult(i, kind, 0);
            skip = noSkip;
            return ignoredResult(i);
        }
        skip = noSkip;
        return ignoredResult(bytes[i + 1] == stringTerminatorEnd ? i + 2 : i);
    }
    return skippingResult(length, kind, 0);
}

std::size_t takeAnswers(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        StartupAnswers& answers, std::uint8_t* typed, std::size_t& typedLength) {
    std::size_t used = 0;
    while (used < length && !answers.done) {
        const std::uint8_t* rest = bytes + used;
        const std::size_t left = length - used;
        const bool wasSkipping = answers.skip.kind != SkipKind::none;
        DecodedKey decoded;
        if (wasSkipping) {
            decoded = continueSkip(answers.skip, rest, left, moreMayCome);
            if (decoded.kind == DecodeKind::skipping && decoded.consumed == 0) break;
        } else {
            DecodeOptions options;
            options.cursorReportOutstanding = !answers.cursorKnown;
            decoded = decodeKey(rest, left, moreMayCome, options);
            if (decoded.kind == DecodeKind::incomplete) break;
            if (decoded.kind == DecodeKind::skipping) answers.skip = decoded.skip;
        }
        const TerminalAnswer& answer = decoded.answer;
        if (decoded.kind == DecodeKind::answer) {
            switch (answer.kind) {
            case AnswerKind::cursorPosition:
                answers.cursorKnown = true;
                answers.cursorRow = answer.row;
                answers.cursorColumn = answer.column;
                break;
            case AnswerKind::kittyFlags: answers.kittyKeyboard = true; break;
            case AnswerKind::cursorStyle:
                answers.cursorStyleKnown = true;
                answers.cursorStyle = answer.cursorStyle;
                break;
            case AnswerKind::deviceAttributes: answers.done = true; break;
            case AnswerKind::none: break;
            }
        } else if (!wasSkipping && decoded.kind != DecodeKind::skipping) {
            // Keys, and what the keyboard will drop again, go on as typed.
            std::memcpy(typed + typedLength, rest, decoded.consumed);
            typedLength += decoded.consumed;
        }
        used += decoded.consumed;
    }
    return used;
}

DecodedKey decodeKey(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                     const DecodeOptions& options) {
    if (length == 0) return incompleteResult();
    const std::uint8_t first = bytes[0];
    if (first == escByte) return decodeEscape(bytes, length, moreMayCome, options);
    if (first >= 0x80) return decodeUtf8Char(bytes, length, moreMayCome);
    // Without the kitty protocol no terminal tells Backspace from Ctrl+Backspace
    // the same way (some send 127, some 8, xterm swaps them with Ctrl): both are Backspace.
    if (first == backspaceByte || first == deleteByte) {
        return keyResult(1, backspaceByte, scan::backspace);
    }
    if (first == enterByte) return keyResult(1, enterByte, scan::enter);
    if (first == tabByte) return keyResult(1, tabByte, scan::tab);
    if (first == 0) return keyResult(1, 0, scan::ctrl2);
    return keyResult(1, first, 0);
}

}  // namespace platform
