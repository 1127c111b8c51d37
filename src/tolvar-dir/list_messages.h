// SPDX-License-Identifier: GPL-2.0-or-later
// What the readers of lists share when they turn fields into records: the
// messages about a list, each field's fit, and the writing of a record.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/dirfile.h"

namespace dirtool {

// How messages name a list read from standard input.
constexpr std::string_view standardInputName = "standard input";

struct FieldShape {
    std::string_view label;
    std::size_t width;
};

constexpr FieldShape nameShape{"name", nameWidth};
constexpr FieldShape numberShape{"number", numberWidth};

// The messages about one list, counted; source empty for add's arguments.
struct Messages {
    std::ostream& err;
    const std::string& source;
    std::size_t problems = 0;
    std::size_t warnings = 0;
    bool encodingNamed = false;  // the likely encoding of text that is not UTF-8 was told
    bool writeFailed = false;    // the records could not be written: no fault of the list
};

// A problem refuses the list: nothing will be written. The first 20 are
// shown, the first 100 warnings; summary counts the rest.
void problem(Messages& messages, const std::string& text);
void warning(Messages& messages, const std::string& where, const std::string& text);
// A line that is neither: "tolvar-dir: SOURCE: TEXT".
void note(const Messages& messages, const std::string& text);
void summary(const Messages& messages);

// One field's bytes appended to bytes, or false with the problem reported;
// cut: the reader kept only the start of a longer field.
bool encodeOne(std::string_view text, bool cut, const FieldShape& shape, const std::string& where,
               const CommandLine& line, Messages& messages, std::string& bytes);

// The record limit: false, with the problem reported, when one more record passes it.
bool roomForRecord(std::size_t records, long sourceLine, Messages& messages);
// A sound record: counted, and written while the list has shown no
// problem. False when the list cannot be read on.
bool storeRecord(const std::string& bytes, Messages& messages, Replacement& replacement, std::size_t& records);

}  // namespace dirtool
