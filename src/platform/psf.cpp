// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/psf.h"

#include <cstring>

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/cp437.h"

namespace platform {

namespace {

// A font file larger than this is no console font.
constexpr std::size_t largestFontFile = 1U << 20;

constexpr std::uint8_t psf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf1Mode512 = 0x01;
constexpr std::uint8_t psf1ModeHasTable = 0x02;
constexpr std::uint8_t psf1ModeHasSequences = 0x04;
constexpr std::uint16_t psf1Separator = 0xFFFF;
constexpr std::uint16_t psf1SequenceStart = 0xFFFE;
constexpr std::size_t psf1HeaderSize = 4;
constexpr std::uint8_t psf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t psf2HasTable = 0x01;
constexpr std::size_t psf2HeaderSize = 32;
constexpr std::uint8_t psf2Separator = 0xFF;
constexpr std::uint8_t psf2SequenceStart = 0xFE;

// Puts the number together lowest byte first, so neither the host's byte order nor the alignment
// of bytes matters. Each byte is widened before its shift, as a plain int could overflow at 24
// bits.
std::uint32_t read32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Glyphs of charSize bytes each, packed, into the kernel's 32-row layout.
void unpackGlyphs(const std::uint8_t* packed, ConsoleFont& font) {
    // The caller has checked that packed holds every glyph and that height is at most 32; a taller
    // glyph would run over its slot.
    const unsigned row = rowBytes(font.width);
    const std::size_t charSize = static_cast<std::size_t>(row) * font.height;
    // Zero filling leaves the rows below the glyph's height blank. With 8x16 glyphs, glyph 1 is
    // read from byte 16 and stored at byte 32.
    font.glyphs.assign(static_cast<std::size_t>(font.count) * row * kernelGlyphRows, 0);
    for (unsigned i = 0; i < font.count; ++i) {
        std::memcpy(font.glyphs.data() + static_cast<std::size_t>(i) * row * kernelGlyphRows, packed + i * charSize,
                    charSize);
    }
}

// Needs at least the 4 header bytes, which readScreenFont checks; the subtraction below would wrap
// without them.
bool readPsf1(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font) {
    const std::uint8_t mode = bytes[2];
    font.width = 8;
    font.height = bytes[3];
    font.count = (mode & psf1Mode512) != 0 ? 512 : 256;
    if (font.height == 0 || font.height > largestGlyphSide) return false;
    const std::size_t glyphBytes = static_cast<std::size_t>(font.count) * font.height;
    if (length - psf1HeaderSize < glyphBytes) return false;
    unpackGlyphs(bytes + psf1HeaderSize, font);
    // Cleared before the early return, so that a font without a table does not keep an earlier
    // font's map.
    font.map.clear();
    if ((mode & (psf1ModeHasTable | psf1ModeHasSequences)) == 0) return true;
    std::size_t at = psf1HeaderSize + glyphBytes;
    for (unsigned position = 0; position < font.count; ++position) {
        // Starts afresh for each glyph, since a sequence mark holds only up to that glyph's
        // separator.
        bool inSequence = false;
        for (;;) {
            // A table that ends before the last glyph's separator fails the whole font; bytes
            // after that separator are not looked at.
            if (at + 2 > length) return false;
            const auto unicode = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (unicode == psf1Separator) break;
            if (unicode == psf1SequenceStart) inSequence = true;
            // A glyph may have several code points, and each one before the first sequence gets
            // its own entry. The sequence mark has set the flag by now, so it is not stored
            // either.
            if (!inSequence) font.map.push_back({unicode, static_cast<std::uint16_t>(position)});
        }
    }
    return true;
}

bool readPsf2(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font) {
    if (length < psf2HeaderSize) return false;
    const std::uint32_t headerSize = read32(bytes + 8);
    const std::uint32_t flags = read32(bytes + 12);
    const std::uint32_t count = read32(bytes + 16);
    const std::uint32_t charSize = read32(bytes + 20);
    const std::uint32_t height = read32(bytes + 24);
    const std::uint32_t width = read32(bytes + 28);
    // The order matters: the sides are bounded before they are multiplied, so charSize is at most
    // 4 * 32 = 128 and the glyphs 65536 bytes, and headerSize is held to length before it is
    // subtracted.
    if (count == 0 || count > largestGlyphCount || width == 0 || width > largestGlyphSide || height == 0 ||
        height > largestGlyphSide || charSize != rowBytes(width) * height || headerSize < psf2HeaderSize ||
        headerSize > length || length - headerSize < static_cast<std::size_t>(count) * charSize) {
        return false;
    }
    font.width = width;
    font.height = height;
    font.count = count;
    // The glyphs start where the file's own header size says, which may be beyond 32 bytes.
    unpackGlyphs(bytes + headerSize, font);
    font.map.clear();
    if ((flags & psf2HasTable) == 0) return true;
    std::size_t at = headerSize + static_cast<std::size_t>(count) * charSize;
    for (unsigned position = 0; position < count; ++position) {
        bool inSequence = false;
        for (;;) {
            if (at >= length) return false;
            // Neither mark can occur in UTF-8, so one byte is enough to tell them from a
            // character.
            if (bytes[at] == psf2Separator) {
                ++at;
                break;
            }
            if (bytes[at] == psf2SequenceStart) {
                inSequence = true;
                ++at;
                continue;
            }
            char32_t codePoint = 0;
            const int used = decodeUtf8(bytes + at, length - at, codePoint);
            // Cut short or malformed UTF-8 fails the font; going on with 0 would also leave the
            // loop standing still.
            if (used <= 0) return false;
            at += static_cast<std::size_t>(used);
            // A map entry holds 16 bits, so 0x1F600 would be stored as 0xF600; such a character is
            // passed over, though its bytes are consumed.
            if (!inSequence && codePoint <= 0xFFFF) {
                font.map.push_back({static_cast<std::uint16_t>(codePoint), static_cast<std::uint16_t>(position)});
            }
        }
    }
    return true;
}

}  // namespace

// The length is tested before the bytes are read, so short or empty input gives false and leaves
// font untouched.
bool readScreenFont(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font) {
    if (length >= psf1HeaderSize && bytes[0] == psf1Magic[0] && bytes[1] == psf1Magic[1]) {
        return readPsf1(bytes, length, font);
    }
    if (length >= sizeof psf2Magic && std::memcmp(bytes, psf2Magic, sizeof psf2Magic) == 0) {
        return readPsf2(bytes, length, font);
    }
    return false;
}

std::vector<std::uint8_t> writeScreenFont(const ConsoleFont& font) {
    const unsigned row = rowBytes(font.width);
    // The version 1 header has no field for the width and only one bit for the count, so every
    // other shape needs version 2.
    const bool version1 = font.width == 8 && (font.count == 256 || font.count == 512);
    std::vector<std::uint8_t> out;
    if (version1) {
        out = {psf1Magic[0], psf1Magic[1],
               static_cast<std::uint8_t>(psf1ModeHasTable | (font.count == 512 ? psf1Mode512 : 0)),
               static_cast<std::uint8_t>(font.height)};
    } else {
        out.assign(psf2Magic, psf2Magic + sizeof psf2Magic);
        // The order is that of the offsets readPsf2 uses: the 0 fills bytes 4 to 7, which it
        // skips, then header size at 8, flags at 12, and height at 24 before width at 28.
        for (std::uint32_t field : {0U, static_cast<std::uint32_t>(psf2HeaderSize), psf2HasTable, font.count,
                                    row * font.height, font.height, font.width}) {
            put32(out, field);
        }
    }
    for (unsigned i = 0; i < font.count; ++i) {
        const std::uint8_t* glyph = font.glyphs.data() + static_cast<std::size_t>(i) * row * kernelGlyphRows;
        // Reverses unpackGlyphs: only the rows in use are written, so an 8x16 glyph gives 16 of
        // its 32 bytes.
        out.insert(out.end(), glyph, glyph + static_cast<std::size_t>(row) * font.height);
    }
    // The table names no glyph numbers, only their order tells them, so a glyph without entries
    // still gets its separator. The map is searched whole for each glyph and so need not be
    // sorted.
    for (unsigned position = 0; position < font.count; ++position) {
        for (const FontMapEntry& entry : font.map) {
            if (entry.position != position) continue;
            if (version1) {
                out.push_back(static_cast<std::uint8_t>(entry.unicode));
                out.push_back(static_cast<std::uint8_t>(entry.unicode >> 8));
            } else {
                char utf8[4];
                const std::size_t used = encodeUtf8(entry.unicode, utf8);
                out.insert(out.end(), utf8, utf8 + used);
            }
        }
        if (version1) {
            out.push_back(0xFF);
            out.push_back(0xFF);
        } else {
            out.push_back(psf2Separator);
        }
    }
    return out;
}

// The whole of a file, through zlib, which reads a compressed file and a
// plain one alike; false where it cannot be read or is too large.
bool readFontFile(const char* path, std::vector<std::uint8_t>& bytes) {
    // O_NOCTTY keeps a path that names a terminal from making it the controlling terminal.
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    gzFile file = gzdopen(fd, "rb");
    if (file == nullptr) {
        // gzdopen takes over the descriptor only when it succeeds; after that gzclose closes it.
        close(fd);
        return false;
    }
    // One byte more than the limit tells a file of exactly 1 MiB from a larger one. The limit
    // counts the bytes after decompression.
    bytes.assign(largestFontFile + 1, 0);
    const int got = gzread(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(file);
    // The sign is tested first, because -1 as a size would be huge.
    if (got < 0 || static_cast<std::size_t>(got) > largestFontFile) return false;
    // An empty file gets here too and gives an empty vector with true; readScreenFont then turns
    // it down.
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

}  // namespace platform
