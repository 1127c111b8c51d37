// SPDX-License-Identifier: GPL-2.0-or-later
// export --format vcard: one card per name, the records whose names are the
// same bytes gathered into it with all their numbers in file order, the
// cards in the order of each name's first record. Each card's UID is a
// name-based UUID (version 5), so it stays the same across exports.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tolvar-dir/dirfile.h"

namespace dirtool {

// The namespace of the cards' UIDs: a card's UID is the version 5 UUID of
// its name, in UTF-8 as FN shows it, in this namespace. It is tolvar-dir's
// own, made once at random, and never changes.
constexpr std::string_view cardNamespace = "70f28034-6d41-4959-9064-a83180f489e2";

// The UID of a name's card (name in UTF-8): lower-case hexadecimal in the
// 8-4-4-4-12 form. part counts from 1; a name with more numbers than one
// card holds has further cards, part 2 and on, whose UIDs are those of the
// name, a line end and the part's number.
std::string cardUid(std::string_view name, std::size_t part);

// Where the cards go: a stream (standard output, or the replacement of a
// file), or a folder that gets one file per card, named by its UID.
struct CardTarget {
    std::ostream* out = nullptr;
    Replacement* replacement = nullptr;  // set: the cards go to it, not to out
    std::string replacementShown;        // its file as the user gave it, for messages
    int folder = -1;                     // set: one file per card in this open folder
    std::string folderShown;             // the folder as the user gave it, for messages
    bool force = false;                  // a card file of the same UID is replaced
};

struct CardExport {
    std::size_t records = 0;  // whole records exported
    std::size_t cards = 0;
    std::size_t partialBytes = 0;
    std::string error;       // why it stopped, when it did
    std::string failedPath;  // what error is about; empty: the input
};

// Text to the stream, or to the replacement when there is one; a failure of
// standard output is reported once at the end of the run, so error stays
// empty then.
bool writeExportText(std::ostream& out, Replacement* replacement, std::string_view text, std::string& error);

// Every whole record of input as cards to target; false on a read or write
// failure (result.error says why). The input is read twice, or copied to a
// temporary file first when it is not an ordinary file; memory is 8 bytes
// a record and the numbers of one name.
bool exportCards(InputFile& input, const CardTarget& target, CardExport& result);

}  // namespace dirtool
