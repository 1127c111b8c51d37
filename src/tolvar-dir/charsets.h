// SPDX-License-Identifier: GPL-2.0-or-later
// Character sets other than UTF-8 and code page 437, through iconv(3):
// the nearest form of a text in a smaller set, which characters are
// letters, and text of another set read as UTF-8.
#pragma once

#include <string>
#include <string_view>

namespace dirtool {

// utf8 in the character set named charset (an iconv name: "CP437",
// "ASCII"), each character that set lacks given its nearest form by glibc's
// transliteration under the C.UTF-8 locale, whatever the user's locale is:
// "Łukasz" gives "Lukasz", "Œuvre" "OEuvre", and "Dvořák" keeps its á in
// CP437 (byte 0xA0) but not in ASCII ("Dvorak"). A character with no
// nearer form comes out as '?'. False when utf8 is not UTF-8 or the set
// is unknown.
bool transliterate(std::string_view utf8, const char* charset, std::string& converted);

// Whether character is a letter under the same C.UTF-8 locale, whatever
// the user's locale is.
bool isLetter(char32_t character);

// text, in the character set named charset, as UTF-8. False when the set
// is unknown (error says so) or text is not in it.
bool convertToUtf8(std::string_view text, const std::string& charset, std::string& utf8, std::string& error);

// A stream in another character set read as UTF-8 a chunk at a time: a
// character split between two chunks is finished with the next one.
struct Utf8Stream {
    void* conversion = nullptr;  // the iconv descriptor
    std::string pending;         // the start of a character the last chunk split
};

bool startUtf8Stream(Utf8Stream& stream, const std::string& charset, std::string& error);
// chunk's characters appended to utf8; false on bytes the set does not have.
bool convertChunk(Utf8Stream& stream, std::string_view chunk, std::string& utf8);
// False when the stream ended inside a character.
bool endUtf8Stream(Utf8Stream& stream);

}  // namespace dirtool
