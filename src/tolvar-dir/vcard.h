// SPDX-License-Identifier: GPL-2.0-or-later
// Reading contact cards (vCard 2.1, 3.0 and 4.0, as phones and mail
// programs export them) one card at a time, and writing records as vCard
// 3.0. The reader takes its input a chunk at a time and bounds every line,
// so its memory does not grow with the input: a photo of any length is
// skipped, never kept.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/textinput.h"

namespace dirtool {

// Past these a card's line is cut, its values are cut, and the card is
// refused: they bound the memory a hostile card can take.
constexpr std::size_t maxCardLineBytes = 16384;
constexpr std::size_t maxCardNumbers = 100;

struct VcardReader {
    TextInput source;  // the text, or the file a chunk at a time
    std::size_t cardsWithoutNumber = 0;  // skipped, as they have nothing to list
    long pendingCard = 0;  // the line of a BEGIN:VCARD already read, inside a card that lacked its end
};

struct VcardNumber {
    std::string text;  // UTF-8, as written, without a tel: scheme
    bool cut = false;  // longer than maxFieldBytes
    long line = 0;
};

struct VcardCard {
    long line = 0;      // where BEGIN:VCARD stands
    std::string name;   // FN, else Given Additional Family from N
    bool nameCut = false;
    std::vector<VcardNumber> numbers;  // each TEL, in the order of the card
};

struct VcardError {
    long line = 0;
    std::string message;
};

// error: a card refused (reading goes on after it); failed: the input
// cannot be read (source.readError says why). A card without a number is
// skipped and counted, never returned.
enum class VcardStatus { card, end, error, failed };

// A reader over text; the reader's tests use this form.
VcardReader startVcard(std::string_view text);
// A reader over a file, of which lead holds the bytes already read.
VcardReader startVcardFile(InputFile& input, std::string lead);

VcardStatus readVcard(VcardReader& reader, VcardCard& card, VcardError& error);

// Whether the first line of text that is not blank is BEGIN:VCARD, in any
// letter case. text is the start of a file, a byte order mark and all.
bool startsWithVcard(std::string_view text);

// One record as a vCard 3.0 card: UTF-8, lines ending in CR LF and folded
// at 75 octets, never inside a character.
std::string vcardOf(std::string_view record);

}  // namespace dirtool
