// SPDX-License-Identifier: GPL-2.0-or-later
// A directory file's records read a chunk at a time, and how the commands
// show and compare them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tolvar-dir/dirfile.h"

namespace dirtool {

struct RecordReader {
    InputFile input;
    std::string chunk;
    std::size_t position = 0;
    std::size_t partialBytes = 0;  // bytes after the last whole record, once the end is reached
    std::string error;
};

bool openRecords(const std::string& path, RecordReader& reader, std::string& error);
// The next whole record; false at the end or on a read error (error set).
// The file is closed at its end, else when the reader goes.
bool nextRecord(RecordReader& reader, std::string_view& record);

// The list's first line, as export writes it.
constexpr std::string_view csvHeader = "name,number\n";
// One record as an export line, without its line end.
std::string csvLine(std::string_view record);

// The name with letters a to z in capitals, as the search compares names.
std::string upperName(std::string_view name);
// Whether two names are the same with a to z in either case and trailing
// blanks ignored (header names, remove NAME).
bool sameName(std::string_view a, std::string_view b);

std::string countText(std::size_t count, std::string_view one, std::string_view many);
std::string partialRecordText(std::size_t bytes);

}  // namespace dirtool
