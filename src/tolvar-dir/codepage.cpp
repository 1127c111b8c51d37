// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/codepage.h"

#include <cstdio>

#include "platform/cp437.h"
#include "tolvar-dir/charsets.h"

namespace dirtool {

// Encodes text into fixed-width code page 437 fields, decodes them again, and words what messages
// say about unusual bytes. encodeField takes one character at a time: codePageByte looks for an
// exact byte, then, where the rules allow, nearestCodePageForm gives a similar form or the
// replacement byte stands in, and a character still without a byte ends the field with a fault.
// Stored bytes go through storeByte, which shares the running count with encodeField in a
// FieldBuilder. appendDecodedField goes the other way, and controlBytesText describes runs of
// control bytes.
int codePageByte(char32_t codePoint) {
    if (codePoint == zeroByteSymbol) return 0;
    if (codePoint < 0x20 || codePoint == 0x7F) return -1;
    return platform::unicodeToCp437(codePoint);
}

bool isControlByte(std::uint8_t byte) {
    return byte < 0x20 || byte == 0x7F;
}

// A form is accepted only when all of its bytes pass, so one '?' or control byte refuses it whole.
// On false, bytes may still hold the refused form; encodeField reads it only after true.
bool nearestCodePageForm(char32_t codePoint, std::string& bytes) {
    // Control characters stay refused: their nearest forms would be control bytes.
    if (codePoint < 0x20 || codePoint == 0x7F || codePoint == '?') return false;
    // An empty form counts as none, or the character would vanish from the field.
    if (!transliterate(utf8Text(codePoint), "CP437", bytes) || bytes.empty()) return false;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        // iconv writes '?' for a character with no nearer form.
        if (byte == '?' || isControlByte(byte)) return false;
    }
    return true;
}

namespace {

// A field being encoded: the bytes kept so far and the count of characters.
struct FieldBuilder {
    EncodedField& field;
    std::size_t width;
    bool truncate;
    // Without truncate this goes on counting past width while bytes stops growing, so encodeField
    // can report the full length of a field that is too long.
    std::size_t length = 0;
};

// One stored character; false when --truncate stops the field here.
bool storeByte(FieldBuilder& builder, int byte) {
    // Equality is enough: with truncate set, length stops at width and cannot pass it.
    if (builder.truncate && builder.length == builder.width) {
        builder.field.truncated = true;
        return false;
    }
    // The first control byte is kept as an int with -1 for none, so a zero byte is still told
    // apart from no control byte.
    if (isControlByte(static_cast<std::uint8_t>(byte)) && builder.field.firstControlByte < 0) {
        builder.field.firstControlByte = byte;
    }
    ++builder.length;
    if (builder.length <= builder.width) builder.field.bytes.push_back(static_cast<char>(byte));
    return true;
}

}  // namespace

// The input is read in a single pass. Bad UTF-8 and a refused character return at once, but a
// field that is too long is read to its end first, so a fault of those two kinds further on is the
// one reported.
EncodedField encodeField(std::string_view utf8, std::size_t width, const FieldRules& rules) {
    EncodedField field;
    FieldBuilder builder{field, width, rules.truncate};
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(utf8.data());
    std::size_t position = 0;
    std::string nearest;
    while (position < utf8.size()) {
        // Characters past the cut are dropped unseen, so they cannot refuse the field.
        if (rules.truncate && builder.length == width) {
            field.truncated = true;
            break;
        }
        char32_t codePoint = 0;
        const int taken = platform::decodeUtf8(bytes + position, utf8.size() - position, codePoint);
        if (taken <= 0) {
            field.fault = FieldFault::badUtf8;
            field.badByte = bytes[position];
            return field;
        }
        position += static_cast<std::size_t>(taken);
        int byte = codePageByte(codePoint);
        // The nearest form comes before the replacement byte, so with both rules set the
        // replacement serves only characters that have no nearest form.
        if (byte < 0 && rules.transliterate && nearestCodePageForm(codePoint, nearest)) {
            // The post-increment makes only the first such character fill the two example fields;
            // later ones just raise the count.
            if (field.transliterated++ == 0) {
                field.firstTransliterated = codePoint;
                field.firstNearestForm = nearest;
            }
            bool stored = true;
            // A form may be several bytes, and each counts toward the width. With width 20,
            // truncate set and 19 stored, "OE" keeps its O as the 20th byte; the E is refused and
            // marks the field truncated. Once stored is false, the remaining bytes are not tried.
            for (const char c : nearest) stored = stored && storeByte(builder, static_cast<std::uint8_t>(c));
            if (!stored) break;
            continue;
        }
        if (byte < 0) {
            if (rules.replacementByte < 0) {
                field.fault = FieldFault::missingCharacter;
                field.missing = codePoint;
                return field;
            }
            byte = rules.replacementByte;
            if (field.replaced++ == 0) field.firstReplaced = codePoint;
        }
        // The result can be ignored: the check at the top of the loop has already stopped a full
        // field under truncate, and only one byte is stored here.
        storeByte(builder, byte);
    }
    if (builder.length > width) {
        field.fault = FieldFault::tooLong;
        field.length = builder.length;
        // No partial field is handed back with tooLong; the bytes kept so far are dropped.
        field.bytes.clear();
        return field;
    }
    // The size must be taken before the padding, after which it would equal width for every field.
    field.used = field.bytes.size();
    field.bytes.resize(width, static_cast<char>(blank));
    return field;
}

