// The key decoder: terminal byte sequences in, PC keyboard pairs out.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

using platform::DecodedKey;
using platform::DecodeKind;
using platform::DecodeOptions;
using platform::decodeKey;
namespace scan = platform::scan;

std::string csi(std::string_view rest) { return std::string("\x1b[") + std::string(rest); }
std::string ss3(std::string_view rest) { return std::string("\x1bO") + std::string(rest); }
std::string esc(std::string_view rest) { return std::string("\x1b") + std::string(rest); }

// Shows bytes readably in failure messages: ESC as \e, others escaped.
std::string shown(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 27) {
            out += "\\e";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

const char* kindName(DecodeKind kind) {
    switch (kind) {
    case DecodeKind::key: return "key";
    case DecodeKind::incomplete: return "incomplete";
    case DecodeKind::ignored: return "ignored";
    case DecodeKind::unmapped: return "unmapped";
    case DecodeKind::unknown: return "unknown";
    case DecodeKind::answer: return "answer";
    case DecodeKind::skipping: return "skipping";
    }
    return "?";
}

std::string describe(const DecodedKey& r) {
    return std::string(kindName(r.kind)) + " consumed " + std::to_string(r.consumed) + " (" +
           std::to_string(r.key.charCode) + ", " + std::to_string(r.key.scanCode) + ")";
}

// Decodes from an exactly sized copy, so that a read past length is caught
// by the sanitizers.
DecodedKey decode(std::string_view bytes, bool moreMayCome = false, bool cursorReportOutstanding = false) {
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    DecodeOptions options;
    options.cursorReportOutstanding = cursorReportOutstanding;
    return decodeKey(copy.data(), copy.size(), moreMayCome, options);
}

testing::AssertionResult isKey(const DecodedKey& r, std::size_t consumed, std::uint8_t charCode,
                               std::uint8_t scanCode) {
    if (r.kind == DecodeKind::key && r.consumed == consumed && r.key.charCode == charCode &&
        r.key.scanCode == scanCode) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "got " << describe(r) << ", want key consumed " << consumed << " ("
           << int(charCode) << ", " << int(scanCode) << ")";
}

testing::AssertionResult isKind(const DecodedKey& r, DecodeKind kind, std::size_t consumed) {
    if (r.kind == kind && r.consumed == consumed) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << describe(r) << ", want " << kindName(kind)
                                       << " consumed " << consumed;
}

struct KeyCase {
    std::string bytes;
    std::uint8_t charCode;
    std::uint8_t scanCode;
};

// Each sequence is one whole key, with or without more bytes to come.
void expectWholeKeys(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        EXPECT_TRUE(isKey(decode(c.bytes, false), c.bytes.size(), c.charCode, c.scanCode));
        EXPECT_TRUE(isKey(decode(c.bytes, true), c.bytes.size(), c.charCode, c.scanCode));
    }
}

