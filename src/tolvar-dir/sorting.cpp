// SPDX-License-Identifier: GPL-2.0-or-later
// sort: the records ordered by name, a letter with marks beside its base
// letter, in 49 bytes a record (the records, and a 4-byte place each).
#include "tolvar-dir/sorting.h"

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "platform/cp437.h"
#include "platform/letter_case.h"
#include "tolvar-dir/charsets.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/keeping.h"
#include "tolvar-dir/messages.h"

namespace dirtool {

namespace {

bool isAsciiLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Every byte its own base, letters a to z folded: where the library cannot help.
BaseForm ownBase(unsigned byte) {
    BaseForm form;
    form.letters[0] = static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(byte)));
    form.length = 1;
    return form;
}

std::array<BaseForm, 256> makeBaseForms() {
    std::array<BaseForm, 256> forms{};
    for (unsigned byte = 0; byte < forms.size(); ++byte) forms[byte] = ownBase(byte);
    std::string letters;
    for (unsigned byte = 0x80; byte < forms.size(); ++byte) {
        const char32_t character = platform::cp437ToUnicode[byte];
        // Only letters have a base letter; a sign's transliteration (GBP for the pound) is no letter of it,
        // and a character with no nearer form ('?') has none.
        if (!isLetter(character) || !transliterate(utf8Text(character), "ASCII", letters)) continue;
        if (letters.empty() || letters.size() > forms[byte].letters.size() ||
            !std::all_of(letters.begin(), letters.end(), isAsciiLetter)) {
            continue;
        }
        for (std::size_t i = 0; i < letters.size(); ++i) {
            forms[byte].letters[i] = static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(letters[i])));
        }
        forms[byte].length = static_cast<std::uint8_t>(letters.size());
    }
    return forms;
}

// The base letters of a name, one at a time.
struct BaseCursor {
    std::string_view name;
    std::size_t position = 0;
    std::size_t letter = 0;
};

// The next base letter as 0 to 255, or -1 at the end.
int nextBase(BaseCursor& cursor, const std::array<BaseForm, 256>& forms) {
    if (cursor.position == cursor.name.size()) return -1;
    const BaseForm& form = forms[static_cast<std::uint8_t>(cursor.name[cursor.position])];
    const int letter = static_cast<std::uint8_t>(form.letters[cursor.letter]);
    if (++cursor.letter == form.length) {
        cursor.letter = 0;
        ++cursor.position;
    }
    return letter;
}

int compareBases(std::string_view a, std::string_view b) {
    const std::array<BaseForm, 256>& forms = baseForms();
    BaseCursor left{a};
    BaseCursor right{b};
    for (;;) {
        const int x = nextBase(left, forms);
        const int y = nextBase(right, forms);
        if (x != y) return x < y ? -1 : 1;
        if (x < 0) return 0;
    }
}

int compareFolded(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        const std::uint8_t x = platform::upperByte(static_cast<std::uint8_t>(a[i]));
        const std::uint8_t y = platform::upperByte(static_cast<std::uint8_t>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool readAllRecords(const HeldDirectory& held, std::string& data, std::ostream& err) {
    RecordReader records;
    if (!openHeldRecords(held, records, err)) return false;
    // Reserved whole, so that the records never stand twice in memory while the string grows.
    data.reserve(static_cast<std::size_t>(held.target.size) - held.partialBytes);
    std::string_view record;
    while (nextRecord(records, record)) data += record;
    if (records.error.empty()) return true;
    say(err, held.target.shown, records.error);
    return false;
}

bool writeInOrder(HeldDirectory& held, std::string_view data, const std::vector<std::uint32_t>& order,
                  std::ostream& err) {
    Replacement replacement;
    std::string error;
    if (!startReplacement(held.target, replacement, error)) {
        say(err, held.target.shown, error);
        return false;
    }
    for (std::size_t i = 0; i < order.size() && error.empty(); ++i) {
        writeReplacement(replacement, data.substr(std::size_t{order[i]} * recordSize, recordSize), error);
    }
    if (error.empty()) return finishChange(held, replacement, err);
    say(err, held.target.shown, error);
    return false;
}

}  // namespace

const std::array<BaseForm, 256>& baseForms() {
    static const std::array<BaseForm, 256> forms = makeBaseForms();
    return forms;
}

int compareNames(std::string_view a, std::string_view b) {
    if (const int bases = compareBases(a, b); bases != 0) return bases;
    if (const int folded = compareFolded(a, b); folded != 0) return folded;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

int runSort(const CommandLine& line, std::ostream& out, std::ostream& err) {
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 0), line.force, true, held, err)) return exitFailed;
    std::string data;
    if (!readAllRecords(held, data, err)) return exitFailed;
    const std::size_t count = data.size() / recordSize;
    std::vector<std::uint32_t> order(count);
    for (std::size_t i = 0; i < count; ++i) order[i] = static_cast<std::uint32_t>(i);
    const auto nameOf = [&](std::uint32_t n) {
        return std::string_view(data).substr(std::size_t{n} * recordSize, nameWidth);
    };
    // The place in the file decides last, so the order is total and an in-place sort needs no buffer.
    std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int names = compareNames(nameOf(a), nameOf(b));
        return names != 0 ? names < 0 : a < b;
    });
    const bool inOrder = std::is_sorted(order.begin(), order.end());
    const bool unchanged = inOrder && held.partialBytes == 0;
    if (!unchanged && !writeInOrder(held, data, order, err)) return exitFailed;
    out << held.target.shown << ": " << countText(count, "record", "records")
        << (unchanged ? ", already in order\n" : " sorted\n");
    return exitDone;
}

}  // namespace dirtool
