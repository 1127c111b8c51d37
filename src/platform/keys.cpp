// SPDX-License-Identifier: GPL-2.0-or-later
// Terminal bytes to PC keyboard pairs: the entry of the decoder, Escape and
// Alt, and typed UTF-8. The sequences are parsed in key_sequences.cpp and
// key_strings.cpp, their forms are data in key_tables.cpp.
#include "platform/keys.h"

#include "platform/cp437.h"
#include "platform/key_decoding.h"

namespace platform {
namespace decoding {
namespace {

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
    if (inner.kind() == DecodeKind::incomplete) return inner;
    const std::size_t consumed = inner.consumed + 1;
    const KeyPair* key = inner.key();
    if (inner.consumed == 2 || (key == nullptr && inner.kind() != DecodeKind::unknown)) {
        // A reply, a report, a long sequence, or ESC [ or ESC O alone (Alt
        // with [ or O): the first ESC was the Escape key.
        return escapeKey;
    }
    if (key == nullptr) return unknownResult(consumed);
    if (key->charCode != 0) return unknownResult(consumed);  // keypad keys, Enter: no Alt pair
    if (key->scanCode == scan::tab) return keyResult(consumed, 0, scan::altTab);  // Alt+Shift+Tab
    const std::uint8_t altScan = altScanOf(key->scanCode);
    if (altScan == 0) return unknownResult(consumed);
    return keyResult(consumed, 0, altScan);
}

}  // namespace

DecodedKey decodeEscape(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        const DecodeOptions& options) {
    if (length == 1) {
        return moreMayCome ? incompleteResult() : keyResult(1, escByte, scan::escape);
    }
    const std::uint8_t next = bytes[1];
    if (next == csiIntroducer) return decodeCsi(bytes, length, moreMayCome, options);
    if (next == ss3Introducer) return decodeSs3(bytes, length, moreMayCome);
    if (next == escByte) return decodeAltSequence(bytes, length, moreMayCome, options);
    if (isStringIntroducer(next)) return decodeStringOrAltKey(bytes, length, moreMayCome, options);
    return altCharacterResult(bytes, length, moreMayCome);
}

DecodedKey altCharacterResult(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    const std::uint8_t next = bytes[1];
    if (next >= 0x80) {
        // Alt with a non-ASCII character: no PC pair; drop the whole character.
        char32_t codePoint;
        const int size = decodeUtf8(bytes + 1, length - 1, codePoint);
        if (size == 0) return moreMayCome ? incompleteResult() : ignoredResult(length);
        if (size < 0) return ignoredResult(2);
        return unknownResult(1 + static_cast<std::size_t>(size));
    }
    if (isLetter(next)) return keyResult(2, 0, letterScan(next));
    // The enhanced keyboard's Alt+Enter, Alt+Tab and Alt+Backspace (sent as
    // 127 or 8, as Backspace alone is).
    if (next == enterByte) return keyResult(2, 0, scan::enter);
    if (next == tabByte) return keyResult(2, 0, scan::altTab);
    if (next == deleteByte || next == backspaceByte) return keyResult(2, 0, scan::backspace);
    if (const CharKey* entry = findAltCharKey(next)) {
        return keyResult(2, entry->pair.charCode, entry->pair.scanCode);
    }
    return unknownResult(2);
}

namespace {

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

}  // namespace
}  // namespace decoding

using namespace decoding;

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