// The tables below are the independent check of the decoder: each sequence
// is written out byte for byte as the terminal sends it (from its
// documentation or measured on it), and most scan codes as the PC keyboard's
// own numbers. Keep them so: a table built from the decoder's own tables or
// constants would agree with any mistake in them and check nothing.
const std::vector<KeyCase> xtermKeys = {
    {ss3("P"), 0, 59}, {ss3("Q"), 0, 60}, {ss3("R"), 0, 61}, {ss3("S"), 0, 62},
    {csi("1;2P"), 0, 84}, {csi("1;5Q"), 0, 95}, {csi("1;3R"), 0, 106}, {csi("1;2R"), 0, 86},
    {csi("1;5S"), 0, 97}, {ss3("2P"), 0, 84}, {ss3("5S"), 0, 97},
    {csi("15~"), 0, 63}, {csi("17~"), 0, 64}, {csi("18~"), 0, 65}, {csi("19~"), 0, 66},
    {csi("20~"), 0, 67}, {csi("21~"), 0, 68}, {csi("23~"), 0, 133}, {csi("24~"), 0, 134},
    {csi("15;2~"), 0, 88}, {csi("21;5~"), 0, 103}, {csi("19;3~"), 0, 111},
    {csi("23;2~"), 0, 135}, {csi("24;2~"), 0, 136}, {csi("23;5~"), 0, 137},
    {csi("24;5~"), 0, 138}, {csi("23;3~"), 0, 139}, {csi("24;3~"), 0, 140},
    // several modifiers: Alt over Ctrl over Shift
    {csi("21;7~"), 0, 113}, {csi("17;6~"), 0, 99}, {csi("1;4P"), 0, 104}, {csi("24;8~"), 0, 140},
    {csi("A"), 0, scan::up}, {csi("B"), 0, scan::down}, {csi("C"), 0, scan::right},
    {csi("D"), 0, scan::left}, {ss3("A"), 0, scan::up}, {ss3("D"), 0, scan::left},
    {csi("H"), 0, scan::home}, {csi("F"), 0, scan::end}, {ss3("H"), 0, scan::home},
    {ss3("F"), 0, scan::end},
    {csi("1;5C"), 0, scan::ctrlRight}, {csi("1;5D"), 0, scan::ctrlLeft},
    {csi("1;5H"), 0, scan::ctrlHome}, {csi("1;5F"), 0, scan::ctrlEnd},
    {csi("1;5A"), 0, scan::ctrlUp}, {csi("1;5B"), 0, scan::ctrlDown},
    {csi("1;6D"), 0, scan::ctrlLeft}, {csi("1;2A"), 0, scan::up}, {csi("1;2H"), 0, scan::home},
    {csi("1;3A"), 0, scan::altUp}, {csi("1;3B"), 0, scan::altDown},
    {csi("1;3C"), 0, scan::altRight}, {csi("1;3D"), 0, scan::altLeft},
    {csi("1;3H"), 0, scan::altHome}, {csi("1;3F"), 0, scan::altEnd},
    {csi("1;7D"), 0, scan::altLeft},
    {csi("2~"), 0, scan::insert}, {csi("3~"), 0, scan::del}, {csi("5~"), 0, scan::pageUp},
    {csi("6~"), 0, scan::pageDown}, {csi("5;5~"), 0, scan::ctrlPageUp},
    {csi("6;5~"), 0, scan::ctrlPageDown}, {csi("2;5~"), 0, scan::ctrlInsert},
    {csi("3;5~"), 0, scan::ctrlDelete}, {csi("2;3~"), 0, scan::altInsert},
    {csi("3;3~"), 0, scan::altDelete}, {csi("5;3~"), 0, scan::altPageUp},
    {csi("6;3~"), 0, scan::altPageDown}, {csi("3;2~"), 0, scan::del},
    {csi("Z"), 0, scan::tab},
    // modifyOtherKeys
    {csi("27;5;97~"), 1, 30}, {csi("27;5;13~"), 10, scan::enter}, {csi("27;3;120~"), 0, 45},
    {csi("27;5;127~"), 127, scan::backspace}, {csi("27;2;9~"), 0, scan::tab},
    {csi("27;2;33~"), '!', 0},
};

const std::vector<KeyCase> vt220Keys = {
    {csi("1~"), 0, scan::home}, {csi("4~"), 0, scan::end}, {csi("1;5~"), 0, scan::ctrlHome},
    {csi("4;5~"), 0, scan::ctrlEnd}, {csi("4;3~"), 0, scan::altEnd}, {csi("2~"), 0, scan::insert},
    {csi("3~"), 0, scan::del}, {csi("5~"), 0, scan::pageUp}, {csi("6~"), 0, scan::pageDown},
    {ss3("P"), 0, 59}, {csi("A"), 0, scan::up}, {csi("1;5D"), 0, scan::ctrlLeft},
    {csi("Z"), 0, scan::tab},
};

