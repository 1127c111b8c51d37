// SPDX-License-Identifier: GPL-2.0-or-later
// The directory file's layout: fixed 45-byte records, a 30-byte name then a
// 15-byte number, back to back, with no header. Read by the search, written
// by tolvar-dir, made by the tests and the benchmarks.
#pragma once

#include <cstdint>

namespace platform {

constexpr char directoryFileName[] = "veskaro.dat";
constexpr int recordNameWidth = 30;
constexpr int recordNumberWidth = 15;
constexpr int recordLength = recordNameWidth + recordNumberWidth;
// The most records a scan reads: the single-precision record counter holds
// every whole number up to 2^24, and adding 1 to 2^24 leaves it unchanged.
constexpr std::int32_t maxRecords = 16'777'215;

}  // namespace platform
