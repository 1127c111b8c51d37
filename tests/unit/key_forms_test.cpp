// SPDX-License-Identifier: GPL-2.0-or-later
// The key forms of single terminals: kitty's function keys while its
// protocol is on, terminology's modified F1 to F4, X10 mouse reports beside
// st's Ctrl+Del, and strings whose first byte is a letter.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "key_test_support.h"

namespace {

using namespace keytest;

// Decodes as the keyboard does while the kitty keyboard protocol is on.
DecodedKey decodeKitty(std::string_view bytes, bool moreMayCome = false) {
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    DecodeOptions options;
    options.kittyKeyboard = true;
    return decodeKey(copy.data(), copy.size(), moreMayCome, options);
}

// kitty sends F1, F2 and F4 as CSI P, CSI Q and CSI S (F3 as CSI 13 ~):
// with its protocol on these are the F-keys; without it CSI P is st's Del.
TEST(KeyDecoderKitty, BareFinalBytesAreFunctionKeysOnlyWhileTheProtocolIsOn) {
    struct Case {
        std::string bytes;
        std::uint8_t withProtocol;     // scan code while the kitty protocol is on
        std::uint8_t withoutProtocol;  // and without it
    };
    const std::vector<Case> cases = {
        {csi("P"), 59, scan::del}, {csi("Q"), 60, 60}, {csi("S"), 0x3E, 0x3E}, {csi("13~"), 61, 61},
        {csi("1;2P"), 84, 84}, {csi("1;5Q"), 95, 95}, {csi("1;3S"), 107, 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        EXPECT_TRUE(isKey(decodeKitty(c.bytes, false), c.bytes.size(), 0, c.withProtocol));
        EXPECT_TRUE(isKey(decodeKitty(c.bytes, true), c.bytes.size(), 0, c.withProtocol));
        EXPECT_TRUE(isKey(decode(c.bytes, false), c.bytes.size(), 0, c.withoutProtocol));
    }
    // st's other own forms mean nothing to kitty.
    for (const std::string& s : {csi("4h"), csi("J"), csi("2K")}) {
        SCOPED_TRACE(shown(s));
        EXPECT_TRUE(decodeKitty(s).kind() != DecodeKind::key);
    }
}

// terminology sends F1 to F4 with a modifier as CSI O m P to CSI O m S; CSI O
// alone is a focus report, which waits for the byte that tells them apart.
TEST(KeyDecoderTerminology, ModifiedF1ToF4AfterCsiO) {
    expectWholeKeys({
        {csi("O3P"), 0, 104}, {csi("O3Q"), 0, 105}, {csi("O3R"), 0, 106}, {csi("O3S"), 0, 107},
        {csi("O2P"), 0, 84},  {csi("O5Q"), 0, 95},  {csi("O6R"), 0, 96},  {csi("O7S"), 0, 107},
    });
    EXPECT_TRUE(isKind(decode(csi("O3X")), DecodeKind::unknown, 5));
    EXPECT_TRUE(isKind(decode(csi("O9P")), DecodeKind::unknown, 5));  // Meta: no PC key
    EXPECT_TRUE(isKind(decode(csi("O"), true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKind(decode(csi("O3"), true), DecodeKind::incomplete, 0));
    EXPECT_TRUE(isKind(decode(csi("O"), false), DecodeKind::ignored, 3));
    EXPECT_TRUE(isKind(decode(csi("O3"), false), DecodeKind::ignored, 4));
    // The focus report, then a key of its own.
    const auto r = decodeStream(csi("O") + "a" + csi("O") + csi("A"));
    ASSERT_EQ(r.size(), 4u);
    EXPECT_TRUE(isKind(r[0], DecodeKind::ignored, 3));
    EXPECT_TRUE(isKey(r[1], 1, 'a', 0));
    EXPECT_TRUE(isKind(r[2], DecodeKind::ignored, 3));
    EXPECT_TRUE(isKey(r[3], 3, 0, scan::up));
}

// CSI M and three bytes of 32 or more are an X10 mouse report; CSI M with
// nothing after it within the timeout, or before a control byte, is st's Ctrl+Del.
TEST(KeyDecoderMouse, X10ReportIsSwallowedAndCsiMAloneIsCtrlDelete) {
    for (const std::string& report : {csi("M !!"), csi("M#\x7f\xff"), csi("M`5*")}) {
        SCOPED_TRACE(shown(report));
        EXPECT_TRUE(isKind(decode(report, false), DecodeKind::ignored, 6));
        EXPECT_TRUE(isKind(decode(report + "x", true), DecodeKind::ignored, 6));
        for (std::size_t n = 3; n < report.size(); ++n) {
            EXPECT_TRUE(isKind(decode(report.substr(0, n), true), DecodeKind::incomplete, 0)) << n;
        }
    }
    EXPECT_TRUE(isKey(decode(csi("M"), false), 3, 0, scan::ctrlDelete));
    EXPECT_TRUE(isKey(decode(csi("M") + "\r", true), 3, 0, scan::ctrlDelete));
    EXPECT_TRUE(isKey(decode(csi("M") + "a\x1b", true), 3, 0, scan::ctrlDelete));
    // Cut short for good: the key, and what came after it is typed.
    const auto r = decodeStream(csi("M") + "ab");
    ASSERT_EQ(r.size(), 3u);
    EXPECT_TRUE(isKey(r[0], 3, 0, scan::ctrlDelete));
    EXPECT_TRUE(isKey(r[1], 1, 'a', 0));
    EXPECT_TRUE(isKey(r[2], 1, 'b', 0));
    // rxvt-unicode's mouse report has parameters.
    EXPECT_TRUE(isKind(decode(csi("32;10;5M")), DecodeKind::ignored, 10));
}

// A device control string is swallowed through ST whatever its first byte;
// ESC P with a letter is Alt+P unless such a string follows.
TEST(KeyDecoderStrings, DeviceControlStringWithALetterFirst) {
    for (const std::string& s : {esc("Ptmux;x") + esc("\\"), esc("Pq#0;2;0;0;0#0~~@@-") + esc("\\"),
                                 esc("P+r") + esc("\\")}) {
        SCOPED_TRACE(shown(s));
        EXPECT_TRUE(isKind(decode(s, false), DecodeKind::ignored, s.size()));
        EXPECT_TRUE(isKind(decode(s, true), DecodeKind::ignored, s.size()));
        for (std::size_t n = 2; n < s.size(); ++n) {
            EXPECT_TRUE(isKind(decode(s.substr(0, n), true), DecodeKind::incomplete, 0)) << n;
        }
    }
    // No string: Alt+P, then the keys typed after it.
    for (const std::string& s : {esc("Pab"), esc("Pab\r"), esc("Pa") + csi("A"), esc("Pa\x1b")}) {
        SCOPED_TRACE(shown(s));
        EXPECT_TRUE(isKey(decode(s, false), 2, 0, 25));
    }
    EXPECT_TRUE(isKey(decode(esc("Pab\r"), true), 2, 0, 25));
    // Longer than is held: swallowed through its end.
    const std::string longString = esc("Ptmux;") + std::string(60, 'x') + esc("\\") + "k";
    const std::vector<std::uint8_t> bytes(longString.begin(), longString.end());
    DecodedKey first = decodeKey(bytes.data(), bytes.size(), true, DecodeOptions{});
    ASSERT_TRUE(isKind(first, DecodeKind::skipping, 32));
    platform::SkipState skip = *first.skip();
    const DecodedKey rest = platform::continueSkip(skip, bytes.data() + 32, bytes.size() - 32, true);
    EXPECT_TRUE(isKind(rest, DecodeKind::ignored, longString.size() - 33));
    EXPECT_TRUE(isKey(decode(longString.substr(longString.size() - 1)), 1, 'k', 0));
}


}  // namespace
