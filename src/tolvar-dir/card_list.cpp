// SPDX-License-Identifier: GPL-2.0-or-later
// A file of cards as directory records: a record for each number of each
// card, the card's name encoded once.
#include "tolvar-dir/card_list.h"

#include <string>
#include <vector>

namespace dirtool {

namespace {

// The records of one card, its name encoded once; they are stored only when
// the whole card is sound. False when the list cannot be read on.
bool takeCard(const VcardCard& card, const CommandLine& line, Messages& messages, Replacement& replacement,
              ListOutcome& outcome) {
    const std::size_t problemsBefore = messages.problems;
    std::string name;
    const bool nameSound =
        encodeOne(card.name, card.nameCut && !line.truncate, nameShape,
                  "line " + std::to_string(card.nameLine) + ", name", line, messages, name);
    std::vector<std::string> entry;
    for (const VcardNumber& number : card.numbers) {
        if (!roomForRecord(outcome.recordsBefore + outcome.records + entry.size(), number.line, messages)) {
            return false;
        }
        std::string bytes = name;
        if (!encodeNumber(number.text, number.cut, "line " + std::to_string(number.line) + ", number", line,
                          messages, bytes) ||
            !nameSound) {
            continue;
        }
        entry.push_back(std::move(bytes));
    }
    return storeEntry(entry, problemsBefore, messages, replacement, outcome, outcome.cardsLeftOut);
}

}  // namespace

void takeCards(VcardReader& reader, const CommandLine& line, Messages& messages, Replacement& replacement,
               ListOutcome& outcome) {
    // A card's line holds more than its value: the value is quoted.
    messages.quoteValues = true;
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
            ++outcome.cardsLeftOut;
        } else {
            outcome.stopped = !takeCard(card, line, messages, replacement, outcome);
        }
    }
    outcome.cardsSkipped += reader.cardsWithoutNumber;
}

ListOutcome convertCards(VcardReader& reader, const CommandLine& line, const std::string& source,
                         Replacement& replacement, std::ostream& err, std::size_t recordsBefore) {
    Messages messages{err, source};
    messages.skipBad = line.skipBad;
    ListOutcome outcome;
    outcome.recordsBefore = recordsBefore;
    takeCards(reader, line, messages, replacement, outcome);
    finishOutcome(messages, outcome);
    return outcome;
}

}  // namespace dirtool
