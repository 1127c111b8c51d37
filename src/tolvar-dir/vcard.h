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

// The PRODID of the cards tolvar-dir writes. In a card that carries it, an
// empty TEL is a record without a number; in any other card it is no number.
constexpr std::string_view cardProductId = "-//tolvar//NONSGML tolvar-dir//EN";

struct VcardReader {
    TextInput source;  // the text, or the file a chunk at a time
    std::size_t cardsWithoutNumber = 0;  // skipped, as they have nothing to list
    long pendingCard = 0;  // the line of a BEGIN:VCARD already read, inside a card that lacked its end
};

struct VcardNumber {
    // UTF-8, as written, without a tel: scheme; a tel: URI's extension
    // parameter written after the number as x and its digits
    std::string text;
    bool cut = false;  // longer than maxFieldBytes
    long line = 0;
};

struct VcardCard {
    long line = 0;      // where BEGIN:VCARD stands
    // FN, else Given Additional Family from N, else ORG, else the first NICKNAME
    std::string name;
    bool nameCut = false;
    long nameLine = 0;  // where the property that gave the name stands
    // Each TEL that is not empty, in the order of the card; in a named card
    // that carries cardProductId, each empty one too, as an empty text.
    std::vector<VcardNumber> numbers;
};

struct VcardError {
    long line = 0;
    std::string message;
};

// error: a card refused (reading goes on after it); failed: the input
// cannot be read (source.readError says why). A card without a number is
// skipped and counted, never returned; so is a card of tolvar-dir's
// without a name whose TELs are all empty.
enum class VcardStatus { card, end, error, failed };

// A reader over text; the reader's tests use this form.
VcardReader startVcard(std::string_view text);
// A reader over a file, of which lead holds the bytes already read.
VcardReader startVcardFile(InputFile& input, std::string lead);

VcardStatus readVcard(VcardReader& reader, VcardCard& card, VcardError& error);

// Whether the first line of text that is not blank is BEGIN:VCARD, in any
// letter case. text is the start of a file, a byte order mark and all.
bool startsWithVcard(std::string_view text);

// One name's card in vCard 3.0, appended to cards: its PRODID (cardProductId),
// UID, FN, N and a TEL for each number field, an empty one for a field of
// blanks (numberFields: 15-byte fields one after another, in their order). UTF-8, lines ending in CR LF and folded at 75
// octets, never inside a character.
void appendCard(std::string& cards, std::string_view nameField, std::string_view numberFields, std::string_view uid);

}  // namespace dirtool
