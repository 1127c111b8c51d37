// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder: terminal byte sequences in, PC keyboard pairs out.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "key_families.h"
#include "key_test_support.h"

namespace {

using namespace keytest;

TEST(KeyDecoderFamilies, XtermAndRelatives) { expectWholeKeys(xtermKeys); }
TEST(KeyDecoderFamilies, Vt220TmuxScreen) { expectWholeKeys(vt220Keys); }
TEST(KeyDecoderFamilies, LinuxConsole) { expectWholeKeys(linuxConsoleKeys); }
TEST(KeyDecoderFamilies, Rxvt) { expectWholeKeys(rxvtKeys); }
TEST(KeyDecoderFamilies, KittyKeyboardProtocol) { expectWholeKeys(kittyKeys); }
TEST(KeyDecoderFamilies, St) { expectWholeKeys(stKeys); }

// Sequences that are no key: consumed whole, nothing given.
// A key press with no PC key is told apart from bytes that come from no
// key press: the page stop takes the first as a key, never the second.
TEST(KeyDecoderSequences, UnknownKeysAndNonKeySequencesAreConsumedWhole) {
    const std::vector<std::string> unknownKeys = {
        csi("99~"), csi("1;5X"), csi("E"), csi("[Z"), ss3("z"), ss3("9E"),
        csi("1;17A"),        // Meta, which the PC lacks
        csi("97;7u"),        // Ctrl+Alt+A
        csi("97;9u"),        // Super+A
        csi("57358u"),       // Caps Lock
        csi("57441u"),       // left Shift
        csi("27;5u"), csi("9;5u"), csi("47;5u"),
        csi("1114112u"), csi("55296u"), csi("0u"), csi("u"), csi("5u"),
        csi("99999999999999999999;5u"),
        csi("27;5;97;1~"),
        esc("!"), esc(" "), esc("\xc3\xbc"), esc("\n"),
    };
    const std::vector<std::string> nonKeys = {
        csi("200~"), csi("201~"),  // paste markers
        csi("I"),                  // focus report (CSI O waits: see the terminology test)
        csi("12;40R"),       // a cursor position report nobody awaits
        csi("1;5;3A"),       // too many parameters
        csi("1;2;3;4;5~"),   // more parameters than are kept
        csi("2;A"),          // a first number other than 1
        csi("<0;10;5M"),     // mouse report
        csi(">1;10;0c"),     // secondary device attributes
        csi("?1;2$y"),       // mode report, with an intermediate
        csi("2 q"),          // an intermediate before the final
        csi("2 ~"),          // the same before a key's final
        csi(" 1~"),          // a parameter byte after an intermediate
        esc("P1$r0m") + esc("\\"),        // a reply to another query, as DCS
        esc("]11;rgb:0000/0000/0000\x07"),  // a colour reply ended by BEL
        esc("]11;rgb:ffff/ffff/ffff") + esc("\\"),
        esc("_Gi=1;OK") + esc("\\"),      // a graphics reply
    };
    for (const std::string& s : unknownKeys) {
        SCOPED_TRACE(shown(s));
        EXPECT_TRUE(isKind(decode(s, false), DecodeKind::unknown, s.size()));
        EXPECT_TRUE(isKind(decode(s, true), DecodeKind::unknown, s.size()));
    }
    for (const std::string& s : nonKeys) {
        SCOPED_TRACE(shown(s));
        EXPECT_TRUE(isKind(decode(s, false), DecodeKind::ignored, s.size())) << "no answer awaited";
        EXPECT_TRUE(isKind(decode(s, true), DecodeKind::ignored, s.size()));
    }
}

// On the PC's enhanced keyboard Alt+Enter, Alt+Backspace and Alt+Tab are
// extended keys: character 0 with the scan codes 1Ch, 0Eh and A5h, in every
// form a terminal sends them. Alt wins over Ctrl and Shift.
TEST(KeyDecoderSequences, AltWithEnterBackspaceAndTabAreExtendedKeys) {
    const std::vector<KeyCase> cases = {
        {esc("\r"), 0, 0x1C},          {csi("13;3u"), 0, 0x1C},       {csi("27;3;13~"), 0, 0x1C},
        {csi("13;7u"), 0, 0x1C},        {csi("13;4u"), 0, 0x1C},
        {esc("\x7f"), 0, 0x0E},        {esc("\x08"), 0, 0x0E},       {csi("127;3u"), 0, 0x0E},
        {csi("8;3u"), 0, 0x0E},         {csi("27;3;127~"), 0, 0x0E},   {csi("127;7u"), 0, 0x0E},
        {esc("\t"), 0, 0xA5},          {csi("9;3u"), 0, 0xA5},        {csi("27;3;9~"), 0, 0xA5},
        {csi("9;4u"), 0, 0xA5},         {csi("9;7u"), 0, 0xA5},
        // Alt with Shift+Tab: xterm's CSI 1;4 Z, rxvt's ESC before CSI Z.
        {csi("1;3Z"), 0, 0xA5},         {csi("1;4Z"), 0, 0xA5},        {esc(csi("Z")), 0, 0xA5},
    };
    expectWholeKeys(cases);
    // The keys after them stay keys of their own.
    const auto keys = decodeStream(esc("\r") + "a" + esc("\t") + "\r");
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_TRUE(isKey(keys[1], 1, 'a', 0));
    EXPECT_TRUE(isKey(keys[3], 1, 13, 0x1C));
}

TEST(KeyDecoderSequences, KittyCodePointWithoutCodePageCharacterIsUnmapped) {
    const std::string euro = csi("8364u");
    EXPECT_TRUE(isKind(decode(euro), DecodeKind::unmapped, euro.size()));
}


TEST(KeyDecoderSequences, KeysAroundSequencesStayApart) {
    // Ctrl+Right between two letters must not type "5C".
    const auto r = decodeStream(std::string("a").append(csi("1;5C")).append("b"));
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(isKey(r[0], 1, 'a', 0));
    EXPECT_TRUE(isKey(r[1], 6, 0, scan::ctrlRight));
    EXPECT_TRUE(isKey(r[2], 1, 'b', 0));

    // A paste comes between two ignored markers.
    const auto paste = decodeStream(csi("200~") + "hi" + csi("201~"));
    ASSERT_EQ(paste.size(), 4u);
    EXPECT_TRUE(isKind(paste[0], DecodeKind::ignored, 6));
    EXPECT_TRUE(isKey(paste[1], 1, 'h', 0));
    EXPECT_TRUE(isKey(paste[2], 1, 'i', 0));
    EXPECT_TRUE(isKind(paste[3], DecodeKind::ignored, 6));
}

struct BrokenCase {
    std::string bytes;
    std::size_t ignoredBytes;  // the broken part, dropped first
    std::uint8_t charCode;     // then this key, from the rest
    std::uint8_t scanCode;
};

TEST(KeyDecoderSequences, BrokenSequenceIsDroppedUpToTheByteThatEndsIt) {
    const std::vector<BrokenCase> cases = {
        {csi("1;") + csi("A"), 4, 0, scan::up},          // a new ESC starts over
        {csi("1;5") + "\r", 5, 13, scan::enter},          // a control byte ends it
        {csi("12") + "\xc3\xbc", 4, 0x81, 0},             // so does a non-ASCII byte
        {ss3("") + ss3("P"), 2, 0, 59},
        {ss3("2") + "\t", 3, 9, scan::tab},
        {csi("[") + csi("B"), 3, 0, scan::down},
        {csi("[") + "\x01", 3, 1, 0},
        {esc("\xc3") + "A", 2, 'A', 0},                   // Alt with broken UTF-8
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        const DecodedKey first = decode(c.bytes, true);
        EXPECT_TRUE(isKind(first, DecodeKind::ignored, c.ignoredBytes));
        const std::string rest = c.bytes.substr(c.ignoredBytes);
        EXPECT_TRUE(isKey(decode(rest, true), rest.size(), c.charCode, c.scanCode));
    }
}

TEST(KeyDecoderSequences, OverlongSequenceIsHeldForThirtyTwoBytesThenSkipped) {
    const std::string overlong = csi(std::string(40, '1') + "~");
    // Even with more to come, the decoder holds no more than 32 bytes.
    EXPECT_TRUE(isKind(decode(overlong.substr(0, 32), true), DecodeKind::skipping, 32));
    EXPECT_TRUE(isKind(decode(overlong, true), DecodeKind::skipping, 32));
    EXPECT_TRUE(isKind(decode(overlong.substr(0, 31), true), DecodeKind::incomplete, 0));
    const std::string longSs3 = ss3(std::string(40, '5'));
    EXPECT_TRUE(isKind(decode(longSs3, true), DecodeKind::skipping, 32));
}

// Every proper prefix of a sequence is incomplete while more may come; cut
// off for good, it is dropped whole, never typed as characters.
TEST(KeyDecoderSequences, EveryPrefixWaitsAndNeverTypesCharacters) {
    std::vector<std::string> sequences;
    for (const auto* table : {&xtermKeys, &vt220Keys, &linuxConsoleKeys, &rxvtKeys, &kittyKeys}) {
        for (const KeyCase& c : *table) sequences.push_back(c.bytes);
    }
    sequences.push_back(esc("\xe2\x94\x82"));
    sequences.push_back("\xf0\x9f\x98\x80");
    sequences.push_back("\xe2\x94\x82");
    for (const std::string& s : sequences) {
        for (std::size_t n = 1; n < s.size(); ++n) {
            const std::string prefix = s.substr(0, n);
            SCOPED_TRACE(shown(prefix));
            EXPECT_TRUE(isKind(decode(prefix, true), DecodeKind::incomplete, 0));
            const DecodedKey cut = decode(prefix, false);
            EXPECT_EQ(cut.consumed, n) << describe(cut);
            EXPECT_FALSE(cut.kind() == DecodeKind::key && pairOf(cut).charCode >= 0x20 &&
                         pairOf(cut).charCode < 0x7F)
                << describe(cut);
        }
    }
}

TEST(KeyDecoderEscape, LoneEscapeWaitsOnlyWhileMoreMayCome) {
    EXPECT_TRUE(isKind(decode("\x1b", true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKey(decode("\x1b", false), 1, 27, scan::escape));
    EXPECT_TRUE(isKind(decode("", true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKind(decode("", false), DecodeKind::incomplete, 0));
}

// ESC ESC waits, as a lone ESC does, for what follows: a CSI or SS3 key
// makes it Alt with that key (below); nothing within the timeout, or any
// other byte, makes the first ESC the Escape key.
TEST(KeyDecoderEscape, EscapeEscapeGivesTheFirstAsEscapeKey) {
    EXPECT_TRUE(isKind(decode("\x1b\x1b", true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKey(decode("\x1b\x1b", false), 1, 27, scan::escape));
    EXPECT_TRUE(isKey(decode("\x1b\x1bx", true), 1, 27, scan::escape));
    const auto twice = decodeStream("\x1b\x1b");
    ASSERT_EQ(twice.size(), 2u);
    EXPECT_TRUE(isKey(twice[0], 1, 27, scan::escape));
    EXPECT_TRUE(isKey(twice[1], 1, 27, scan::escape));
    // ESC before a reply, a paste marker or ESC [ / ESC O alone: the
    // Escape key, then that on its own.
    for (const std::string& rest : {csi("200~"), csi("?62;22c"), std::string("\x1b["), std::string("\x1bO")}) {
        SCOPED_TRACE(shown(rest));
        EXPECT_TRUE(isKey(decode("\x1b" + rest, false), 1, 27, scan::escape));
    }
}

// rxvt-unicode and Eterm send Alt with a special key as ESC and the key's
// own sequence, whatever modifier that sequence holds: Alt wins, as on the PC.
TEST(KeyDecoderEscape, EscapeBeforeAKeySequenceIsThatKeyWithAlt) {
    // The scan codes of Alt+F1 to Alt+F10 (104-113), Alt+F11, Alt+F12 (139, 140)
    // and Alt with the edit keys.
    const std::vector<KeyCase> cases = {
        {esc(csi("11~")), 0, 104}, {esc(csi("12~")), 0, 105}, {esc(csi("13~")), 0, 106},
        {esc(csi("14~")), 0, 107}, {esc(csi("15~")), 0, 108}, {esc(csi("17~")), 0, 109},
        {esc(csi("18~")), 0, 110}, {esc(csi("19~")), 0, 111}, {esc(csi("20~")), 0, 112},
        {esc(csi("21~")), 0, 113}, {esc(csi("23~")), 0, 139}, {esc(csi("24~")), 0, 140},
        {esc(ss3("P")), 0, 104},   {esc(ss3("Q")), 0, 105},   {esc(ss3("R")), 0, 106},
        {esc(ss3("S")), 0, 107},   {esc(csi("25~")), 0, 106}, {esc(csi("34~")), 0, 113},
        {esc(csi("11^")), 0, 104}, {esc(csi("24$")), 0, 140},
        {esc(csi("7~")), 0, scan::altHome},    {esc(csi("8~")), 0, scan::altEnd},
        {esc(csi("1~")), 0, scan::altHome},    {esc(csi("4~")), 0, scan::altEnd},
        {esc(csi("H")), 0, scan::altHome},     {esc(csi("F")), 0, scan::altEnd},
        {esc(csi("2~")), 0, scan::altInsert},  {esc(csi("3~")), 0, scan::altDelete},
        {esc(csi("5~")), 0, scan::altPageUp},  {esc(csi("6~")), 0, scan::altPageDown},
        {esc(csi("A")), 0, scan::altUp},       {esc(csi("B")), 0, scan::altDown},
        {esc(csi("C")), 0, scan::altRight},    {esc(csi("D")), 0, scan::altLeft},
        {esc(ss3("A")), 0, scan::altUp},       {esc(ss3("D")), 0, scan::altLeft},
        {esc(csi("a")), 0, scan::altUp},       {esc(ss3("c")), 0, scan::altRight},
        {esc(csi("2$")), 0, scan::altInsert},  {esc(csi("3^")), 0, scan::altDelete},
        {esc(csi("5^")), 0, scan::altPageUp},  {esc(csi("7^")), 0, scan::altHome},
    };
    expectWholeKeys(cases);
    // Alt with keys that have no Alt pair here: the keypad's Enter and
    // digits, an unknown key.
    EXPECT_TRUE(isKind(decode(esc(ss3("M"))), DecodeKind::unknown, 4));
    EXPECT_TRUE(isKind(decode(esc(ss3("p"))), DecodeKind::unknown, 4));
    EXPECT_TRUE(isKind(decode(esc(csi("99~"))), DecodeKind::unknown, 6));
    // Every prefix waits; cut off, nothing is typed.
    const std::string altF5 = esc(csi("15~"));
    for (std::size_t n = 1; n < altF5.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_TRUE(isKind(decode(altF5.substr(0, n), true), DecodeKind::incomplete, 0));
    }
}

TEST(KeyDecoderEscape, AltLettersTakeTheirKeysScanCodes) {
    // The letter rows of the keyboard, each with the scan code of its first key.
    const std::vector<std::pair<std::string, std::uint8_t>> rows = {
        {"qwertyuiop", 16}, {"asdfghjkl", 30}, {"zxcvbnm", 44}};
    for (const auto& [letters, firstScan] : rows) {
        for (std::size_t i = 0; i < letters.size(); ++i) {
            const auto scanCode = static_cast<std::uint8_t>(firstScan + i);
            const char lower = letters[i];
            const char upper = static_cast<char>(lower - 'a' + 'A');
            SCOPED_TRACE(std::string(1, lower));
            EXPECT_TRUE(isKey(decode(esc(std::string(1, lower))), 2, 0, scanCode));
            EXPECT_TRUE(isKey(decode(esc(std::string(1, upper))), 2, 0, scanCode));
            // kitty's Alt+letter and Ctrl+letter
            const std::string code = std::to_string(int(lower));
            EXPECT_TRUE(isKey(decode(csi(code + ";3u")), code.size() + 5, 0, scanCode));
            EXPECT_TRUE(isKey(decode(csi(code + ";5u")), code.size() + 5,
                              static_cast<std::uint8_t>(lower & 0x1F), scanCode));
        }
    }
}

TEST(KeyDecoderEscape, AltCombinations) {
    expectWholeKeys({
        {esc("a"), 0, 30}, {esc("q"), 0, 16}, {esc("p"), 0, 25}, {esc("l"), 0, 38},
        {esc("z"), 0, 44}, {esc("m"), 0, 50}, {esc("x"), 0, 45}, {esc("A"), 0, 30},
        {esc("Z"), 0, 44}, {esc("1"), 0, 120}, {esc("9"), 0, 128}, {esc("0"), 0, 129},
        {esc("-"), 0, 130}, {esc("="), 0, 131},
    });
    // ESC O is the start of SS3 while more may come, Alt+O once nothing does.
    EXPECT_TRUE(isKind(decode(esc("O"), true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKey(decode(esc("O"), false), 2, 0, 24));
    EXPECT_TRUE(isKind(decode(esc("["), false), DecodeKind::unknown, 2));
    // Alt with a non-ASCII character has no PC pair: the whole character goes.
    EXPECT_TRUE(isKind(decode(esc("\xc3\xbc"), false), DecodeKind::unknown, 3));
    // ESC P, ESC ], ESC _, ESC ^ and ESC X wait for the byte that tells a
    // string from Alt with a shifted key.
    for (const char* introducer : {"P", "]", "_", "^", "X"}) {
        SCOPED_TRACE(introducer);
        EXPECT_TRUE(isKind(decode(esc(introducer), true), DecodeKind::incomplete, 0));
    }
    EXPECT_TRUE(isKey(decode(esc("P"), false), 2, 0, 25));
    EXPECT_TRUE(isKey(decode(esc("X"), false), 2, 0, 45));
    EXPECT_TRUE(isKey(decode(esc("Pa"), false), 2, 0, 25));
    EXPECT_TRUE(isKind(decode(esc("]a"), true), DecodeKind::unknown, 2));
    EXPECT_TRUE(isKind(decode(esc("\xc3"), true), DecodeKind::incomplete, 0));
}

struct ByteCase {
    std::uint8_t byte;
    std::uint8_t charCode;
    std::uint8_t scanCode;
};

TEST(KeyDecoderBytes, SingleBytes) {
    const std::vector<ByteCase> cases = {
        {13, 13, scan::enter}, {9, 9, scan::tab}, {0, 0, scan::ctrl2}, {1, 1, 0},
        {3, 3, 0}, {10, 10, 0}, {31, 31, 0}, {' ', ' ', 0}, {'a', 'a', 0}, {'~', '~', 0},
        // Backspace and Ctrl+H alike, whichever the terminal's Backspace sends
        {8, 8, scan::backspace}, {127, 8, scan::backspace},
    };
    for (const ByteCase& c : cases) {
        const std::string s(1, static_cast<char>(c.byte));
        EXPECT_TRUE(isKey(decode(s, true), 1, c.charCode, c.scanCode)) << int(c.byte);
        EXPECT_TRUE(isKey(decode(s, false), 1, c.charCode, c.scanCode)) << int(c.byte);
    }
}

TEST(KeyDecoderUtf8, TypedCharactersBecomeCodePageBytes) {
    expectWholeKeys({
        {"\xc3\xbc", 0x81, 0},      // u with diaeresis
        {"\xc3\xa9", 0x82, 0},      // e with acute
        {"\xc3\x9f", 0xE1, 0},      // sharp s
        {"\xe2\x94\x82", 0xB3, 0},  // box light vertical
        {"\xc2\xa0", 0xFF, 0},      // no-break space
        // these stay plain characters here; the console layer decides
        {"\xce\xb1", 224, 0}, {"\xe2\x89\xa1", 240, 0}, {"\xc2\xb2", 253, 0},
    });
}

TEST(KeyDecoderUtf8, UnmappedInvalidAndCutCharacters) {
    EXPECT_TRUE(isKind(decode("\xe2\x82\xac", true), DecodeKind::unmapped, 3));      // euro sign
    EXPECT_TRUE(isKind(decode("\xf0\x9f\x98\x80"), DecodeKind::unmapped, 4));        // emoji
    EXPECT_TRUE(isKind(decode("\x80", true), DecodeKind::ignored, 1));
    EXPECT_TRUE(isKind(decode("\xff", true), DecodeKind::ignored, 1));
    EXPECT_TRUE(isKind(decode("\xc0\xaf", true), DecodeKind::ignored, 1));          // overlong
    EXPECT_TRUE(isKind(decode("\xed\xa0\x80", true), DecodeKind::ignored, 1));      // surrogate
    const auto r = decodeStream("\xc3" "A");
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(isKind(r[0], DecodeKind::ignored, 1));
    EXPECT_TRUE(isKey(r[1], 1, 'A', 0));
    EXPECT_TRUE(isKind(decode("\xe2\x94", true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKind(decode("\xe2\x94", false), DecodeKind::ignored, 2));
}


}  // namespace
