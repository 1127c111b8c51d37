// The directory file: fixed 45-byte records of a 30-byte name and a
// 15-byte number, back to back, with no header.
#pragma once

#include <cstdint>

namespace lookup {

constexpr char directoryFileName[] = "veskaro.dat";
constexpr int nameWidth = 30;
constexpr int numberWidth = 15;
constexpr int recordLength = 45;
// The most records a scan reads: the single-precision record counter holds
// every whole number up to 2^24, and adding 1 to 2^24 leaves it unchanged.
// A file with more ends with "Bad record number" after the last of these.
constexpr std::int32_t maxRecords = 16'777'215;

struct DirectoryRecord {
    std::uint8_t name[nameWidth];
    std::uint8_t number[numberWidth];
};
static_assert(sizeof(DirectoryRecord) == recordLength);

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
