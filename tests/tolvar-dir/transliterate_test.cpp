// SPDX-License-Identifier: GPL-2.0-or-later
// Characters that code page 437 lacks, stored as their nearest forms.
#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tolvar-dir/charsets.h"
#include "tolvar-dir/codepage.h"

namespace dirtool {
namespace {

// Checks how text is fitted into the fixed-width code page 437 fields of a record, and how other
// character sets are turned into UTF-8. The field tests set up FieldRules, call encodeField and
// compare the fault, the blank-padded bytes and the counts of changed characters. The remaining
// tests call the conversion functions directly, either on a whole string or on a stream that must
// be started, fed and ended in that order.
std::string padded(std::string bytes, std::size_t width) {
    bytes.resize(width, ' ');
    return bytes;
}

struct NearestCase {
    const char* text;
    std::string stored;  // unpadded code page 437 bytes
    std::size_t changed;  // characters given their nearest form
};

TEST(Transliteration, OnlyTheCharactersTheCodePageLacksChange) {
    // The count is of source characters, not of letters written: Œ becomes two letters but counts
    // once. In Łódź only Ł and ź change, since ó is byte A2 in the code page. That literal is
    // split because the d would otherwise be read as part of the hex escape.
    const NearestCase cases[] = {
        {"\u0141ukasz", "Lukasz", 1},
        {"Dvo\u0159\u00e1k", "Dvor\xA0k", 1},  // á is in the code page and stays
        {"\u00d8rsted", "Orsted", 1},
        {"\u0152uvre", "OEuvre", 1},
        {"\u015eahin \u0160imi\u0107", "Sahin Simic", 3},
        {"M\u00fcller", "M\x81ller", 0},
        {"\u0141\u00f3d\u017a", "L\xA2" "dz", 2},
    };
    FieldRules rules;
    rules.transliterate = true;
    for (const NearestCase& c : cases) {
        const EncodedField field = encodeField(c.text, nameWidth, rules);
        EXPECT_EQ(field.fault, FieldFault::none) << c.text;
        EXPECT_EQ(field.bytes, padded(c.stored, nameWidth)) << c.text;
        EXPECT_EQ(field.transliterated, c.changed) << c.text;
    }
}

TEST(Transliteration, HoldsWhateverTheProcessLocaleIs) {
    // The plain C locale has no transliteration of its own.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    // If this fails the locale is unchanged, so leaving the test early leaves nothing to restore.
    // The later checks use EXPECT, so the restoring call is reached even when they fail.
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    std::string converted;
    // The target here is ASCII, so Å and ß change as well, although code page 437 has both.
    EXPECT_TRUE(transliterate("\u0141ukasz \u00c5kesson Stra\u00dfe", "ASCII", converted));
    EXPECT_EQ(converted, "Lukasz Akesson Strasse");
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Transliteration, ACharacterWithoutANearerFormIsStillRefusedOrReplaced) {
    FieldRules rules;
    rules.transliterate = true;
    const EncodedField refused = encodeField("\u0141i \u4e2d", nameWidth, rules);
    EXPECT_EQ(refused.fault, FieldFault::missingCharacter);
    EXPECT_EQ(refused.missing, U'\u4e2d');

    // The same text now passes: Ł still takes its near form and only 中 becomes '#', each with its
    // own count.
    rules.replacementByte = '#';
    const EncodedField replaced = encodeField("\u0141i \u4e2d", nameWidth, rules);
    EXPECT_EQ(replaced.fault, FieldFault::none);
    EXPECT_EQ(replaced.bytes, padded("Li #", nameWidth));
    EXPECT_EQ(replaced.transliterated, 1u);
    EXPECT_EQ(replaced.replaced, 1u);
}

TEST(Transliteration, ControlCharactersAndQuestionMarksAreNotNearForms) {
    std::string bytes;
    EXPECT_FALSE(nearestCodePageForm(U'\t', bytes));
    EXPECT_FALSE(nearestCodePageForm(U'\u4e2d', bytes));
    EXPECT_TRUE(nearestCodePageForm(U'\u0152', bytes));
    EXPECT_EQ(bytes, "OE");
}

struct LengthCase {
    const char* text;
    bool truncate;
    FieldFault fault;
    std::string stored;
};

// The first case is 13 letters plus OE, exactly 15. The last shows that truncation may cut through
// a near form and keep only its O.
TEST(Transliteration, ANearFormOfTwoLettersCountsTwoAgainstTheWidth) {
    // 14 letters and a ligature that becomes two: 16 characters for a 15-wide field.
    const LengthCase cases[] = {
        {"abcdefghijklm\u0152", false, FieldFault::none, "abcdefghijklmOE"},
        {"abcdefghijklmn\u0152", false, FieldFault::tooLong, ""},
        {"abcdefghijklmn\u0152", true, FieldFault::none, "abcdefghijklmnO"},
    };
    for (const LengthCase& c : cases) {
        FieldRules rules;
        rules.transliterate = true;
        rules.truncate = c.truncate;
        const EncodedField field = encodeField(c.text, numberWidth, rules);
        EXPECT_EQ(field.fault, c.fault) << c.text;
        if (c.fault == FieldFault::none) {
            EXPECT_EQ(field.bytes, c.stored) << c.text;
        } else {
            // The length reported is that of the whole encoded text, 14 + 2, not the field's
            // width.
            EXPECT_EQ(field.length, 16u) << c.text;
        }
    }
}

TEST(CharacterSets, OtherSetsAreReadAsUtf8) {
    std::string utf8;
    std::string error;
    EXPECT_TRUE(convertToUtf8("M\xFCller \x80", "WINDOWS-1252", utf8, error));
    EXPECT_EQ(utf8, "M\u00fcller \u20ac");
    // The same string is passed again, so the comparison below also shows that a conversion
    // replaces its old content.
    EXPECT_TRUE(convertToUtf8("\x8E", "CP437", utf8, error));
    EXPECT_EQ(utf8, "\u00c4");
    EXPECT_FALSE(convertToUtf8("x", "NO-SUCH-SET", utf8, error));
    EXPECT_EQ(error, "the character set 'NO-SUCH-SET' is not known");
    // C3 opens a two-byte sequence and '(' cannot continue it, so UTF-8 input is checked too.
    EXPECT_FALSE(convertToUtf8("\xC3(", "UTF-8", utf8, error));
}

TEST(CharacterSets, AStreamFinishesACharacterThatAChunkSplit) {
    // UTF-16LE with its mark: "Ł", then U+1F600 as a surrogate pair, split at every byte.
    const std::string bytes("\xFF\xFE\x41\x01\x3D\xD8\x00\xDE", 8);
    Utf8Stream stream;
    std::string error;
    ASSERT_TRUE(startUtf8Stream(stream, "UTF-16", error)) << error;
    std::string utf8;
    // A true result means no error so far, not a finished character. Output is appended, so eight
    // calls build up two characters. The pair D83D DE00 gives 10000 + (3D << 10) + 200 = 1F600, in
    // hex.
    for (const char byte : bytes) EXPECT_TRUE(convertChunk(stream, std::string_view(&byte, 1), utf8));
    EXPECT_TRUE(endUtf8Stream(stream));
    EXPECT_EQ(utf8, "\u0141\U0001F600");

    ASSERT_TRUE(startUtf8Stream(stream, "UTF-16LE", error)) << error;
    utf8.clear();
    // Three bytes are one full unit, A, and half of another. The chunk is accepted, and only the
    // end of the stream can tell that something is lacking.
    EXPECT_TRUE(convertChunk(stream, std::string("A\0\x3D", 3), utf8));
    EXPECT_FALSE(endUtf8Stream(stream));  // it ended inside a character
    EXPECT_EQ(utf8, "A");

    ASSERT_TRUE(startUtf8Stream(stream, "UTF-16LE", error)) << error;
    EXPECT_FALSE(convertChunk(stream, std::string("\x00\xDC" "A\0", 4), utf8));  // a lone low surrogate
    endUtf8Stream(stream);
}

}  // namespace
}  // namespace dirtool
