// SPDX-License-Identifier: GPL-2.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "tolvar-dir/codepage.h"

namespace dirtool {
namespace {

// Checks the conversion between a record's fixed-width code page 437 bytes and UTF-8 text, in both
// directions. encodeField yields either padded bytes or a fault with its details, and FieldRules
// decides whether overlong text is cut and missing characters are replaced; decodeField drops the
// trailing blanks that encoding adds. The tests go from the round trip through plain storing and
// the faults to the two rules, alone and together, and end with the export side.
std::string padded(const std::string& bytes, std::size_t width) {
    std::string field = bytes;
    field.resize(width, ' ');
    return field;
}

TEST(FieldCodePage, EveryByteComesBackFromItsExportedText) {
    // Each byte value in every column: export and import must give it back.
    std::string all;
    for (int byte = 0; byte < 256; ++byte) all.push_back(static_cast<char>(byte));
    // Each shift starts the 256 bytes one further on, which moves a byte to another column. Only
    // whole fields are taken: eight of 30 bytes, with the last 16 bytes of that rotation left
    // over.
    for (std::size_t shift = 0; shift < nameWidth; ++shift) {
        const std::string rotated = all.substr(shift) + all.substr(0, shift);
        for (std::size_t start = 0; start + nameWidth <= rotated.size(); start += nameWidth) {
            const std::string field = rotated.substr(start, nameWidth);
            // A field that ends in a blank survives too: at shift 3 the first field holds bytes 3
            // to 32, decoding trims the final blank and encoding pads it back.
            const EncodedField encoded = encodeField(decodeField(field), nameWidth, FieldRules{});
            ASSERT_EQ(encoded.fault, FieldFault::none) << "shift " << shift << " start " << start;
            ASSERT_EQ(encoded.bytes, field) << "shift " << shift << " start " << start;
        }
    }
}

struct EncodeCase {
    const char* text;
    std::string bytes;  // unpadded
    int controlByte;
};

TEST(FieldCodePage, StoresEachCharacterAsItsByteAndPadsWithBlanks) {
    // Literals such as "\xA4" "a" are split because a hex escape would take the following a as
    // another digit.
    const EncodeCase cases[] = {
        {"", "", -1},
        {"Smith, John", "Smith, John", -1},
        {"M\u00fcller", "M\x81ller", -1},
        {"Jos\u00e9 Pe\u00f1a", "Jos\x82 Pe\xA4" "a", -1},
        {"\u00c5sa \u00d6berg", "\x8Fsa \x99" "berg", -1},
        {"  leading", "  leading", -1},
        {"\u00df\u00a0", "\xE1\xFF", -1},
        {"\u03b2", "\xE1", -1},  // typed look-alike of sharp s
        {"a\u2400b", std::string("a\0b", 3), 0},
        {"\u263a\u2302", "\x01\x7F", 1},
        {"\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9"
         "\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9\u00e9",
         std::string(30, '\x82'), -1},
    };
    for (const EncodeCase& c : cases) {
        const EncodedField field = encodeField(c.text, nameWidth, FieldRules{});
        EXPECT_EQ(field.fault, FieldFault::none) << c.text;
        EXPECT_EQ(field.bytes, padded(c.bytes, nameWidth)) << c.text;
        EXPECT_EQ(field.firstControlByte, c.controlByte) << c.text;
    }
}

TEST(FieldCodePage, RefusesWhatDoesNotFit) {
    const std::string tooLongName(31, 'x');
    EncodedField field = encodeField(tooLongName, nameWidth, FieldRules{});
    EXPECT_EQ(field.fault, FieldFault::tooLong);
    EXPECT_EQ(field.length, 31u);

    // Length counts characters, not UTF-8 bytes: 16 two-byte letters overflow 15.
    field = encodeField("\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc\u00fc",
                        numberWidth, FieldRules{});
    EXPECT_EQ(field.fault, FieldFault::tooLong);
    EXPECT_EQ(field.length, 16u);

    const struct {
        const char* text;
        char32_t missing;
    } missingCases[] = {
        {"Euro \u20ac", 0x20AC}, {"tab\there", 0x09}, {"two\nlines", 0x0A},
        {"nul\x7f", 0x7F},       {"\U0001F600", 0x1F600}, {"\u0141\u00f3d\u017a", 0x0141},
    };
    for (const auto& c : missingCases) {
        field = encodeField(c.text, nameWidth, FieldRules{});
        EXPECT_EQ(field.fault, FieldFault::missingCharacter) << c.text;
        EXPECT_EQ(field.missing, c.missing) << c.text;
    }

    // In order: a lead byte with nothing after it, a sequence cut short, an encoded surrogate and
    // an overlong slash. The byte reported is the one that starts the bad sequence.
    const struct {
        const char* text;
        std::uint8_t badByte;
    } badCases[] = {{"caf\xe9", 0xE9}, {"cut \xc3", 0xC3}, {"\xed\xa0\x80", 0xED}, {"\xc0\xaf", 0xC0}};
    for (const auto& c : badCases) {
        field = encodeField(c.text, nameWidth, FieldRules{});
        EXPECT_EQ(field.fault, FieldFault::badUtf8) << c.text;
        EXPECT_EQ(field.badByte, c.badByte) << c.text;
    }
}

TEST(FieldCodePage, TruncateCutsAtTheWidthAndIgnoresWhatLiesBeyond) {
    FieldRules rules;
    rules.truncate = true;
    EncodedField field = encodeField("0123456789012345678", numberWidth, rules);
    EXPECT_EQ(field.fault, FieldFault::none);
    EXPECT_EQ(field.bytes, "012345678901234");

    field = encodeField("012345678901234\u20ac\xff", numberWidth, rules);
    EXPECT_EQ(field.fault, FieldFault::none);
    EXPECT_EQ(field.bytes, "012345678901234");

    // The euro sign is the fifth character, inside the 15 that are kept, so cutting does not
    // excuse it.
    field = encodeField("0123\u20ac5678901234567", numberWidth, rules);
    EXPECT_EQ(field.fault, FieldFault::missingCharacter);
}

TEST(FieldCodePage, ReplacementStandsForMissingCharactersOnly) {
    FieldRules rules;
    rules.replacementByte = '?';
    EncodedField field = encodeField("\u20ac5 \u0141\u00f3d\u017a\ttab", nameWidth, rules);
    EXPECT_EQ(field.fault, FieldFault::none);
    EXPECT_EQ(field.bytes, padded("?5 ?\xA2" "d??tab", nameWidth));

    // Neither bad UTF-8 nor overlong text is replaced.
    EXPECT_EQ(encodeField("caf\xe9", nameWidth, rules).fault, FieldFault::badUtf8);
    EXPECT_EQ(encodeField(std::string(16, '\x24'), numberWidth, rules).fault, FieldFault::tooLong);

    rules.truncate = true;
    field = encodeField("\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac\u20ac",
                        numberWidth, rules);
    EXPECT_EQ(field.fault, FieldFault::none);
    EXPECT_EQ(field.bytes, std::string(15, '?'));
}

TEST(FieldCodePage, ExportTrimsTrailingBlanksOnly) {
    EXPECT_EQ(decodeField(padded("  Ann  Lee", nameWidth)), "  Ann  Lee");
    EXPECT_EQ(decodeField(std::string(nameWidth, ' ')), "");
    // Byte 0xFF looks like a blank but is the no-break space, so trimming stops at it.
    EXPECT_EQ(decodeField(std::string("ab\xff   ")), "ab\u00a0");
    EXPECT_EQ(decodeField(std::string("ab\0  ", 5)), "ab\u2400");
    EXPECT_EQ(decodeField("\x81\x82\x8F\x94\x01\x7F"), "\u00fc\u00e9\u00c5\u00f6\u263a\u2302");
}

}  // namespace
}  // namespace dirtool
