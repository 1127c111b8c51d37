// SPDX-License-Identifier: GPL-2.0-or-later
// export --format vcard over any directory file, against the rule spelt out:
// the card reader reads back one card per name (more for a name with more
// numbers than a card holds), in the order of each name's first record,
// with the numbers of all its records in file order, a record without a
// number as an empty one in its place, and a UID on each.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/commands.h"
#include "tolvar-dir/vcard.h"

namespace {

struct Card {
    std::string name;  // the name field's bytes
    std::vector<std::string> numbers;
};

// The records of one name gathered, names in the order they first come.
std::vector<Card> cardsByRule(std::string_view file) {
    std::vector<Card> names;
    for (std::size_t at = 0; at + dirtool::recordSize <= file.size(); at += dirtool::recordSize) {
        const std::string name(file.substr(at, dirtool::nameWidth));
        const std::string number(file.substr(at + dirtool::nameWidth, dirtool::numberWidth));
        bool known = false;
        for (Card& card : names) {
            if (card.name != name) continue;
            card.numbers.push_back(number);
            known = true;
            break;
        }
        if (!known) names.push_back({name, {number}});
    }
    std::vector<Card> cards;
    for (const Card& name : names) {
        for (std::size_t first = 0; first < name.numbers.size(); first += dirtool::maxCardNumbers) {
            Card card{name.name, {}};
            for (std::size_t i = first; i < name.numbers.size() && i < first + dirtool::maxCardNumbers; ++i) {
                card.numbers.push_back(name.numbers[i]);
            }
            cards.push_back(card);
        }
    }
    return cards;
}

int directoryFile() {
    static const int fd = memfd_create("export_fuzz", 0);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file(reinterpret_cast<const char*>(data), size);
    const int fd = directoryFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) {
        std::abort();
    }
    std::ostringstream out;
    std::ostringstream err;
    const int status =
        dirtool::runDirTool({"export", "/proc/self/fd/" + std::to_string(fd), "--format", "vcard"}, out, err);
    if (status != (file.size() % dirtool::recordSize == 0 ? 0 : 1)) std::abort();

    const std::vector<Card> expected = cardsByRule(file);
    const std::string cards = out.str();
    std::size_t uids = 0;
    for (std::size_t at = cards.find("\r\nUID:"); at != std::string::npos; at = cards.find("\r\nUID:", at + 1)) ++uids;
    if (uids != expected.size()) std::abort();
    dirtool::VcardReader reader = dirtool::startVcard(cards);
    std::size_t withoutNumber = 0;
    for (const Card& card : expected) {
        dirtool::VcardCard read;
        dirtool::VcardError error;
        // A card without a name is the one record form a card cannot take:
        // refused when it has a number, else skipped as a card without one.
        if (dirtool::decodeField(card.name).empty()) {
            bool anyNumber = false;
            for (const std::string& number : card.numbers) anyNumber = anyNumber || !dirtool::decodeField(number).empty();
            if (!anyNumber) {
                ++withoutNumber;
                continue;
            }
            const dirtool::VcardStatus got = dirtool::readVcard(reader, read, error);
            if (got != dirtool::VcardStatus::error) std::abort();
            continue;
        }
        const dirtool::VcardStatus got = dirtool::readVcard(reader, read, error);
        if (got != dirtool::VcardStatus::card || read.name != dirtool::decodeField(card.name) ||
            read.numbers.size() != card.numbers.size()) {
            std::abort();
        }
        for (std::size_t i = 0; i < card.numbers.size(); ++i) {
            if (read.numbers[i].text != dirtool::decodeField(card.numbers[i])) std::abort();
        }
    }
    dirtool::VcardCard rest;
    dirtool::VcardError error;
    if (dirtool::readVcard(reader, rest, error) != dirtool::VcardStatus::end) std::abort();
    if (reader.cardsWithoutNumber != withoutNumber) std::abort();
    return 0;
}
