// SPDX-License-Identifier: GPL-2.0-or-later
// add and remove: the records copied through a replacement, one added at
// the end or some left out. Neither holds more than a chunk of records: the
// records removed are listed from the old file once the new one stands.
#include "tolvar-dir/changing.h"

#include <algorithm>
#include <ostream>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/keeping.h"
#include "tolvar-dir/list_conversion.h"
#include "tolvar-dir/messages.h"

namespace dirtool {

namespace {

std::string_view trimmed(std::string_view field) {
    while (!field.empty() && field.back() == ' ') field.remove_suffix(1);
    return field;
}

// Whether a record goes: its name is the given one (with the given number,
// when there is one), or holds the text.
struct RemovalRule {
    bool matching = false;
    bool possible = false;  // false: the text has a character no name can hold
    std::string bytes;      // the name or text as code page 437 bytes
    bool byNumber = false;  // remove NAME NUMBER: that one record
    std::string number;     // its bytes, trailing blanks left out
};

bool encodeText(const std::string& text, std::size_t width, std::string& bytes) {
    const EncodedField field = encodeField(text, std::max(text.size(), width), FieldRules{});
    bytes = field.bytes.substr(0, field.used);
    return field.fault == FieldFault::none;
}

RemovalRule removalRule(const CommandLine& line, bool byNumber) {
    RemovalRule rule;
    rule.matching = line.matching;
    rule.possible = encodeText(line.operands.front(), nameWidth, rule.bytes);
    rule.byNumber = byNumber;
    if (byNumber && !encodeText(line.operands[1], numberWidth, rule.number)) rule.possible = false;
    rule.number = std::string(trimmed(rule.number));
    return rule;
}

bool removes(const RemovalRule& rule, std::string_view record) {
    if (!rule.possible) return false;
    const std::string_view name = record.substr(0, nameWidth);
    if (rule.matching) return upperName(name).find(upperName(rule.bytes)) != std::string::npos;
    if (!sameName(name, rule.bytes)) return false;
    return !rule.byNumber || trimmed(record.substr(nameWidth, numberWidth)) == rule.number;
}

// The records that go, one pass over the file: counted, or listed to out.
// NAME NUMBER takes only the first that fits.
bool passRemovals(const std::string& path, const RemovalRule& rule, std::ostream* listing, std::string_view label,
                  std::size_t& matches, std::string& error) {
    RecordReader records;
    if (!openRecords(path, records, error)) return false;
    matches = 0;
    std::size_t number = 0;
    std::string_view record;
    while (nextRecord(records, record)) {
        ++number;
        if (!removes(rule, record) || (rule.byNumber && matches == 1)) continue;
        ++matches;
        if (listing != nullptr) *listing << label << number << ": " << csvLine(record) << '\n';
    }
    error = records.error;
    return error.empty();
}

// Where more than one record would go: they are listed, and go when the user agrees.
bool confirmRemoval(const HeldDirectory& held, const RemovalRule& rule, std::ostream& out, std::ostream& err,
                    bool& confirmed) {
    std::size_t matches = 0;
    std::string error;
    confirmed = true;
    if (!held.target.exists) return true;
    if (!passRemovals(held.target.path, rule, nullptr, {}, matches, error)) {
        say(err, held.target.shown, error);
        return false;
    }
    if (matches <= 1) return true;
    out << countText(matches, "record matches", "records match") << ":\n";
    if (!passRemovals(held.target.path, rule, &out, "record ", matches, error)) {
        say(err, held.target.shown, error);
        return false;
    }
    out.flush();
    confirmed = userAgrees("Remove these " + std::to_string(matches) + " records? (y/n) ", err);
    if (!confirmed) say(err, held.target.shown, "nothing removed (--yes removes them without asking)");
    return true;
}

// Copies the records through a replacement, leaving out each one the rule
// removes, then appends extra. Shared by add and remove.
struct CopyResult {
    std::size_t read = 0;
    std::size_t sameName = 0;  // add: the first record that has the new name
    std::size_t removed = 0;
};

bool copyThrough(HeldDirectory& held, const RemovalRule* rule, std::string_view extra, CopyResult& result,
                 std::ostream& err) {
    RecordReader records;
    Replacement replacement;
    std::string error;
    if (!openHeldRecords(held, records, err)) return false;
    if (!startReplacement(held.target, replacement, error)) {
        say(err, held.target.shown, error);
        return false;
    }
    const std::string extraName = extra.empty() ? std::string() : upperName(extra.substr(0, nameWidth));
    std::string_view record;
    while (error.empty() && held.target.exists && nextRecord(records, record)) {
        ++result.read;
        if (!extra.empty() && result.sameName == 0 && upperName(record.substr(0, nameWidth)) == extraName) {
            result.sameName = result.read;
        }
        if (rule != nullptr && removes(*rule, record) && !(rule->byNumber && result.removed == 1)) {
            ++result.removed;
            continue;
        }
        writeReplacement(replacement, record, error);
    }
    if (error.empty()) error = records.error;
    if (error.empty() && !extra.empty() && result.read >= maxRecords) {
        error = "it holds " + std::to_string(maxRecords) + " records already, the most the search reads";
    }
    if (error.empty()) writeReplacement(replacement, extra, error);
    if (!error.empty()) say(err, held.target.shown, error);
    // remove with nothing to remove changes nothing: the replacement is abandoned.
    const bool worthWriting = error.empty() && (rule == nullptr || result.removed > 0);
    if (!worthWriting) return error.empty();
    return finishChange(held, replacement, err);
}

// remove NAME FILE or remove NAME NUMBER: a second operand is the file
// when a file of that name exists.
bool secondIsNumber(const CommandLine& line) {
    if (line.matching || line.operands.size() < 2) return false;
    return line.operands.size() == 3 || !fileExists(line.operands[1]);
}

}  // namespace

int runAdd(const CommandLine& line, std::ostream& out, std::ostream& err) {
    std::string bytes;
    if (!encodeArgumentFields(line.operands[0], line.operands[1], line, bytes, err)) return exitFailed;
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, 2), line.force, false, held, err)) return exitFailed;
    CopyResult result;
    // Refused before a copy of the whole file is made.
    if (static_cast<std::size_t>(held.target.size) / recordSize >= maxRecords) {
        say(err, held.target.shown,
                 "it holds " + std::to_string(maxRecords) + " records already, the most the search reads");
        return exitFailed;
    }
    if (!copyThrough(held, nullptr, bytes, result, err)) return exitFailed;
    if (result.sameName != 0) {
        say(err, held.target.shown,
                 "warning: record " + std::to_string(result.sameName) + " has this name already (\"" +
                     decodeField(bytes.substr(0, nameWidth)) + "\"); added all the same");
    }
    out << held.target.shown << ": record " << result.read + 1 << " added: " << csvLine(bytes) << '\n';
    return exitDone;
}

