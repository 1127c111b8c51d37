// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir's list reader and field code page: every record read, written
// back as CSV, reads back the same; every field stored reads back from its
// exported text as the same bytes; malformed text is an error, never a crash.
// The delimiter guess names only a delimiter the text holds; each shorter
// form of a field as a number is shorter than the one before and keeps
// every character that is always kept, in order.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/numbers.h"

namespace {

constexpr int maxRecordsPerInput = 10000;

void checkWrittenBack(const dirtool::CsvRecord& record) {
    if (std::any_of(record.cut.begin(), record.cut.end(), [](bool cut) { return cut; })) return;
    if (record.fieldCount != record.fields.size()) return;
    if (record.fields.size() == 1 && record.fields[0].empty()) return;  // an empty line is no record
    std::string line;
    for (std::size_t i = 0; i < record.fields.size(); ++i) line += (i ? "," : "") + dirtool::csvField(record.fields[i]);
    // A first line of its own, so that a field cannot pass for a byte order mark.
    dirtool::CsvReader reader = dirtool::startCsv("x\n" + line + "\n");
    dirtool::CsvRecord again;
    dirtool::CsvError error;
    if (dirtool::readCsvRecord(reader, again, error) != dirtool::CsvStatus::record) std::abort();
    if (dirtool::readCsvRecord(reader, again, error) != dirtool::CsvStatus::record) std::abort();
    if (again.fields != record.fields) std::abort();
}

void checkCodePage(const std::string& field) {
    const dirtool::EncodedField stored = dirtool::encodeField(field, dirtool::nameWidth, dirtool::FieldRules{});
    if (stored.fault != dirtool::FieldFault::none) return;
    if (stored.bytes.size() != dirtool::nameWidth) std::abort();
    const dirtool::EncodedField again =
        dirtool::encodeField(dirtool::decodeField(stored.bytes), dirtool::nameWidth, dirtool::FieldRules{});
    if (again.fault != dirtool::FieldFault::none || again.bytes != stored.bytes) std::abort();
}

// What no shorter form of a number may leave out: digits, letters, + * #
// and the pauses , ; (bytes of other characters too).
std::string keptCharacters(std::string_view number) {
    std::string kept;
    for (std::size_t i = 0; i < number.size(); ++i) {
        const char c = number[i];
        if (c == ' ' || c == '-' || c == '.' || c == '/' || c == '(' || c == ')') continue;
        // The blank that does not break counts as a blank.
        if (number.substr(i, 2) == "\xC2\xA0") {
            ++i;
            continue;
        }
        kept.push_back(c);
    }
    return kept;
}

// Whether text is UTF-8: each lead byte followed by as many continuation bytes as it announces.
bool isUtf8(std::string_view text) {
    std::size_t pending = 0;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (pending > 0) {
            if ((byte & 0xC0) != 0x80) return false;
            --pending;
        } else if (byte >= 0xC2 && byte <= 0xDF) {
            pending = 1;
        } else if (byte >= 0xE0 && byte <= 0xEF) {
            pending = 2;
        } else if (byte >= 0xF0 && byte <= 0xF4) {
            pending = 3;
        } else if (byte >= 0x80) {
            return false;
        }
    }
    return pending == 0;
}

// Only UTF-8 text is ever compacted: in other bytes leaving out a blank
// could join two bytes into a character.
void checkNumberForms(const std::string& field) {
    if (!isUtf8(field)) return;
    const dirtool::NumberParts parts = dirtool::splitExtension(field);
    if (parts.number.size() + parts.extension.size() > field.size()) std::abort();
    if (!parts.extension.empty() && !dirtool::holdsDigit(parts.number)) std::abort();
    // The extension's marker becomes x: what is kept is the rest, as written.
    std::string kept = keptCharacters(field);
    if (!parts.extension.empty()) {
        kept = keptCharacters(parts.number) + "x" + std::string(parts.digits);
    }
    // The short extension may only change the marker's letter case ("X" to "x").
    std::size_t length = field.size();
    for (const std::string& form : dirtool::compactedForms(field)) {
        if (form.size() > length || keptCharacters(form) != kept) std::abort();
        length = form.size();
    }
    std::string uriDigits;
    for (const char c : dirtool::telUriNumber(field)) {
        if (c >= '0' && c <= '9') uriDigits.push_back(c);
    }
    std::string digits;
    for (const char c : field) {
        if (c >= '0' && c <= '9') digits.push_back(c);
    }
    if (uriDigits != digits) std::abort();
}

void checkDelimiterGuess(std::string_view text) {
    for (const bool complete : {false, true}) {
        const char guessed = dirtool::guessedDelimiter(text, complete);
        if (guessed != 0 && guessed != ';' && guessed != '\t') std::abort();
        if (guessed != 0 && text.find(guessed) == std::string_view::npos) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const char delimiter = data[0] % 2 != 0 ? ',' : ';';
    const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
    checkDelimiterGuess(text);
    dirtool::CsvReader reader = dirtool::startCsv(text, delimiter);
    dirtool::CsvRecord record;
    dirtool::CsvError error;
    for (int n = 0; n < maxRecordsPerInput; ++n) {
        const dirtool::CsvStatus status = dirtool::readCsvRecord(reader, record, error);
        if (status == dirtool::CsvStatus::end) break;
        if (status == dirtool::CsvStatus::failed) std::abort();
        if (status == dirtool::CsvStatus::error) {
            if (error.line < 1 || error.message.empty()) std::abort();
            continue;
        }
        if (record.fields.size() != std::min(record.fieldCount, dirtool::maxKeptFields)) std::abort();
        if (delimiter == ',') checkWrittenBack(record);
        for (const std::string& field : record.fields) {
            checkCodePage(field);
            checkNumberForms(field);
        }
    }
    return 0;
}
