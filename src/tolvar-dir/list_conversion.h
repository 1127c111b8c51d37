// SPDX-License-Identifier: GPL-2.0-or-later
// What the readers of lists (CSV lists, cards; import, edit and add) share
// when they turn fields into records: each field's fit under the command
// line's rules, with its messages, the record limit, and the writing of a
// record.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/list_messages.h"

namespace dirtool {

// What becomes of one list: the records written, and what was said.
struct ListOutcome {
    std::size_t records = 0;
    std::size_t problems = 0;  // lines or fields refused: nothing may be written
    bool stopped = false;      // reading stopped early (a read or write failure, the record limit)
    bool writeFailed = false;  // the records could not be written (a full disk): no fault of the list
    std::size_t cardsSkipped = 0;  // cards without a number
};

struct FieldShape {
    std::string_view label;
    std::size_t width;
};

constexpr FieldShape nameShape{"name", nameWidth};
constexpr FieldShape numberShape{"number", numberWidth};

// One field's bytes appended to bytes, or false with the problem reported;
// cut: the reader kept only the start of a longer field.
bool encodeOne(std::string_view text, bool cut, const FieldShape& shape, const std::string& where,
               const CommandLine& line, Messages& messages, std::string& bytes);

// The record limit: false, with the problem reported, when one more record passes it.
bool roomForRecord(std::size_t records, long sourceLine, Messages& messages);
// A sound record: counted, and written while the list has shown no
// problem. False when the list cannot be read on.
bool storeRecord(const std::string& bytes, Messages& messages, Replacement& replacement, std::size_t& records);

// NAME and NUMBER of add as one record, with import's rules and messages.
bool encodeArgumentFields(std::string_view name, std::string_view number, const CommandLine& line,
                          std::string& bytes, std::ostream& err);

}  // namespace dirtool
