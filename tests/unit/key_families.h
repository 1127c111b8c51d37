// SPDX-License-Identifier: GPL-2.0-or-later
// The bytes terminals send for their keys, family by family, with the PC
// pair each key has.
#pragma once

#include <vector>

#include "key_test_support.h"

namespace keytest {

// The tables below hold the bytes each terminal sends and the PC pair the
// key has, written out by hand (scan codes as numbers where the scan table
// would only repeat the product). They are the independent check of the
// decoder's own tables in platform/key_tables.cpp: never build them from
// those tables or the scan constants' arithmetic.
inline const std::vector<KeyCase> xtermKeys = {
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

// Home and End come here as numbered editing keys, CSI 1 ~ and CSI 4 ~, where xterm sends CSI H
// and CSI F; both forms must give the same pair. A second number is one more than the sum of the
// modifiers (Shift 1, Alt 2, Ctrl 4), so 4;5 is Ctrl+End and 4;3 is Alt+End. Entries are also cut
// at every length by the prefix test and mixed into the random streams, so a new one fits only if
// each shorter piece of it still waits for more bytes.
inline const std::vector<KeyCase> vt220Keys = {
    {csi("1~"), 0, scan::home}, {csi("4~"), 0, scan::end}, {csi("1;5~"), 0, scan::ctrlHome},
    {csi("4;5~"), 0, scan::ctrlEnd}, {csi("4;3~"), 0, scan::altEnd}, {csi("2~"), 0, scan::insert},
    {csi("3~"), 0, scan::del}, {csi("5~"), 0, scan::pageUp}, {csi("6~"), 0, scan::pageDown},
    {ss3("P"), 0, 59}, {csi("A"), 0, scan::up}, {csi("1;5D"), 0, scan::ctrlLeft},
    {csi("Z"), 0, scan::tab},
};

// F1 to F5 put a second [ before their letter. That [ would otherwise be a valid final byte, so
// the decoder must wait after CSI [ or the letter would be typed. Shift+F3 to Shift+F10 run from
// 25 to 34 but skip 27 and 30, so no single offset gives the scan code: 25 is 86, 28 is 88 and 31
// is 90. The decoder is not told which terminal is sending, so bytes found in two tables need the
// same pair in both, as CSI 25 ~ has here and in rxvtKeys.
inline const std::vector<KeyCase> linuxConsoleKeys = {
    {csi("[A"), 0, 59}, {csi("[B"), 0, 60}, {csi("[C"), 0, 61}, {csi("[D"), 0, 62},
    {csi("[E"), 0, 63}, {csi("17~"), 0, 64}, {csi("21~"), 0, 68},
    // Shift+F1 and Shift+F2 send what F11 and F12 send
    {csi("23~"), 0, 133}, {csi("24~"), 0, 134},
    {csi("25~"), 0, 86}, {csi("26~"), 0, 87}, {csi("28~"), 0, 88}, {csi("29~"), 0, 89},
    {csi("31~"), 0, 90}, {csi("32~"), 0, 91}, {csi("33~"), 0, 92}, {csi("34~"), 0, 93},
    {csi("1~"), 0, scan::home}, {csi("4~"), 0, scan::end}, {csi("A"), 0, scan::up},
    {csi("3~"), 0, scan::del},
};

// The final byte holds the modifier: ~ for none, $ for Shift, ^ for Ctrl and @ for both, where
// Ctrl wins. CSI 25 ~ already means Shift+F3 (86), so CSI 25 ^ becomes Ctrl+F3 (96), the same pair
// as CSI 13 @. Shifted edit keys and arrows keep their plain scan codes. Letter case matters after
// SS3: A is Up but a is Ctrl+Up, and P is F1 but p is the keypad's 0. The keypad bytes listed lie
// 40h above their characters, so p (70h) gives '0' (30h) and M (4Dh) gives 13.
inline const std::vector<KeyCase> rxvtKeys = {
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

// These run through decode(), which leaves the kittyKeyboard option unset, so a bare CSI P cannot
// stand here as F1; stKeys expects Del for it. Modifiers are again one more than a sum, with Caps
// Lock 64 and Num Lock 128, and the locks must not change the key: 69 is 1 + 4 + 64, so 97;69 is
// still Ctrl+A. The alternate code after a colon is likewise ignored. Ctrl+letter keeps the
// letter's own scan code, which tells Ctrl+M (13, 50) from Enter, although both have character 13.
// Code points beyond ASCII become code page bytes, as 252 becomes 81h.
inline const std::vector<KeyCase> kittyKeys = {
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
inline const std::vector<KeyCase> stKeys = {
    {csi("4h"), 0, scan::insert},    {csi("P"), 0, scan::del},         {csi("J"), 0, scan::ctrlEnd},
    {csi("4l"), 0, scan::insert},    {csi("L"), 0, scan::ctrlInsert},
    {csi("2K"), 0, scan::del},       {csi("K"), 0, scan::end},
    // its other keys are the xterm forms, which stay as they are
    {csi("1;2P"), 0, 84},            {csi("1;5P"), 0, 94},             {csi("2~"), 0, scan::insert},
    {csi("3~"), 0, scan::del},       {csi("4~"), 0, scan::end},        {csi("1;5F"), 0, scan::ctrlEnd},
};

}  // namespace keytest