const std::vector<KeyCase> linuxConsoleKeys = {
    {csi("[A"), 0, 59}, {csi("[B"), 0, 60}, {csi("[C"), 0, 61}, {csi("[D"), 0, 62},
    {csi("[E"), 0, 63}, {csi("17~"), 0, 64}, {csi("21~"), 0, 68},
    // Shift+F1 and Shift+F2 send what F11 and F12 send
    {csi("23~"), 0, 133}, {csi("24~"), 0, 134},
    {csi("25~"), 0, 86}, {csi("26~"), 0, 87}, {csi("28~"), 0, 88}, {csi("29~"), 0, 89},
    {csi("31~"), 0, 90}, {csi("32~"), 0, 91}, {csi("33~"), 0, 92}, {csi("34~"), 0, 93},
    {csi("1~"), 0, scan::home}, {csi("4~"), 0, scan::end}, {csi("A"), 0, scan::up},
    {csi("3~"), 0, scan::del},
};

const std::vector<KeyCase> rxvtKeys = {
    {csi("7~"), 0, scan::home}, {csi("8~"), 0, scan::end}, {csi("11~"), 0, 59},
    {csi("12~"), 0, 60}, {csi("13~"), 0, 61}, {csi("14~"), 0, 62},
    {csi("7^"), 0, scan::ctrlHome}, {csi("8^"), 0, scan::ctrlEnd}, {csi("7$"), 0, scan::home},
    {csi("5^"), 0, scan::ctrlPageUp}, {csi("6^"), 0, scan::ctrlPageDown},
    {csi("3^"), 0, scan::ctrlDelete}, {csi("2^"), 0, scan::ctrlInsert}, {csi("3$"), 0, scan::del},
    {csi("11^"), 0, 94}, {csi("12$"), 0, 85}, {csi("23$"), 0, 135}, {csi("24^"), 0, 138},
    {csi("13@"), 0, 96}, {csi("25~"), 0, 86}, {csi("25^"), 0, 96}, {csi("34$"), 0, 93},
    {ss3("a"), 0, scan::ctrlUp}, {ss3("b"), 0, scan::ctrlDown}, {ss3("c"), 0, scan::ctrlRight},
    {ss3("d"), 0, scan::ctrlLeft}, {csi("a"), 0, scan::up}, {csi("d"), 0, scan::left},
    // the keypad in application mode
    {ss3("M"), 13, scan::enter}, {ss3("p"), '0', 0}, {ss3("y"), '9', 0}, {ss3("k"), '+', 0},
};

const std::vector<KeyCase> kittyKeys = {
    {csi("27u"), 27, scan::escape}, {csi("27;2u"), 27, scan::escape},
    {csi("13;5u"), 10, scan::enter}, {csi("13;2u"), 13, scan::enter},
    {csi("127;5u"), 127, scan::backspace}, {csi("8;5u"), 127, scan::backspace},
    {csi("127u"), 8, scan::backspace}, {csi("8u"), 8, scan::backspace}, {csi("9;2u"), 0, scan::tab}, {csi("9u"), 9, scan::tab},
    {csi("97;5u"), 1, 30}, {csi("122;5u"), 26, 44}, {csi("99;5u"), 3, 46}, {csi("109;5u"), 13, 50},
    {csi("97;6u"), 1, 30}, {csi("97;69u"), 1, 30}, {csi("97:65;5u"), 1, 30},
    {csi("120;3u"), 0, 45}, {csi("113;3u"), 0, 16}, {csi("112;3u"), 0, 25}, {csi("97;4u"), 0, 30},
    {csi("49;3u"), 0, 120}, {csi("57;3u"), 0, 128}, {csi("48;3u"), 0, 129},
    {csi("45;3u"), 0, 130}, {csi("61;3u"), 0, 131},
    {csi("50;5u"), 0, scan::ctrl2}, {csi("32;5u"), 0, scan::ctrl2}, {csi("54;5u"), 30, 7},
    {csi("45;6u"), 31, 12}, {csi("93;5u"), 29, 27}, {csi("92;5u"), 28, 43},
    {csi("97u"), 'a', 0}, {csi("97;2u"), 'A', 0}, {csi("252u"), 0x81, 0}, {csi("32u"), ' ', 0},
    {csi("57399u"), '0', 0}, {csi("57408;129u"), '9', 0}, {csi("57413u"), '+', 0},
    {csi("57414u"), 13, scan::enter}, {csi("57417u"), 0, scan::left},
    {csi("57419;5u"), 0, scan::ctrlUp}, {csi("57426u"), 0, scan::del},
    {csi("1;5P"), 0, 94}, {csi("13~"), 0, 61}, {csi("1P"), 0, 59},
};

