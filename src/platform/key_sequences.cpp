// SPDX-License-Identifier: GPL-2.0-or-later
// The control sequences keys arrive as: CSI (ESC [, parameter bytes,
// intermediate bytes, one final byte, as ECMA-48 has them, and the forms
// of the terminals that stray from it) and SS3 (ESC O and one byte).
#include <cstddef>
#include <cstdint>

#include "platform/cp437.h"
#include "platform/key_decoding.h"

namespace platform::decoding {
namespace {

// A number with one more decimal digit, held at the cap.
void appendDigit(std::uint32_t& number, std::uint8_t digit) {
    number = number * 10 + (digit - '0');
    if (number > parameterCap) number = parameterCap;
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
        const EditKeyScans scans = editKeyScansOf(key);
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
        // CSI 1;m Z: with Alt it is Alt+Tab; with Ctrl, Ctrl+Tab, which has
        // no pair.
        if (mods & modAlt) return keyResult(consumed, 0, scan::altTab);
        if (mods & modCtrl) return ignoredResult(consumed);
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
// keyboard has a pair for count. With Alt, Enter, Tab and Backspace are the
// enhanced keyboard's extended keys; Alt wins over the others, as it does
// with the named keys.
DecodedKey controlCodeResult(std::uint32_t code, std::uint32_t mods, std::size_t consumed) {
    const bool ctrl = (mods & modCtrl) != 0;
    const bool alt = (mods & modAlt) != 0;
    switch (code) {
    case escByte:
        if (ctrl || alt) return unknownResult(consumed);
        return keyResult(consumed, escByte, scan::escape);
    case enterByte:
        if (alt) return keyResult(consumed, 0, scan::enter);
        return namedKeyResult(NamedKey::enter, mods, 0, consumed);
    case tabByte:
        if (alt) return keyResult(consumed, 0, scan::altTab);
        if (ctrl) return unknownResult(consumed);
        if ((mods & modShift) != 0) return keyResult(consumed, 0, scan::tab);
        return keyResult(consumed, tabByte, scan::tab);
    default:  // Backspace, sent as 127 or 8
        if (alt) return keyResult(consumed, 0, scan::backspace);
        if (ctrl) return keyResult(consumed, deleteByte, scan::backspace);
        return keyResult(consumed, backspaceByte, scan::backspace);
    }
}

// kitty's functional keys: only its keypad keys have a PC pair.
DecodedKey functionalCodeResult(std::uint32_t code, std::uint32_t mods, std::size_t consumed) {
    const KittyKeypadKey* entry = findKittyKeypadKey(code);
    if (entry == nullptr) return unknownResult(consumed);
    // Shift on the keypad types the same character.
    const std::uint32_t keyMods = entry->key == NamedKey::character ? mods & ~modShift : mods;
    return namedKeyResult(entry->key, keyMods, entry->charCode, consumed);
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
    const CharKey* entry = alt ? findAltCharKey(code) : findCtrlCharKey(code);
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
            appendDigit(parameters.values[parameters.count - 1], c);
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
    const TildeKey* entry = findTildeKey(values[0]);
    if (entry == nullptr) return unknownResult(consumed);
    return namedKeyResult(entry->key, entry->mods | mods, 0, consumed);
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
        const StKey* st = findStKey(finalByte, parameter);
        // CSI 0 X is no st form: its parameter is given or absent, never 0.
        if (st != nullptr && (count == 1) == (parameter != 0)) {
            return namedKeyResult(st->key, st->mods, 0, consumed);
        }
    }
    const FinalKey* entry = findCsiFinalKey(finalByte);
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
            appendDigit(modParameter, c);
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

// The Linux console's F1 to F5: CSI [ A to CSI [ E.
DecodedKey decodeLinuxFunctionKey(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    if (length == 3) return moreMayCome ? incompleteResult() : ignoredResult(3);
    const std::uint8_t key = bytes[3];
    if (key >= 'A' && key <= 'E') return namedKeyResult(static_cast<NamedKey>(key - 'A'), 0, 0, 4);
    if (isFinalByte(key)) return unknownResult(4);
    return ignoredResult(3);
}

}  // namespace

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
            if (c == '[' && i == 2) return decodeLinuxFunctionKey(bytes, length, moreMayCome);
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
            appendDigit(modParameter, c);
            continue;
        }
        if (!isFinalByte(c)) return ignoredResult(i);
        const FinalKey* entry = findSs3FinalKey(c);
        std::uint32_t mods;
        if (entry == nullptr || !modifierBits(modParameter, mods)) return unknownResult(i + 1);
        return namedKeyResult(entry->key, entry->mods | mods, entry->charCode, i + 1);
    }
}

}  // namespace platform::decoding