int runRemove(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const bool byNumber = secondIsNumber(line);
    const RemovalRule rule = removalRule(line, byNumber);
    HeldDirectory held;
    if (!holdDirectory(directoryAt(line, byNumber ? 2 : 1), line.force, true, held, err)) return exitFailed;
    bool confirmed = true;
    if (!line.yes && !byNumber && (!confirmRemoval(held, rule, out, err, confirmed) || !confirmed)) return exitFailed;
    // The old records, read again once the new file stands, to list what went.
    RecordReader old;
    std::string error;
    if (!openRecords(held.target.path, old, error)) {
        say(err, held.target.shown, error);
        return exitFailed;
    }
    CopyResult result;
    if (!copyThrough(held, &rule, {}, result, err)) return exitFailed;
    if (result.removed == 0) {
        const std::string what = rule.matching ? "no name holds \"" + line.operands[0] + "\""
                                 : byNumber    ? "no record named \"" + line.operands[0] + "\" with the number \"" +
                                                  line.operands[1] + "\""
                                               : "no record named \"" + line.operands[0] + "\"";
        say(err, held.target.shown, what);
        return exitFailed;
    }
    std::size_t number = 0;
    std::size_t listed = 0;
    std::string_view record;
    while (listed < result.removed && nextRecord(old, record)) {
        ++number;
        if (!removes(rule, record)) continue;
        ++listed;
        out << "removed record " << number << ": " << csvLine(record) << '\n';
    }
    if (!old.error.empty()) say(err, held.target.shown, "the records removed cannot be listed: " + old.error);
    out << held.target.shown << ": " << countText(result.removed, "record", "records") << " removed, "
        << result.read - result.removed << " left\n";
    return exitDone;
}

}  // namespace dirtool