// st without keypad transmit mode sends ECMA-48 editing functions.
const std::vector<KeyCase> stKeys = {
    {csi("4h"), 0, scan::insert},    {csi("P"), 0, scan::del},         {csi("J"), 0, scan::ctrlEnd},
    {csi("4l"), 0, scan::insert},    {csi("L"), 0, scan::ctrlInsert},  {csi("M"), 0, scan::ctrlDelete},
    {csi("2K"), 0, scan::del},       {csi("K"), 0, scan::end},
    // its other keys are the xterm forms, which stay as they are
    {csi("1;2P"), 0, 84},            {csi("1;5P"), 0, 94},             {csi("2~"), 0, scan::insert},
    {csi("3~"), 0, scan::del},       {csi("4~"), 0, scan::end},        {csi("1;5F"), 0, scan::ctrlEnd},
};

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
        csi("13;3u"), csi("27;5u"), csi("9;5u"), csi("127;3u"), csi("47;5u"),
        csi("1114112u"), csi("55296u"), csi("0u"), csi("u"), csi("5u"),
        csi("99999999999999999999;5u"),
        csi("27;5;97;1~"),
        esc("!"), esc("\r"), esc("\x7f"), esc(" "), esc("\xc3\xbc"),
    };
    const std::vector<std::string> nonKeys = {
        csi("200~"), csi("201~"),  // paste markers
        csi("I"), csi("O"),        // focus reports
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

TEST(KeyDecoderSequences, KittyCodePointWithoutCodePageCharacterIsUnmapped) {
    const std::string euro = csi("8364u");
    EXPECT_TRUE(isKind(decode(euro), DecodeKind::unmapped, euro.size()));
}

// Decodes a whole buffer as the console layer does, key after key.
std::vector<DecodedKey> decodeStream(std::string_view bytes) {
    std::vector<DecodedKey> results;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const DecodedKey r = decode(bytes.substr(pos), false);
        if (r.consumed == 0) {
            ADD_FAILURE() << "no progress at " << pos << ": " << describe(r);
            break;
        }
        results.push_back(r);
        pos += r.consumed;
    }
    return results;
}

