// SPDX-License-Identifier: GPL-2.0-or-later
// The console font's files and maps: PC screen fonts read (version 1 and
// 2, as setfont loads them) into the kernel's layout of 32 rows a glyph,
// the recovery file written in a form that reads back the same, the run's
// map of the 255 glyphs, and where the recovery file lives.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/console_font.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using platform::ConsoleFont;

// The kernel's layout: each glyph 32 rows of (width + 7) / 8 bytes.
constexpr std::size_t kernelRows = 32;

void append16(Bytes& out, unsigned value) {
    out.push_back(static_cast<std::uint8_t>(value & 0xFF));
    out.push_back(static_cast<std::uint8_t>(value >> 8));
}

void append32(Bytes& out, unsigned value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// A version 1 font of 256 glyphs, 8 wide and height rows tall, glyph g's
// row r holding g + r; glyph 1 is U+263A and U+263B, glyph 65 is "A" and
// also a sequence (A, U+0301) that the map leaves out.
Bytes psf1(unsigned height) {
    Bytes out = {0x36, 0x04, 0x02, static_cast<std::uint8_t>(height)};
    for (unsigned g = 0; g < 256; ++g) {
        for (unsigned r = 0; r < height; ++r) out.push_back(static_cast<std::uint8_t>(g + r));
    }
    for (unsigned g = 0; g < 256; ++g) {
        if (g == 1) {
            append16(out, 0x263A);
            append16(out, 0x263B);
        }
        if (g == 65) {
            append16(out, 'A');
            append16(out, 0xFFFE);
            append16(out, 'A');
            append16(out, 0x0301);
        }
        append16(out, 0xFFFF);
    }
    return out;
}

// A version 2 font of 3 glyphs of 9x2 (two bytes a row), glyph bytes
// counting up from 1; glyph 0 is "é" (two bytes of UTF-8), glyph 1 "€"
// (three) and a sequence, glyph 2 nothing.
Bytes psf2() {
    Bytes out = {0x72, 0xB5, 0x4A, 0x86};
    for (unsigned field : {0U, 32U, 1U, 3U, 4U, 2U, 9U}) append32(out, field);
    for (unsigned i = 1; i <= 12; ++i) out.push_back(static_cast<std::uint8_t>(i));
    for (std::uint8_t b : {0xC3, 0xA9, 0xFF, 0xE2, 0x82, 0xAC, 0xFE, 0x41, 0x42, 0xFF, 0xFF}) out.push_back(b);
    return out;
}

std::set<std::pair<unsigned, unsigned>> pairs(const ConsoleFont& font) {
    std::set<std::pair<unsigned, unsigned>> out;
    for (const platform::FontMapEntry& e : font.map) out.insert({e.unicode, e.position});
    return out;
}

TEST(ScreenFontRead, VersionOneGlyphsArePaddedToThirtyTwoRowsAndTheTableGivesItsSingleCodePoints) {
    const Bytes bytes = psf1(16);
    ConsoleFont font;
    ASSERT_TRUE(platform::readScreenFont(bytes.data(), bytes.size(), font));
    EXPECT_EQ(font.width, 8U);
    EXPECT_EQ(font.height, 16U);
    EXPECT_EQ(font.count, 256U);
    ASSERT_EQ(font.glyphs.size(), 256 * kernelRows);
    // Glyph 200: rows 200..215, then 16 rows of nothing.
    for (unsigned r = 0; r < kernelRows; ++r) {
        EXPECT_EQ(font.glyphs[200 * kernelRows + r], r < 16 ? static_cast<std::uint8_t>(200 + r) : 0) << r;
    }
    const std::set<std::pair<unsigned, unsigned>> want = {{0x263A, 1}, {0x263B, 1}, {'A', 65}};
    EXPECT_EQ(pairs(font), want);
}

TEST(ScreenFontRead, VersionTwoTakesWideGlyphsAndUtf8Entries) {
    const Bytes bytes = psf2();
    ConsoleFont font;
    ASSERT_TRUE(platform::readScreenFont(bytes.data(), bytes.size(), font));
    EXPECT_EQ(font.width, 9U);
    EXPECT_EQ(font.height, 2U);
    EXPECT_EQ(font.count, 3U);
    ASSERT_EQ(font.glyphs.size(), 3 * 2 * kernelRows);
    // Glyph 1 is bytes 5-8: its two rows of two bytes, then zeros.
    const std::size_t at = 1 * 2 * kernelRows;
    EXPECT_EQ((Bytes{font.glyphs.begin() + at, font.glyphs.begin() + at + 6}), (Bytes{5, 6, 7, 8, 0, 0}));
    const std::set<std::pair<unsigned, unsigned>> want = {{0x00E9, 0}, {0x20AC, 1}};
    EXPECT_EQ(pairs(font), want);
}

TEST(ScreenFontRead, RefusesWhatIsNoFontOrOneTooLarge) {
    const Bytes good1 = psf1(16);
    const Bytes good2 = psf2();
    struct Case {
        const char* name;
        Bytes bytes;
    };
    std::vector<Case> cases;
    cases.push_back({"empty", {}});
    cases.push_back({"no magic", {0x00, 0x04, 0x02, 0x10}});
    cases.push_back({"version 1 header alone", {0x36, 0x04, 0x02, 0x10}});
    cases.push_back({"version 1 glyphs cut short", Bytes(good1.begin(), good1.begin() + 4 + 255 * 16)});
    cases.push_back({"version 1 table cut short", Bytes(good1.begin(), good1.end() - 1)});
    cases.push_back({"version 1 of height 0", psf1(0)});
    cases.push_back({"version 1 of height 33", psf1(33)});
    Bytes wrongSize = good2;
    wrongSize[20] = 5;  // 5 bytes a glyph for 9x2, which takes 4
    cases.push_back({"version 2 glyph size not its width and height", wrongSize});
    Bytes tooWide = good2;
    tooWide[28] = 33;
    tooWide[20] = 10;  // 5 bytes a row, two rows
    cases.push_back({"version 2 wider than 32", tooWide});
    Bytes tooMany = good2;
    tooMany[16] = 0x01;
    tooMany[17] = 0x02;  // 513 glyphs
    cases.push_back({"version 2 of 513 glyphs", tooMany});
    cases.push_back({"version 2 table without its last separator", Bytes(good2.begin(), good2.end() - 1)});
    Bytes badUtf8 = good2;
    badUtf8[32 + 12] = 0x80;  // a continuation byte where an entry starts
    cases.push_back({"version 2 table with bad UTF-8", badUtf8});
    for (const Case& c : cases) {
        ConsoleFont font;
        EXPECT_FALSE(platform::readScreenFont(c.bytes.data(), c.bytes.size(), font)) << c.name;
    }
}

// A font as the kernel gives it: every glyph row a different byte.
ConsoleFont kernelFont(unsigned width, unsigned height, unsigned count) {
    ConsoleFont font;
    font.width = width;
    font.height = height;
    font.count = count;
    const std::size_t rowBytes = (width + 7) / 8;
    font.glyphs.assign(count * rowBytes * kernelRows, 0);
    for (unsigned g = 0; g < count; ++g) {
        for (std::size_t b = 0; b < rowBytes * height; ++b) {
            font.glyphs[g * rowBytes * kernelRows + b] = static_cast<std::uint8_t>(g * 31 + b + 1);
        }
    }
    font.map = {{0x263A, 1}, {0x2302, 127}, {'A', 65}, {0x0391, 65}, {0xFFFD, static_cast<std::uint16_t>(count - 1)}};
    return font;
}

TEST(ScreenFontWrite, EightWideFontsAreVersionOneWithTheirTableOthersVersionTwo) {
    const ConsoleFont narrow = kernelFont(8, 16, 512);
    const Bytes one = platform::writeScreenFont(narrow);
    ASSERT_GE(one.size(), 4U);
    // Magic 36 04, mode 512 glyphs and a table (0x01 | 0x02), height 16.
    EXPECT_EQ((Bytes{one.begin(), one.begin() + 4}), (Bytes{0x36, 0x04, 0x03, 16}));
    // Header, 512 glyphs of 16 bytes, and a table of 5 entries and 512 separators of two bytes each.
    EXPECT_EQ(one.size(), 4U + 512 * 16 + 2 * (5 + 512));

    const ConsoleFont wide = kernelFont(16, 32, 256);
    const Bytes two = platform::writeScreenFont(wide);
    ASSERT_GE(two.size(), 32U);
    Bytes header;
    header.insert(header.end(), {0x72, 0xB5, 0x4A, 0x86});
    for (unsigned field : {0U, 32U, 1U, 256U, 64U, 32U, 16U}) append32(header, field);
    EXPECT_EQ((Bytes{two.begin(), two.begin() + 32}), header);
    // UTF-8 entries: U+263A, U+2302, U+FFFD take three bytes, A and U+0391 one and two.
    EXPECT_EQ(two.size(), 32U + 256 * 64 + (3 + 3 + 1 + 2 + 3) + 256);
}

TEST(ScreenFontWrite, WhatIsWrittenReadsBackAsTheSameFont) {
    for (const ConsoleFont& font : {kernelFont(8, 16, 256), kernelFont(8, 8, 512), kernelFont(12, 24, 256),
                                    kernelFont(32, 32, 512)}) {
        const Bytes bytes = platform::writeScreenFont(font);
        ConsoleFont back;
        ASSERT_TRUE(platform::readScreenFont(bytes.data(), bytes.size(), back)) << font.width << "x" << font.height;
        EXPECT_EQ(back.width, font.width);
        EXPECT_EQ(back.height, font.height);
        EXPECT_EQ(back.count, font.count);
        EXPECT_EQ(back.glyphs, font.glyphs);
        EXPECT_EQ(pairs(back), pairs(font));
    }
}

TEST(RunFontMap, EachOfTheTwoHundredFiftyFiveGlyphsGoesToItsOwnCell) {
    const std::vector<platform::FontMapEntry> map = platform::cp437FontMap();
    std::set<unsigned> positions;
    std::set<unsigned> codePoints;
    for (const platform::FontMapEntry& e : map) {
        positions.insert(e.position);
        codePoints.insert(e.unicode);
    }
    EXPECT_EQ(map.size(), 255U);
    EXPECT_EQ(positions.size(), 255U);
    EXPECT_EQ(codePoints.size(), 255U);
    EXPECT_EQ(positions.count(0), 0U);
    const std::set<std::pair<unsigned, unsigned>> some = {
        {0x263A, 1}, {0x25D8, 8},  {0x2642, 11}, {0x266A, 13}, {0x2302, 127}, {0x00C7, 128},
        {0x2591, 176}, {0x2554, 201}, {0x2588, 219}, {0x03B1, 224}, {0x25A0, 254}, {0x00A0, 255}, {'A', 65}};
    ConsoleFont font;
    font.map = map;
    const std::set<std::pair<unsigned, unsigned>> all = pairs(font);
    for (const auto& entry : some) EXPECT_EQ(all.count(entry), 1U) << std::hex << entry.first;
}

TEST(RunFontMap, ACodePage437FontHoldsEveryGlyphInItsOwnCell) {
    ConsoleFont font = kernelFont(8, 16, 256);
    font.map = platform::cp437FontMap();
    font.map.push_back({0x25B6, 16});  // a second code point in a cell is no harm
    EXPECT_TRUE(platform::isCp437Font(font));
    ConsoleFont moved = font;
    for (platform::FontMapEntry& e : moved.map) {
        if (e.unicode == 0x2554) e.position = 200;  // the double box corner in the wrong cell
    }
    EXPECT_FALSE(platform::isCp437Font(moved));
    ConsoleFont lacking = font;
    std::erase_if(lacking.map, [](const platform::FontMapEntry& e) { return e.unicode == 0x263A; });
    EXPECT_FALSE(platform::isCp437Font(lacking));
}

TEST(RunFont, TheKernelsFontsOfTheConsolesCellSize) {
    EXPECT_STREQ(platform::kernelFontFor(8, 16), "VGA8x16");
    EXPECT_STREQ(platform::kernelFontFor(16, 32), "TER16x32");
    EXPECT_STREQ(platform::kernelFontFor(8, 8), "VGA8x8");
    EXPECT_EQ(platform::kernelFontFor(8, 14), nullptr);
    EXPECT_EQ(platform::kernelFontFor(12, 22), nullptr);
}

TEST(RecoveryFile, LivesInTheRuntimeFolderElseUnderHomeNamedForTheConsole) {
    EXPECT_EQ(platform::recoveryFilePath("/run/user/1000", "/home/ann", 3), "/run/user/1000/tolvar/console-font-tty3.psf");
    EXPECT_EQ(platform::recoveryFilePath(nullptr, "/home/ann", 12), "/home/ann/.local/state/tolvar/console-font-tty12.psf");
    EXPECT_EQ(platform::recoveryFilePath("", "/home/ann", 1), "/home/ann/.local/state/tolvar/console-font-tty1.psf");
    // A relative folder would depend on where the run started.
    EXPECT_EQ(platform::recoveryFilePath("run", "home", 1), "");
    EXPECT_EQ(platform::recoveryFilePath(nullptr, nullptr, 1), "");
    EXPECT_EQ(platform::recoveryFilePath("/run/user/0", "/root", 0), "");
}

}  // namespace
