// SPDX-License-Identifier: GPL-2.0-or-later
// find: the records whose name holds a text, listed for scripts. It reads
// the file in large blocks and looks for the text's first byte over a whole
// block at once, so that a record without that byte costs next to nothing.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <ostream>

#include "platform/letter_case.h"
#include "platform/record_layout.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/finding.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

// Whole records, so that a block never splits one; large enough that the
// reads cost little, small enough to stay in the processor's cache.
constexpr std::size_t blockRecords = 8192;
constexpr std::size_t blockBytes = blockRecords * recordSize;
constexpr std::size_t outputFlush = std::size_t{1} << 20;

// The text as the search compares it: letters a to z in capitals.
struct FindText {
    std::string upper;
    char first = 0;       // upper's first byte
    char firstSmall = 0;  // its small letter when it is one of A to Z, else first again
};

struct Listing {
    std::ostream& out;
    std::string buffer;
    std::size_t matches = 0;
    bool failed = false;  // out could not be written: the end of the run says why
};

// The text as code page 437 bytes, converted as import converts a name;
// false with the message on err when it cannot be.
bool readFindText(const std::string& text, FindText& found, std::ostream& err) {
    // As wide as the text's bytes, so that no text is too long to convert.
    const EncodedField field = encodeField(text, std::max(text.size(), nameWidth), FieldRules{});
    if (field.fault == FieldFault::badUtf8) {
        sayLine(err, "find: the text is not UTF-8 (byte " + hexText(field.badByte) + ")");
        return false;
    }
    if (field.fault != FieldFault::none) {
        sayLine(err, "find: " + characterName(field.missing) + " is not in code page 437, so no name can hold it");
        return false;
    }
    found.upper = upperName(std::string_view(field.bytes).substr(0, field.used));
    if (found.upper.empty()) return true;
    found.first = found.upper[0];
    const bool letter = found.first >= 'A' && found.first <= 'Z';
    found.firstSmall = letter ? static_cast<char>(found.first + ('a' - 'A')) : found.first;
    return true;
}

void flushListing(Listing& listing) {
    if (listing.failed || listing.buffer.empty()) return;
    listing.out.write(listing.buffer.data(), static_cast<std::streamsize>(listing.buffer.size()));
    listing.buffer.clear();
    listing.failed = !listing.out;
}

// One line: the name, a tab, the number, as export shows their bytes.
void listRecord(const char* record, Listing& listing) {
    appendDecodedField(listing.buffer, std::string_view(record, nameWidth));
    listing.buffer += '\t';
    appendDecodedField(listing.buffer, std::string_view(record + nameWidth, numberWidth));
    listing.buffer += '\n';
    ++listing.matches;
    if (listing.buffer.size() >= outputFlush) flushListing(listing);
}

// The next byte at or after at that is the text's first byte in either case.
// The two cases are looked for separately; each position found is kept until
// the scan passes it, so each byte of the block is looked at once per case.
struct FirstByteScan {
    const char* big;
    const char* small;
};

const char* findByte(const char* at, const char* end, char byte) {
    const void* hit = std::memchr(at, static_cast<unsigned char>(byte), static_cast<std::size_t>(end - at));
    return hit == nullptr ? end : static_cast<const char*>(hit);
}

const char* nextCandidate(const char* at, const char* end, const FindText& text, FirstByteScan& scan) {
    if (scan.big < at) scan.big = findByte(at, end, text.first);
    if (text.firstSmall == text.first) return scan.big;
    if (scan.small < at) scan.small = findByte(at, end, text.firstSmall);
    return std::min(scan.big, scan.small);
}

// Whether the bytes after the first at hit are the rest of the text.
bool holdsRest(const char* hit, const std::string& upper) {
    for (std::size_t i = 1; i < upper.size(); ++i) {
        if (platform::upperByte(static_cast<std::uint8_t>(hit[i])) != static_cast<std::uint8_t>(upper[i])) {
            return false;
        }
    }
    return true;
}