TEST(KeyDecoderSequences, KeysAroundSequencesStayApart) {
    // Ctrl+Right between two letters must not type "5C".
    const auto r = decodeStream("a" + csi("1;5C") + "b");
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
            EXPECT_FALSE(cut.kind == DecodeKind::key && cut.key.charCode >= 0x20 &&
                         cut.key.charCode < 0x7F)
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

TEST(KeyDecoderEscape, EscapeEscapeGivesTheFirstAsEscapeKey) {
    EXPECT_TRUE(isKey(decode("\x1b\x1b", true), 1, 27, scan::escape));
    EXPECT_TRUE(isKey(decode("\x1b\x1b", false), 1, 27, scan::escape));
    const auto r = decodeStream("\x1b\x1b" + std::string("[A"));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_TRUE(isKey(r[0], 1, 27, scan::escape));
    EXPECT_TRUE(isKey(r[1], 3, 0, scan::up));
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
    EXPECT_TRUE(isKey(decode(esc("Pa"), true), 2, 0, 25));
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

// Random streams: well-formed sequences ("tokens") between random noise.
struct Event {
    std::size_t start;
    DecodedKey result;
};

bool sameEvent(const Event& a, const Event& b) {
    return a.start == b.start && a.result.kind == b.result.kind &&
           a.result.consumed == b.result.consumed && a.result.key.charCode == b.result.key.charCode &&
           a.result.key.scanCode == b.result.key.scanCode;
}

// Decodes stream[pos .. available) as the keyboard does, a long sequence
// or string through continueSkip and counted as one event with the rest of
// it. False when it needs more bytes; events and pos then stay for the next call.
bool decodeNext(const std::string& stream, std::size_t& pos, std::size_t available, bool moreMayCome,
                platform::SkipState& skip, std::vector<Event>& events) {
    const std::string_view rest = std::string_view(stream).substr(pos, available - pos);
    const std::vector<std::uint8_t> copy(rest.begin(), rest.end());
    DecodedKey r;
    if (skip.kind != platform::SkipKind::none) {
        r = platform::continueSkip(skip, copy.data(), copy.size(), moreMayCome);
        if (r.kind == DecodeKind::skipping && r.consumed == 0) return false;
        EXPECT_FALSE(events.empty());
        if (events.empty()) return false;
        Event& open = events.back();
        open.result.consumed += r.consumed;
        if (r.kind != DecodeKind::skipping) open.result.kind = r.kind;
        pos += r.consumed;
        return true;
    }
    r = decode(rest, moreMayCome);
    if (r.kind == DecodeKind::incomplete) {
        EXPECT_TRUE(moreMayCome) << "incomplete at the end, at " << pos;
        EXPECT_EQ(r.consumed, 0u);
        return false;
    }
    if (r.consumed == 0 || r.consumed > rest.size()) {
        ADD_FAILURE() << "bad result at " << pos << ": " << describe(r);
        pos = available;
        return false;
    }
    if (r.kind == DecodeKind::skipping) skip = r.skip;
    events.push_back({pos, r});
    pos += r.consumed;
    return true;
}

std::vector<Event> decodeWhole(const std::string& stream) {
    std::vector<Event> events;
    platform::SkipState skip{platform::SkipKind::none, 0};
    std::size_t pos = 0;
    while (pos < stream.size() && decodeNext(stream, pos, stream.size(), false, skip, events)) {
    }
    EXPECT_EQ(pos, stream.size()) << "stream not decoded to its end";
    return events;
}

// Feeds the stream in chunks, as reads from the terminal come, waiting
// whenever the decoder asks for more.
std::vector<Event> decodeInChunks(const std::string& stream, std::mt19937& rng,
                                  std::size_t largestChunk = 7) {
    std::vector<Event> events;
    platform::SkipState skip{platform::SkipKind::none, 0};
    std::uniform_int_distribution<std::size_t> chunkSize(1, largestChunk);
    std::size_t pos = 0;
    std::size_t available = 0;
    while (available < stream.size()) {
        available = std::min(stream.size(), available + chunkSize(rng));
        const bool moreMayCome = available < stream.size();
        while (pos < available && decodeNext(stream, pos, available, moreMayCome, skip, events)) {
        }
    }
    return events;
}

struct AnswerCase {
    std::string bytes;
    bool cursorReportOutstanding;
    platform::AnswerKind kind;
    int row, column, cursorStyle;
};

TEST(TerminalAnswers, RepliesToTheToolsQueriesAreAnswersWheneverTheyCome) {
    using platform::AnswerKind;
    const std::string st = esc("\\");
    const std::vector<AnswerCase> cases = {
        {csi("12;40R"), true, AnswerKind::cursorPosition, 12, 40, 0},
        {csi("1;2R"), true, AnswerKind::cursorPosition, 1, 2, 0},
        {csi("?62;22c"), false, AnswerKind::deviceAttributes, 0, 0, 0},
        {csi("?1u"), false, AnswerKind::kittyFlags, 0, 0, 0},
        {csi("?0u"), true, AnswerKind::kittyFlags, 0, 0, 0},
        {esc("P1$r2 q") + st, false, AnswerKind::cursorStyle, 0, 0, 2},
        {esc("P1$r4 q") + st, false, AnswerKind::cursorStyle, 0, 0, 4},
        {esc("P1$r6 q") + st, true, AnswerKind::cursorStyle, 0, 0, 6},
        {esc("P1$r q") + st, false, AnswerKind::cursorStyle, 0, 0, 0},
        {esc("P0$r") + st, false, AnswerKind::cursorStyle, 0, 0, -1},
        {esc("P0$r2 q") + st, false, AnswerKind::cursorStyle, 0, 0, -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        const DecodedKey r = decode(c.bytes, true, c.cursorReportOutstanding);
        ASSERT_TRUE(isKind(r, DecodeKind::answer, c.bytes.size()));
        EXPECT_EQ(r.answer.kind, c.kind);
        EXPECT_EQ(r.answer.row, c.row);
        EXPECT_EQ(r.answer.column, c.column);
        if (c.kind == AnswerKind::cursorStyle) {
            EXPECT_EQ(r.answer.cursorStyle, c.cursorStyle);
        }
    }
    // Once the report has come, CSI 1;2 R is Shift+F3 again.
    EXPECT_TRUE(isKey(decode(csi("1;2R"), true, false), 6, 0, 86));
    EXPECT_TRUE(isKey(decode(csi("1;5R"), true, false), 6, 0, 96));
    // Replies to other style queries, and malformed ones, are no answers.
    for (const std::string& other : {esc("P1$r0m") + st, esc("P1$rx q") + st, esc("P1$r2q") + st,
                                     esc("P2$r2 q") + st, esc("P1$r1234 q") + st}) {
        SCOPED_TRACE(shown(other));
        EXPECT_TRUE(isKind(decode(other, true), DecodeKind::ignored, other.size()));
    }
}

// What a stream gives the keyboard, after long sequences are skipped.
struct StreamOutcome {
    std::string typed;  // the character codes of the keys
    int answers = 0;
    int pressesWithoutKey = 0;  // unknown and unmapped
};

StreamOutcome outcomeOf(const std::vector<Event>& events) {
    StreamOutcome outcome;
    for (const Event& e : events) {
        if (e.result.kind == DecodeKind::key) outcome.typed += static_cast<char>(e.result.key.charCode);
        if (e.result.kind == DecodeKind::answer) ++outcome.answers;
        if (e.result.kind == DecodeKind::unknown || e.result.kind == DecodeKind::unmapped) {
            ++outcome.pressesWithoutKey;
        }
    }
    return outcome;
}

struct LongCase {
    std::string name;
    std::string bytes;  // between the typed a and b
    int answers;
};

TEST(KeyDecoderLongSequences, AreSwallowedWholeHoweverLongAndHowEverTheyArrive) {
    const std::string st = esc("\\");
    const std::vector<LongCase> cases = {
        {"xterm's device attributes", csi("?64;1;2;6;9;15;16;17;18;21;22;28c"), 1},
        {"forty digits", csi(std::string(40, '9') + "~"), 0},
        {"a megabyte of parameters", csi(std::string(1 << 20, '1') + "A"), 0},
        {"long SS3", ss3(std::string(50, '5') + "P"), 0},
        {"long OSC ended by BEL", esc("]11;") + std::string(200, 'x') + "\x07", 0},
        {"long OSC ended by ST", esc("]2;") + std::string(100, 'y') + st, 0},
        {"long DCS", esc("P1$r") + std::string(300, 'z') + st, 0},
        {"long APC", esc("_Gi=31;") + std::string(64, 'A') + st, 0},
        {"DCS with BEL inside", esc("P1+r") + std::string(40, '\x07') + st, 0},
    };
    std::mt19937 rng(7);
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = "a" + c.bytes + "b";
        for (const std::vector<Event>& events : {decodeWhole(stream), decodeInChunks(stream, rng, 3),
                                                 decodeInChunks(stream, rng, 40)}) {
            const StreamOutcome outcome = outcomeOf(events);
            EXPECT_EQ(outcome.typed, "ab");
            EXPECT_EQ(outcome.answers, c.answers);
            EXPECT_EQ(outcome.pressesWithoutKey, 0);
        }
    }
}

TEST(KeyDecoderLongSequences, AStringIsCutByAnEscapeThatStartsAKey) {
    // A string whose terminator was lost ends at the next sequence, which
    // is decoded as itself.
    std::mt19937 rng(11);
    const std::string stream = esc("]11;") + std::string(60, 'x') + csi("A") + "b";
    for (const std::vector<Event>& events : {decodeWhole(stream), decodeInChunks(stream, rng, 5)}) {
        ASSERT_GE(events.size(), 3u);
        EXPECT_TRUE(isKey(events[events.size() - 2].result, 3, 0, scan::up));
        EXPECT_TRUE(isKey(events.back().result, 1, 'b', 0));
    }
}

platform::StartupAnswers noAnswersYet() {
    return {false, 1, 1, false, false, -1, false, {platform::SkipKind::none, 0}};
}

// Feeds reads to takeAnswers as the start-up wait does: what it leaves
// waits for the next read.
std::string typedAtStartup(const std::vector<std::string>& reads, platform::StartupAnswers& answers) {
    std::string pending;
    std::string typed;
    for (const std::string& read : reads) {
        pending += read;
        std::vector<std::uint8_t> bytes(pending.begin(), pending.end());
        std::vector<std::uint8_t> out(bytes.size() + 1);
        std::size_t outLength = 0;
        const std::size_t used = platform::takeAnswers(bytes.data(), bytes.size(), true, answers,
                                                       out.data(), outLength);
        typed.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(outLength));
        pending.erase(0, used);
        if (answers.done) break;
    }
    return typed + pending;
}

TEST(StartupAnswers, AnswersAreTakenAndTypedKeysKeptInOrder) {
    const std::string st = esc("\\");
    platform::StartupAnswers answers = noAnswersYet();
    const std::string typed = typedAtStartup(
        {"sm" + csi("12;4"), "0R" + csi("A") + "\r" + csi("?1u") + esc("P1$r"), "4 q" + st + "i",
         csi("?64;1;2;6;9;15;16;17;18;21;22;28c") + "th\r"},
        answers);
    EXPECT_EQ(typed, "sm" + csi("A") + "\ri" + "th\r");
    EXPECT_TRUE(answers.done);
    EXPECT_TRUE(answers.cursorKnown);
    EXPECT_EQ(answers.cursorRow, 12);
    EXPECT_EQ(answers.cursorColumn, 40);
    EXPECT_TRUE(answers.kittyKeyboard);
    EXPECT_TRUE(answers.cursorStyleKnown);
    EXPECT_EQ(answers.cursorStyle, 4);
}

TEST(StartupAnswers, ShiftF3AfterTheCursorReportIsAKey) {
    platform::StartupAnswers answers = noAnswersYet();
    const std::string typed = typedAtStartup({csi("3;7R") + csi("1;2R"), csi("?6c")}, answers);
    EXPECT_EQ(typed, csi("1;2R"));
    EXPECT_EQ(answers.cursorRow, 3);
    EXPECT_EQ(answers.cursorColumn, 7);
    EXPECT_FALSE(answers.cursorStyleKnown);
    EXPECT_FALSE(answers.kittyKeyboard);
}

TEST(StartupAnswers, ALongDeviceAttributesReplyInPiecesEndsTheWait) {
    platform::StartupAnswers answers = noAnswersYet();
    const std::string reply = csi("?64;1;2;6;9;15;16;17;18;21;22;28c");
    const std::string typed =
        typedAtStartup({reply.substr(0, 20), reply.substr(20, 15), reply.substr(35), "x"}, answers);
    EXPECT_TRUE(answers.done);
    EXPECT_EQ(typed, "");
}

std::string randomNoise(std::mt19937& rng) {
    static const std::string alphabet = std::string("\x1b\x1b\x1b[[OO0123456789;;:~u$^@?<AaZz \r\t\x7f\x08") +
                                        std::string(1, '\0') + "\xc3\xbc\xe2\x94\x82\x80\xff";
    std::uniform_int_distribution<std::size_t> length(0, 8);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string noise;
    for (std::size_t n = length(rng); n > 0; --n) {
        noise += rng() % 4 == 0 ? static_cast<char>(anyByte(rng)) : alphabet[pick(rng)];
    }
    return noise;
}

std::string randomToken(std::mt19937& rng, const std::vector<std::string>& known) {
    switch (rng() % 4) {
    case 0:
    case 1:
        return known[rng() % known.size()];
    case 2: {
        // some CSI with numbers and a final byte
        std::string body;
        const int params = static_cast<int>(rng() % 4);
        for (int p = 0; p < params; ++p) {
            if (p > 0) body += ';';
            body += std::to_string(rng() % 300);
        }
        char finalByte;
        do {
            finalByte = static_cast<char>(0x40 + rng() % 0x3F);
        } while (finalByte == '[');
        return csi(body + finalByte);
    }
    default: {
        const char* privateForms[] = {"?1;2$y", "?62;22c", "?15u", "<0;12;7M", ">1;10;0c"};
        if (rng() % 2 == 0) return csi(privateForms[rng() % 5]);
        std::string body = rng() % 2 == 0 ? std::to_string(rng() % 9) : std::string();
        return ss3(body + static_cast<char>(0x40 + rng() % 0x3F));
    }
    }
}

TEST(KeyDecoderProperty, RandomStreamsDecodeCompletelyAndKeepSequencesWhole) {
    std::vector<std::string> known;
    for (const auto* table : {&xtermKeys, &vt220Keys, &linuxConsoleKeys, &rxvtKeys, &kittyKeys}) {
        for (const KeyCase& c : *table) known.push_back(c.bytes);
    }
    std::mt19937 rng(20240611);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string stream;
        std::vector<std::pair<std::size_t, std::size_t>> tokens;  // start, length
        const bool noiseOnly = iteration % 5 == 0;
        const int tokenCount = noiseOnly ? 0 : 1 + static_cast<int>(rng() % 8);
        stream += randomNoise(rng);
        for (int t = 0; t < tokenCount; ++t) {
            const std::string token = randomToken(rng, known);
            tokens.push_back({stream.size(), token.size()});
            stream += token;
            stream += randomNoise(rng);
        }
        if (noiseOnly) {
            for (int k = 0; k < 6; ++k) stream += randomNoise(rng);
        }
        SCOPED_TRACE(shown(stream));

        const std::vector<Event> whole = decodeWhole(stream);
        std::size_t covered = 0;
        for (const Event& e : whole) covered += e.result.consumed;
        ASSERT_EQ(covered, stream.size());

        // A sequence is decoded as one unit: its bytes never leak as keys.
        // (Noise may open a string, which rightly swallows what follows.)
        for (const auto& [start, length] : tokens) {
            bool found = false;
            for (const Event& e : whole) {
                if (e.start == start) found = e.result.consumed == length;
                const bool isString = stream[e.start] == '\x1b' && e.result.consumed > 2 &&
                                      std::string_view("P]_^X").find(stream[e.start + 1]) != std::string_view::npos;
                if (isString && e.start < start && e.start + e.result.consumed >= start + length) found = true;
            }
            EXPECT_TRUE(found) << "sequence " << shown(stream.substr(start, length)) << " at "
                               << start << " not decoded as a unit";
        }

        // Split reads give the same keys as one read.
        const std::vector<Event> chunked = decodeInChunks(stream, rng);
        ASSERT_EQ(chunked.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_TRUE(sameEvent(chunked[i], whole[i]))
                << "at " << whole[i].start << ": chunked " << describe(chunked[i].result)
                << ", whole " << describe(whole[i].result);
        }
        if (HasFailure()) break;
    }
}

}  // namespace
