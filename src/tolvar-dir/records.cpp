// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/records.h"

#include "platform/letter_case.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"

namespace dirtool {

namespace {

// Whole records, so a chunk never splits one.
constexpr std::size_t recordChunk = recordSize * 1456;

std::string_view withoutTrailingBlanks(std::string_view text) {
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
}

}  // namespace

// Only 1 takes the singular: "1 byte", but "0 bytes".
std::string countText(std::size_t count, std::string_view one, std::string_view many) {
    return std::to_string(count) + " " + std::string(count == 1 ? one : many);
}

std::string partialRecordText(std::size_t bytes) {
    return countText(bytes, "byte", "bytes");
}

std::string upperName(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) c = static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(c)));
    return upper;
}

bool sameName(std::string_view a, std::string_view b) {
    // Blanks at the front or inside a name still count.
    return upperName(withoutTrailingBlanks(a)) == upperName(withoutTrailingBlanks(b));
}

// The record must hold at least nameWidth bytes, or the second substr throws; nextRecord gives
// whole records.
std::string csvLine(std::string_view record) {
    return csvField(decodeField(record.substr(0, nameWidth))) + "," +
           csvField(decodeField(record.substr(nameWidth, numberWidth)));
}

bool openRecords(const std::string& path, RecordReader& reader, std::string& error) {
    reader = {};
    return openInput(path, reader.input, error);
}

// The record is a view into chunk, valid only until the next call, which may move or overwrite
// those bytes; a caller that keeps it must copy it.
bool nextRecord(RecordReader& reader, std::string_view& record) {
    if (reader.chunk.size() - reader.position < recordSize) {
        // Keep the bytes of a record that a short read split.
        reader.chunk.erase(0, reader.position);
        // The kept bytes now start the chunk, so the position must follow them.
        reader.position = 0;
        // One read may bring less than was asked, so reading goes on until the chunk is full or
        // the input ends.
        while (reader.chunk.size() < recordChunk && reader.input.fd >= 0) {
            const std::size_t have = reader.chunk.size();
            reader.chunk.resize(recordChunk);
            const long got = readInput(reader.input, reader.chunk.data() + have, recordChunk - have, reader.error);
            // Cut back to what arrived, so that the zeros resize added are never taken for record
            // bytes; a failed read counts as none.
            reader.chunk.resize(have + static_cast<std::size_t>(got > 0 ? got : 0));
            if (got <= 0) {
                closeInput(reader.input);
                break;
            }
        }
        // Whole records read before the end or an error are still handed out first; false comes
        // only when less than one is left. After an error the leftover bytes don't show a partial
        // record, so none are reported.
        if (reader.chunk.size() < recordSize) {
            reader.partialBytes = reader.error.empty() ? reader.chunk.size() : 0;
            return false;
        }
    }
    record = std::string_view(reader.chunk).substr(reader.position, recordSize);
    reader.position += recordSize;
    return true;
}

}  // namespace dirtool
