// SPDX-License-Identifier: GPL-2.0-or-later
// A file of cards as directory records: a record for each number of each
// card, the card's name encoded once.
#include "tolvar-dir/card_list.h"

#include <string>

namespace dirtool {

namespace {

// The records of one card, its name encoded once. False when the list cannot be read on.
bool takeCard(const VcardCard& card, const CommandLine& line, Messages& messages, Replacement& replacement,
              std::size_t& records) {
    std::string name;
    const bool nameSound = encodeOne(card.name, card.nameCut && !line.truncate, nameShape,
                                     "line " + std::to_string(card.line) + ", name", line, messages, name);
    for (const VcardNumber& number : card.numbers) {
        if (!roomForRecord(records, number.line, messages)) return false;
        std::string bytes = name;
        if (!encodeOne(number.text, number.cut && !line.truncate, numberShape,
                       "line " + std::to_string(number.line) + ", number", line, messages, bytes) ||
            !nameSound) {
            continue;
        }
        if (!storeRecord(bytes, messages, replacement, records)) return false;
    }
    return true;
}

}  // namespace

ListOutcome convertCards(VcardReader& reader, const CommandLine& line, const std::string& source,
                         Replacement& replacement, std::ostream& err) {
    Messages messages{err, source};
    ListOutcome outcome;
    VcardCard card;
    VcardError error;
    while (!outcome.stopped) {
        const VcardStatus status = readVcard(reader, card, error);
        if (status == VcardStatus::end) break;
        if (status == VcardStatus::failed) {
            problem(messages, reader.source.readError);
            outcome.stopped = true;
        } else if (status == VcardStatus::error) {
            problem(messages, "line " + std::to_string(error.line) + ": " + error.message);
        } else {
            outcome.stopped = !takeCard(card, line, messages, replacement, outcome.records);
        }
    }
    summary(messages);
    outcome.problems = messages.problems;
    outcome.cardsSkipped = reader.cardsWithoutNumber;
    outcome.writeFailed = messages.writeFailed;
    return outcome;
}

}  // namespace dirtool
