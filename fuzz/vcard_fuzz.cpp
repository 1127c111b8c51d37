// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir's card reader: whatever the input, reading ends, every card
// returned has a name and at most the bounded number of numbers, each value
// bounded, and no empty number but in a card that says it is tolvar-dir's;
// and a record made from a card, written as a card and read again, gives the
// same record (one without a number too: the card says whose it is).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/vcard.h"

namespace {

constexpr int maxCardsPerInput = 10000;

std::string storedRecord(const std::string& name, const std::string& number) {
    dirtool::FieldRules rules;
    rules.truncate = true;
    rules.replacementByte = '?';
    const dirtool::EncodedField nameField = dirtool::encodeField(name, dirtool::nameWidth, rules);
    const dirtool::EncodedField numberField = dirtool::encodeField(number, dirtool::numberWidth, rules);
    if (nameField.fault != dirtool::FieldFault::none || numberField.fault != dirtool::FieldFault::none) return {};
    return nameField.bytes + numberField.bytes;
}

void checkWrittenBack(const std::string& record) {
    if (record.empty()) return;
    const std::string name = dirtool::decodeField(record.substr(0, dirtool::nameWidth));
    if (name.empty()) return;  // a card without a name gives no record
    std::string written;
    dirtool::appendCard(written, std::string_view(record).substr(0, dirtool::nameWidth),
                        std::string_view(record).substr(dirtool::nameWidth), "fuzz");
    dirtool::VcardReader reader = dirtool::startVcard(written);
    dirtool::VcardCard card;
    dirtool::VcardError error;
    const dirtool::VcardStatus status = dirtool::readVcard(reader, card, error);
    if (status != dirtool::VcardStatus::card || reader.cardsWithoutNumber != 0) std::abort();
    if (card.numbers.size() != 1) std::abort();
    if (storedRecord(card.name, card.numbers[0].text) != record) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    dirtool::VcardReader reader = dirtool::startVcard(text);
    dirtool::VcardCard card;
    dirtool::VcardError error;
    for (int n = 0; n < maxCardsPerInput; ++n) {
        const dirtool::VcardStatus status = dirtool::readVcard(reader, card, error);
        if (status == dirtool::VcardStatus::end) return 0;
        if (status == dirtool::VcardStatus::failed) std::abort();
        if (status == dirtool::VcardStatus::error) {
            if (error.line < 1 || error.message.empty()) std::abort();
            continue;
        }
        if (card.name.empty() || card.numbers.empty() || card.name.size() > dirtool::maxFieldBytes) std::abort();
        std::size_t empty = 0;
        for (const dirtool::VcardNumber& number : card.numbers) empty += number.text.empty() ? 1 : 0;
        // A card of another program holds no empty number; one that claims to
        // be ours no more TELs than export writes.
        const bool claimsOurs = text.find(dirtool::cardProductId) != std::string_view::npos;
        if (empty > 0 && !claimsOurs) std::abort();
        if (card.numbers.size() - empty > dirtool::maxCardNumbers || empty > dirtool::maxCardNumbers) std::abort();
        if (empty > 0 && card.numbers.size() > dirtool::maxCardNumbers) std::abort();
        for (const dirtool::VcardNumber& number : card.numbers) {
            if (number.text.size() > dirtool::maxFieldBytes || number.line < card.line) std::abort();
            checkWrittenBack(storedRecord(card.name, number.text));
        }
    }
    return 0;
}