void scanRecords(const char* block, std::size_t records, const FindText& text, Listing& listing) {
    const std::size_t length = text.upper.size();
    if (length == 0) {
        // The empty text is held by every name.
        for (std::size_t i = 0; i < records && !listing.failed; ++i) listRecord(block + i * recordSize, listing);
        return;
    }
    if (length > nameWidth) return;
    const std::size_t lastStart = nameWidth - length;  // the last column of a name where the text fits
    const char* const end = block + records * recordSize;
    const bool twoCases = text.firstSmall != text.first;
    FirstByteScan scan{findByte(block, end, text.first), twoCases ? findByte(block, end, text.firstSmall) : end};
    const char* at = block;
    while (at < end && !listing.failed) {
        const char* hit = nextCandidate(at, end, text, scan);
        if (hit == end) return;
        const auto offset = static_cast<std::size_t>(hit - block);
        const char* record = block + offset / recordSize * recordSize;
        const auto column = static_cast<std::size_t>(hit - record);
        if (column > lastStart) {
            at = record + recordSize;  // in the number, or too near the name's end
        } else if (holdsRest(hit, text.upper)) {
            listRecord(record, listing);
            at = record + recordSize;
        } else {
            at = hit + 1;
        }
    }
}

struct Scanned {
    std::size_t records = 0;
    std::size_t partialBytes = 0;
    std::string readError;
};

// Every whole record of input, block by block.
Scanned scanFile(InputFile& input, const FindText& text, Listing& listing) {
    Scanned scanned;
    const std::unique_ptr<char[]> block(new char[blockBytes]);
    std::size_t have = 0;
    while (!listing.failed) {
        const long got = readInput(input, block.get() + have, blockBytes - have, scanned.readError);
        if (got < 0) return scanned;
        have += static_cast<std::size_t>(got);
        if (got != 0 && have < blockBytes) continue;
        const std::size_t records = have / recordSize;
        scanRecords(block.get(), records, text, listing);
        scanned.records += records;
        if (got == 0) {
            scanned.partialBytes = have - records * recordSize;
            return scanned;
        }
        have = 0;
    }
    return scanned;
}

int findRecords(const CommandLine& line, std::ostream& out, std::ostream& err) {
    FindText text;
    if (!readFindText(line.operands.front(), text, err)) return exitTrouble;
    const bool fileGiven = line.operands.size() > 1;
    const std::string path = fileGiven ? line.operands[1] : defaultDirectoryPath();
    if (!fileGiven && !fileExists(path)) {
        // Unlike tolvar, find makes no empty directory file.
        sayLine(err, "find: no directory file in this folder (" + path + ", or that name in another letter case)");
        return exitTrouble;
    }
    InputFile input;
    std::string error;
    if (!openInput(path, input, error)) {
        say(err, path, error);
        return exitTrouble;
    }
    Listing listing{out, {}, 0, false};
    const Scanned scanned = scanFile(input, text, listing);
    flushListing(listing);
    if (!listing.failed) listing.failed = !out.flush();
    // Said once, by the end-of-run check of standard output, which keeps
    // this status: grep's 2 for any trouble.
    if (listing.failed) return exitTrouble;
    if (!scanned.readError.empty()) {
        say(err, path, scanned.readError);
        return exitTrouble;
    }
    if (scanned.partialBytes != 0) {
        say(err, path,
            "warning: the last " + partialRecordText(scanned.partialBytes) + ", after record " +
                std::to_string(scanned.records) + ", form a partial record, which was not searched");
    }
    return listing.matches > 0 ? exitFound : exitNotFound;
}

}  // namespace

int runFind(const CommandLine& line, std::ostream& out, std::ostream& err) {
    try {
        return findRecords(line, out, err);
    } catch (const std::bad_alloc&) {
        // As grep: any trouble is status 2, also this.
        sayLine(err, "out of memory");
        return exitTrouble;
    }
}

}  // namespace dirtool
