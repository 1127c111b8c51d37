// SPDX-License-Identifier: GPL-2.0-or-later
// The directory file, laid out as platform/record_layout.h says.
#pragma once

#include <cstdint>

#include "platform/record_layout.h"

namespace lookup {

// A file with more than platform::maxRecords records ends with "Bad record
// number" after the last of these.
struct DirectoryRecord {
    std::uint8_t name[platform::recordNameWidth];
    std::uint8_t number[platform::recordNumberWidth];
};
static_assert(sizeof(DirectoryRecord) == platform::recordLength);

// Opens the directory file for record reads, creating it empty when it is
// missing; the access steps down from read and write to write only to read
// only. Any failure ends the run with its report.
void openDirectory();
// The file's current length in bytes (a 32-bit count); the position stays.
std::int32_t directorySize();
// Reads record recordNumber (1 is the first) into record; bytes past the
// end of the file read as zero.
void readRecord(std::int32_t recordNumber, DirectoryRecord& record);

// The record count of a file of size bytes: the quotient by 45 rounded to
// the nearest single-precision value.
float recordCountOf(std::int32_t size);

}  // namespace lookup
