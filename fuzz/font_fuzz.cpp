// SPDX-License-Identifier: GPL-2.0-or-later
// The screen font reader on any bytes (a font file of the system or a
// recovery file left by an earlier run): it never reads outside them, a
// font it takes is within the kernel's limits, and the file written for
// that font reads back as the same font.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "platform/console_font.h"

namespace {

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameMap(const platform::ConsoleFont& a, const platform::ConsoleFont& b) {
    if (a.map.size() != b.map.size()) return false;
    for (std::size_t i = 0; i < a.map.size(); ++i) {
        if (a.map[i].unicode != b.map[i].unicode || a.map[i].position != b.map[i].position) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::ConsoleFont font;
    if (!platform::readScreenFont(data, size, font)) return 0;
    check(font.width >= 1 && font.width <= 32 && font.height >= 1 && font.height <= 32);
    check(font.count >= 1 && font.count <= 512);
    check(font.glyphs.size() == static_cast<std::size_t>(font.count) * ((font.width + 7) / 8) * 32);
    check(font.glyphs.size() <= platform::kernelFontCapacity);
    for (const platform::FontMapEntry& entry : font.map) check(entry.position < font.count);
    const std::vector<std::uint8_t> written = platform::writeScreenFont(font);
    platform::ConsoleFont again;
    check(platform::readScreenFont(written.data(), written.size(), again));
    check(again.width == font.width && again.height == font.height && again.count == font.count);
    check(again.glyphs == font.glyphs);
    check(sameMap(font, again));
    return 0;
}