namespace {

// The bytes the screen acts on instead of showing them.
const char* screenAction(std::uint8_t byte) {
    switch (byte) {
        case 7: return "rings the bell";
        case 9: return "moves the cursor to the next tab stop";
        case 10:
        case 13: return "starts a new line";
        case 11: return "moves the cursor to the top left corner";
        case 12: return "clears the screen";
        case 28: return "moves the cursor right";
        case 29: return "moves the cursor left";
        case 30: return "moves the cursor up";
        case 31: return "moves the cursor down";
        default: return nullptr;
    }
}

// first and last are columns counted from 1, both included. Two zero bytes at 3 and 4 give "zero
// bytes at columns 3 to 4, which the search shows as blanks". Other bytes name the screen's action
// if they have one, else the glyph the code page gives them.
std::string oneRunText(std::uint8_t byte, std::size_t first, std::size_t last) {
    const bool several = last > first;
    std::string text = byte == 0 ? (several ? "zero bytes" : "a zero byte")
                                 : (several ? "control bytes " : "control byte ") + hexText(byte);
    text += several ? " at columns " + std::to_string(first) + " to " + std::to_string(last)
                    : " at column " + std::to_string(first);
    if (byte == 0) return text + ", which the search shows as " + (several ? "blanks" : "a blank");
    if (const char* action = screenAction(byte)) return text + ", which " + action + " when the search lists it";
    return text + ", which the search shows as " + utf8Text(platform::cp437ToUnicode[byte]);
}

}  // namespace

std::string hexText(std::uint8_t byte) {
    constexpr char digits[] = "0123456789ABCDEF";
    // The high four bits pick the first digit and the low four the second: 0x1F gives digits 1 and
    // 15, so "0x1F".
    return std::string("0x") + digits[byte >> 4] + digits[byte & 15];
}

std::string controlBytesText(std::string_view bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size();) {
        const auto byte = static_cast<std::uint8_t>(bytes[i]);
        std::size_t end = i + 1;
        if (!isControlByte(byte)) {
            i = end;
            continue;
        }
        while (end < bytes.size() && static_cast<std::uint8_t>(bytes[end]) == byte) ++end;
        if (!text.empty()) text += "; ";
        // i is a 0-based index and end lies one past the run, so i + 1 and end are its first and
        // last columns counted from 1. In "AB" followed by two zero bytes, i is 2 and end is 4:
        // columns 3 to 4.
        text += oneRunText(byte, i + 1, end);
        i = end;
    }
    return text;
}

// Only trailing blanks go; leading and inner ones stay. A field of blanks alone appends nothing.
void appendDecodedField(std::string& text, std::string_view bytes) {
    std::size_t end = bytes.size();
    while (end > 0 && static_cast<std::uint8_t>(bytes[end - 1]) == blank) --end;
    char buffer[4];
    std::size_t i = 0;
    while (i < end) {
        // The printable ASCII bytes, most of any name, are their own
        // characters: each run of them is copied at once.
        std::size_t plain = i;
        while (plain < end && static_cast<std::uint8_t>(bytes[plain]) >= blank &&
               static_cast<std::uint8_t>(bytes[plain]) < 0x7F) {
            ++plain;
        }
        text.append(bytes.data() + i, plain - i);
        if (plain == end) return;
        const auto byte = static_cast<std::uint8_t>(bytes[plain]);
        // Byte 0 becomes the symbol that codePageByte turns back into 0, so it survives a round
        // trip; other bytes outside printable ASCII take their character from the table.
        const char32_t codePoint = byte == 0 ? zeroByteSymbol : platform::cp437ToUnicode[byte];
        text.append(buffer, platform::encodeUtf8(codePoint, buffer));
        i = plain + 1;
    }
}

std::string decodeField(std::string_view bytes) {
    std::string text;
    appendDecodedField(text, bytes);
    return text;
}

std::string utf8Text(char32_t codePoint) {
    char buffer[4];
    return std::string(buffer, platform::encodeUtf8(codePoint, buffer));
}

std::string characterName(char32_t codePoint) {
    char number[16];
    (void)std::snprintf(number, sizeof number, "U+%04X", static_cast<unsigned>(codePoint));  // always fits
    const bool printable = codePoint >= 0x20 && codePoint != 0x7F;
    if (!printable) return number;
    // Appended piece by piece: g++ 12's Release build warns (-Wrestrict) on
    // a literal added before a string.
    std::string name(1, '"');
    name.append(utf8Text(codePoint)).append("\" (").append(number).append(")");
    return name;
}

}  // namespace dirtool
