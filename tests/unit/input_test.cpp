// SPDX-License-Identifier: GPL-2.0-or-later
// The key classes of the editor, and the prompted input and the key poll on
// keys typed ahead into the keyboard service.
#include "console/input.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <unistd.h>

#include "console/screen.h"
#include "editor_keys.h"
#include "model_rows.h"
#include "platform/keyboard.h"
#include "platform/terminal.h"

namespace {

using namespace editor_keys;
using console::EditAction;
using console::EditKey;
using model_rows::cursor;
using model_rows::Cursor;
using model_rows::letters;
using model_rows::rowText;
using model_rows::screenRows;

struct ClassCase {
    KeyPair pair;
    EditAction action;
    std::uint8_t character;
};

TEST(KeyClasses, KeysFromTheKeyboard) {
    using Act = EditAction;
    std::vector<ClassCase> cases = {
        {enter, Act::accept, 0},         {ctrlM, Act::accept, 0},         {{3, 46}, Act::breakKey, 0},
        {{0, 0}, Act::breakKey, 0},      {esc, Act::eraseLine, 0},        {ctrlU, Act::eraseLine, 0},
        {ctrlEnd, Act::eraseToEnd, 0},   {ctrlE, Act::eraseToEnd, 0},     {home, Act::home, 0},
        {ctrlK, Act::home, 0},           {end, Act::end, 0},              {ctrlN, Act::end, 0},
        {left, Act::left, 0},            {ctrlBracket, Act::left, 0},     {right, Act::right, 0},
        {ctrlBackslash, Act::right, 0},  {ctrlLeft, Act::wordLeft, 0},    {ctrlB, Act::wordLeft, 0},
        {ctrlRight, Act::wordRight, 0},  {ctrlF, Act::wordRight, 0},      {ctrlJ, Act::noOperation, 0},
        {backspace, Act::backspace, 0},  {ctrlH, Act::backspace, 0},      {del, Act::deleteChar, 0},
        {tab, Act::tab, 0},              {ctrlI, Act::tab, 0},            {ins, Act::insert, 0},
        {ctrlR, Act::insert, 0},         {ctrlT, Act::labelRow, 0},       {{7, 34}, Act::bell, 0},
        {{12, 38}, Act::bell, 0},        {{30, 7}, Act::bell, 0},         {{31, 12}, Act::bell, 0},
        {{0, 72}, Act::bell, 0},         {{0, 80}, Act::bell, 0},         {{0, 73}, Act::bell, 0},
        {{0, 81}, Act::bell, 0},         {{0, 119}, Act::bell, 0},        {{0, 132}, Act::bell, 0},
        {{0, 118}, Act::bell, 0},        {{0, 15}, Act::bell, 0},         {{0, 3}, Act::bell, 0},
        {{0, 114}, Act::bell, 0},        {{224, 72}, Act::bell, 0},       {{240, 80}, Act::bell, 0},
        {{224, 71}, Act::home, 0},       {{224, 83}, Act::deleteChar, 0}, {{0, 59}, Act::silent, 0},
        {{0, 68}, Act::silent, 0},       {{0, 133}, Act::silent, 0},      {{0, 134}, Act::silent, 0},
        {{253, 0}, Act::dropped, 0},     {{224, 0}, Act::dropped, 0},     {{0, 1}, Act::dropped, 0},
        {{0, 141}, Act::dropped, 0},     {{0, 26}, Act::dropped, 0},      {{0, 39}, Act::dropped, 0},
        {{0, 51}, Act::dropped, 0},      {{0, 164}, Act::dropped, 0},     {{0, 255}, Act::dropped, 0},
        // Alt+Enter, Alt+Backspace and Alt+Tab: neither Enter nor Backspace nor Tab.
        {{0, 28}, Act::dropped, 0},      {{0, 14}, Act::dropped, 0},      {{0, 165}, Act::dropped, 0},
        {{32, 57}, Act::character, 32},  {{'a', 30}, Act::character, 'a'}, {{127, 14}, Act::character, 127},
        {{255, 0}, Act::character, 255}, {{254, 0}, Act::character, 254}, {{'"', 40}, Act::character, '"'},
    };
    // Shift, Ctrl and Alt with the function keys, and the Alt keys, sound the bell.
    for (int scan = 84; scan <= 113; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    for (int scan = 135; scan <= 140; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    for (int scan = 120; scan <= 131; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    for (const auto& [first, last] : {std::pair{16, 25}, std::pair{30, 38}, std::pair{44, 50}}) {
        for (int scan = first; scan <= last; ++scan) cases.push_back({{0, static_cast<std::uint8_t>(scan)}, Act::bell, 0});
    }
    // The control characters that carry no function are typed as characters.
    for (const int code : {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26}) {
        cases.push_back({{static_cast<std::uint8_t>(code), 0}, Act::character, static_cast<std::uint8_t>(code)});
    }
    for (const ClassCase& c : cases) {
        SCOPED_TRACE(std::string("(")
                         .append(std::to_string(c.pair.charCode))
                         .append(", ")
                         .append(std::to_string(c.pair.scanCode))
                         .append(")"));
        const EditKey key = console::classifyKey(c.pair.charCode, c.pair.scanCode);
        EXPECT_EQ(static_cast<int>(key.action), static_cast<int>(c.action));
        if (c.action == Act::character) {
            EXPECT_EQ(key.character, c.character);
        }
    }
}

TEST(KeyClasses, BytesFromARedirectedInput) {
    using Act = EditAction;
    const std::vector<std::pair<std::uint8_t, ClassCase>> cases = {
        {0, {{}, Act::character, 254}},   {13, {{}, Act::accept, 0}},       {10, {{}, Act::noOperation, 0}},
        {27, {{}, Act::eraseLine, 0}},    {8, {{}, Act::backspace, 0}},     {3, {{}, Act::breakKey, 0}},
        {9, {{}, Act::tab, 0}},           {7, {{}, Act::bell, 0}},          {224, {{}, Act::character, 224}},
        {240, {{}, Act::character, 240}}, {253, {{}, Act::character, 253}}, {127, {{}, Act::character, 127}},
        {1, {{}, Act::character, 1}},     {'x', {{}, Act::character, 'x'}}, {20, {{}, Act::labelRow, 0}},
    };
    for (const auto& [byte, c] : cases) {
        SCOPED_TRACE("byte " + std::to_string(byte));
        const EditKey key = console::classifyInputByte(byte);
        EXPECT_EQ(static_cast<int>(key.action), static_cast<int>(c.action));
        if (c.action == Act::character) {
            EXPECT_EQ(key.character, c.character);
        }
    }
}

// The real editor loop on keys typed ahead into the keyboard service.
class TypedAhead : public ::testing::Test {
protected:
    void SetUp() override {
        platform::discardTypedAhead();
        platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
        console::initConsoleModel(80, 25, promptRow, 1);
        // A loop that waits for a key that never comes ends the test instead.
        alarm(20);
    }
    void TearDown() override {
        alarm(0);
        platform::discardTypedAhead();
    }
    // Bytes typed ageMs milliseconds ago, all at once.
    static void type(const std::string& bytes, long long ageMs = 0) {
        platform::pushTypedBytes(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size(), ageMs);
    }
};

TEST_F(TypedAhead, InputItemTakesTheItemOfTheLine) {
    type("  north  \r");
    EXPECT_EQ(console::inputItem(prompt), "north");
    EXPECT_EQ(rowText(promptRow), padded(prompt + std::string("  north  ")));
    EXPECT_EQ(cursor(), (Cursor{promptRow + 1, 1}));
}

TEST_F(TypedAhead, ARefusedLineIsAskedForAgain) {
    type("north, east\r\"north, east\"\r");
    EXPECT_EQ(console::inputItem(prompt), "north, east");
    EXPECT_EQ(rowText(5), padded(prompt + std::string("north, east")));
    EXPECT_EQ(rowText(6), padded(""));
    EXPECT_EQ(rowText(7), padded(fixed::redoFromStart));
    EXPECT_EQ(rowText(8), padded(prompt + std::string("\"north, east\"")));
    EXPECT_EQ(cursor(), (Cursor{9, 1}));
}

TEST_F(TypedAhead, EditLineEntersKeysTypedAheadInBatches) {
    console::printText(prompt);
    const std::string l250 = letters(250, 'a');
    type(l250 + "\r");
    EXPECT_EQ(console::editLine(), l250);
    // Typed ahead, bytes 241 to 256 form one batch, which is refused whole.
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, promptRow, 1);
    console::printText(prompt);
    type(l250 + "123456\r");
    EXPECT_EQ(console::editLine(), l250.substr(0, 240));
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, promptRow, 1);
    console::printText(prompt);
    type("abcdef\x1b[D\x1b[D\x1b[2~XY\r");  // Left, Left, Ins
    EXPECT_EQ(console::editLine(), "abcdXYef");
}

TEST_F(TypedAhead, PollKeyGivesTheKeyText) {
    using namespace std::string_literals;
    EXPECT_EQ(console::pollKey(), "");
    const std::pair<std::string, std::string> cases[] = {
        {"a", "a"},
        {"\x03", "\x03"},
        {"\r", "\r"},
        {"\t", "\t"},
        {"\x1bOP", "\0;"s},        // F1
        {"\x1b[24~", "\0\x86"s},   // F12
        {"\x1b[H", "\0G"s},        // Home
        {"\x1b[1;5D", "\0s"s},     // Ctrl+Left
        {"\xc3\xa9", "\x82"},      // a typed e acute is its code page byte
    };
    for (const auto& [bytes, text] : cases) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes);
        EXPECT_EQ(console::pollKey(), text);
        EXPECT_EQ(console::pollKey(), "");
    }
    // A key without a text is taken and gives the empty text, even with
    // more keys waiting.
    for (const std::string& bytes : {"\x1b[1;5A"s, "\xc2\xb2"s,  // Ctrl+Up, the character 253
                                     // Alt+Enter, Alt+Backspace, Alt+Tab, legacy and kitty forms
                                     "\x1b\r"s, "\x1b\x7f"s, "\x1b\t"s, "\x1b[13;3u"s, "\x1b[127;3u"s,
                                     "\x1b[9;3u"s}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes + "b");
        EXPECT_EQ(console::pollKey(), "");
        EXPECT_EQ(console::pollKey(), "b");
    }
    // Nothing is echoed and the cursor stays.
    EXPECT_EQ(screenRows(), std::vector<std::string>(25, padded("")));
    EXPECT_EQ(cursor(), (Cursor{promptRow, 1}));
}

