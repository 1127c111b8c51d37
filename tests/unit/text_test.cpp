// SPDX-License-Identifier: GPL-2.0-or-later
// Text values and the match rule.
#include "lookup/text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "fixed_texts.h"
#include "forked_child.h"
#include "lookup/directory.h"

namespace {

using namespace std::string_literals;
using lookup::TextValue;

struct FindCase {
    std::string haystack;
    std::string needle;
    int position;
};

TEST(FindText, StepsOfTheSearch) {
    const FindCase cases[] = {
        {"", "", 0},  // an empty haystack gives 0 even for an empty needle
        {"", "a", 0},
        {"abc", "", 1},
        {"ab", "abc", 0},
        {"abc", "abc", 1},
        {"abcabc", "bc", 2},  // the first occurrence
        {"aab", "ab", 2},     // a failed partial match goes on at the next position
        {"abab", "abb", 0},
        {"xyz", "z", 3},
        {"xyz", "yz ", 0},  // nothing beyond the end is matched
        {"a\0b\0c"s, "\0c"s, 4},
        {"a\0b"s, "ab", 0},  // a zero byte is no terminator and no wildcard
        {"\0\0\0"s, "\0"s, 1},
        {"\x80\xE9\xFF", "\xFF", 3},
        {"\xE9t\xC9", "\xC9", 3},
        {"abc", "ABC", 0},  // findText folds no case
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.haystack) + " / " + ::testing::PrintToString(c.needle));
        EXPECT_EQ(lookup::findText(c.haystack, c.needle), c.position);
    }
}

TEST(FindText, PositionsBeyondTheSignedByteRange) {
    const std::string haystack = std::string(300, 'a') + "b";
    EXPECT_EQ(lookup::findText(haystack, "ab"), 300);
}

TEST(UpperCase, FoldsOnlyTheLettersAToZ) {
    std::string every;
    for (int b = 0; b < 256; ++b) every.push_back(static_cast<char>(b));
    const TextValue upper = lookup::upperCase(every);
    ASSERT_EQ(upper.size(), 256u);
    for (int b = 0; b < 256; ++b) {
        const int expected = b >= 'a' && b <= 'z' ? b - 0x20 : b;
        EXPECT_EQ(static_cast<std::uint8_t>(upper[static_cast<std::size_t>(b)]), expected) << "byte " << b;
    }
    EXPECT_EQ(lookup::upperCase(""), "");
}

TEST(SameText, LengthAndBytesExactly) {
    EXPECT_TRUE(lookup::sameText("", ""));
    EXPECT_TRUE(lookup::sameText("a\0b"s, "a\0b"s));
    EXPECT_FALSE(lookup::sameText("a\0b"s, "a\0c"s));
    EXPECT_FALSE(lookup::sameText("a", "A"));
    EXPECT_FALSE(lookup::sameText("a", "a\0"s));
    EXPECT_FALSE(lookup::sameText("\x1b", ""));
}

TEST(CharText, OneByteOfTheCode) {
    EXPECT_EQ(lookup::charText(27), "\x1b");
    EXPECT_EQ(lookup::charText(0), "\0"s);
    EXPECT_EQ(lookup::charText(255), "\xFF");
    EXPECT_TRUE(lookup::sameText(lookup::charText(27), "\x1b"));
}

TEST(CharText, CodeOutsideAByteIsAnIllegalFunctionCall) {
    for (const int code : {256, -1}) {
        SCOPED_TRACE(code);
        const auto result = testing_child::runInChild([code] { lookup::charText(code); });
        EXPECT_TRUE(testing_child::endedWithZero(result)) << result.status;
        EXPECT_EQ(result.out, testing_child::reportBytes(fixed::illegalFunctionCall));
    }
}

TEST(AssignText, TheVariableHoldsItsOwnCopy) {
    TextValue source = "north\0east"s;
    TextValue variable = "old value that is longer";
    lookup::assignText(source, variable);
    EXPECT_EQ(variable, "north\0east"s);
    source[0] = 'N';
    EXPECT_EQ(variable, "north\0east"s);
    variable[1] = 'O';
    EXPECT_EQ(source, "North\0east"s);
}

TEST(FieldText, TakesEveryByteOfTheArea) {
    const std::uint8_t area[5] = {'a', 0, ' ', 0xFF, 0};
    EXPECT_EQ(lookup::fieldText(area, 5), "a\0 \xFF\0"s);
    EXPECT_EQ(lookup::fieldText(area, 0), "");
}

// A name field of 30 bytes: the text, then the filler up to the end.
std::string nameField(std::string_view text, char filler = ' ') {
    std::string field(text);
    field.resize(fixed::nameWidth, filler);
    return field;
}

struct MatchCase {
    std::string name;    // all 30 bytes
    std::string search;  // as typed
    bool matches;
};

// The search's fast form of the rule must agree with the rule itself.
TEST(MatchRule, NameMatchesIsFindTextOfTheUpperCasedField) {
    const MatchCase cases[] = {
        {nameField("Anna Berg"), "ann", true},
        {nameField("ANNA BERG"), "berg", true},
        {nameField("Sonja Lindberg"), "DBE", true},  // in the middle of a word
        {nameField("mIxEd CaSe"), "MiXeD", true},
        {nameField("Ann"), "ann ", true},  // followed by a filler blank
        {nameField("Ann Lee"), "ann ", true},
        {nameField("Ann Lee"), " lee", true},
        {std::string(23, ' ') + "Lee Ann", "ann ", false},  // the word fills the last bytes
        {std::string(23, ' ') + "Lee Ann", "ann", true},
        {std::string(23, ' ') + "Lee Ann", "lee ", true},
        {nameField("Ann"), std::string(31, ' '), false},  // longer than the field
        {nameField("Ann"), std::string(30, ' '), false},
        {nameField(""), std::string(30, ' '), true},
        {nameField(""), "", true},  // the empty search matches every name
        {std::string(30, '\0'), "", true},
        {nameField("Ann"), "", true},
        {nameField("Ann", '\0'), "ann\0"s, true},  // zero bytes are searched through
        {nameField("Ann", '\0'), "ann ", false},
        {nameField("Ann"), "ann\0"s, false},
        {nameField("\x82lise"), "\x82LISE", true},   // the accented byte itself
        {nameField("\x90lise"), "\x82lise", false},  // no folding of accented letters
        {nameField("\x82lise"), "\x90lise", false},
        {nameField("caf\x82"), "CAF\x82", true},
        {nameField("abc[def"), "{", false},  // no folding next to the letters
        {nameField("abc{def"), "[", false},
        {nameField("abc@"), "`", false},
    };
    for (const MatchCase& c : cases) {
        ASSERT_EQ(c.name.size(), 30u);
        SCOPED_TRACE(::testing::PrintToString(c.name) + " / " + ::testing::PrintToString(c.search));
        const auto* name = reinterpret_cast<const std::uint8_t*>(c.name.data());
        const TextValue upperSearch = lookup::upperCase(c.search);
        const bool byRule = lookup::findText(lookup::upperCase(lookup::fieldText(name, 30)), upperSearch) != 0;
        EXPECT_EQ(byRule, c.matches);
        EXPECT_EQ(lookup::nameMatches(name, fixed::nameWidth, lookup::upperSearchText(c.search)), c.matches);
    }
}

}  // namespace