// Keys typed a while before they are taken (while a page was listed) keep
// when each came: bytes that came 40 ms or more apart are never one key,
// and bytes that came together stay one.
TEST_F(TypedAhead, KeysTakenLateAreToldApartByWhenTheyCame) {
    using namespace std::string_literals;
    // Esc, then x half a second later, both long before the stop.
    type("\x1b", 700);
    type("x", 200);
    EXPECT_EQ(console::pollKey(), "\x1b");
    EXPECT_EQ(console::pollKey(), "x");
    // Esc and x within the Escape timeout of each other: Alt+X.
    type("\x1b", 700);
    type("x", 680);
    EXPECT_EQ(console::pollKey(), "\0\x2d"s);
    EXPECT_EQ(console::pollKey(), "");
    // A sequence whose rest came after the timeout is cut short there: ESC [
    // was Alt+[, a key with no PC key, and A is typed on its own.
    type("\x1b[", 700);
    type("A", 200);
    EXPECT_EQ(console::pollKey(), "\0\0"s);
    EXPECT_EQ(console::pollKey(), "A");
    // A whole sequence that came in one read stays one key however old it is.
    type("\x1b[24~", 5000);
    EXPECT_EQ(console::pollKey(), "\0\x86"s);
    EXPECT_EQ(console::pollKey(), "");
}

TEST_F(TypedAhead, EditorTellsLateKeysApartByWhenTheyCame) {
    console::printText(prompt);
    // Esc erases what was typed before it; the c typed after it stays.
    type("ab", 900);
    type("\x1b", 600);
    type("c\r", 300);
    EXPECT_EQ(console::editLine(), "c");
}

// Any key press continues a page stop, also one that has no PC key; bytes
// that come from no key press never do.
TEST_F(TypedAhead, PollKeyTakesKeysWithoutAPcKeyButNoReplies) {
    using namespace std::string_literals;
    const std::string noPcKey = "\0\0"s;
    for (const std::string& bytes : {"\xe2\x82\xac"s,  // the euro sign, which code page 437 lacks
                                     "\x1b[99~"s,        // a sequence with no PC key
                                     "\x1b[97;7u"s,      // Ctrl+Alt+A
                                     "\x1b[8364u"s}) {   // the euro sign through the kitty protocol
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes);
        const std::string text = console::pollKey();
        EXPECT_EQ(text, noPcKey);
        EXPECT_NE(text, "\x1b");
        EXPECT_EQ(console::pollKey(), "");
    }
    // Paste markers, replies to queries and long reports give nothing at all.
    for (const std::string& bytes :
         {"\x1b[200~"s, "\x1b[201~"s, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"s, "\x1b[?1u"s,
          "\x1bP1$r2 q\x1b\\"s, "\x1b]11;rgb:0000/0000/0000\x07"s, "\x1b["s + std::string(40, '9') + "~"}) {
        SCOPED_TRACE(::testing::PrintToString(bytes));
        type(bytes);
        EXPECT_EQ(console::pollKey(), "");
        type("x");
        EXPECT_EQ(console::pollKey(), "x");
    }
    EXPECT_EQ(screenRows(), std::vector<std::string>(25, padded("")));
}

// (The bell for the euro sign is seen in the xterm tests.) Ctrl+H and 127 both erase.
TEST_F(TypedAhead, EditorTypesNothingForKeysWithoutAPcKeyNorForReplies) {
    console::printText(prompt);
    type("a\xe2\x82\xac" "b\x1b[99~c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c" "d\x1b[" + std::string(40, '9') +
         "~e\x08f\x7fg\r");
    EXPECT_EQ(console::editLine(), "abcdg");
}

}  // namespace
