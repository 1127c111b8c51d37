// SPDX-License-Identifier: GPL-2.0-or-later
// The first pass keeps one 64-bit key a record: a hash of its name above
// its place in the file, sorted, so that the records of one name stand
// together. The second pass writes each record's card at the name's first
// record, taking the numbers of the name's other records by their places;
// a record whose name came before is passed over. Names that share a hash
// are told apart by their bytes, so a shared hash costs time, never a
// wrong card.
#include "tolvar-dir/card_export.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <uuid/uuid.h>
#include <vector>

#include "platform/files.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/vcard.h"

namespace dirtool {

namespace {

constexpr std::size_t blockRecords = 8192;
// The cards of a stream go out in pieces of about this size.
constexpr std::size_t cardChunk = std::size_t{1} << 20;
constexpr std::string_view cardFileSuffix = ".vcf";
constexpr std::string_view unfinishedSuffix = ".part";
constexpr std::size_t copyChunk = std::size_t{1} << 16;

std::string errnoText() {
    return std::strerror(errno);
}

// FNV-1a over the name's bytes, then mixed so that the high bits, the ones
// the key keeps, depend on every byte.
std::uint64_t nameHash(std::string_view name) {
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (const char c : name) {
        hash ^= static_cast<std::uint8_t>(c);
        hash *= 0x100000001B3u;
    }
    hash ^= hash >> 33;
    hash *= 0xFF51AFD7ED558CCDu;
    hash ^= hash >> 33;
    return hash;
}

// The records of the file, read at their places.
struct RecordFile {
    int fd = -1;
    std::size_t records = 0;
};

bool readAt(const RecordFile& file, char* buffer, std::size_t length, std::size_t offset, std::string& error) {
    std::size_t have = 0;
    while (have < length) {
        const ssize_t got = ::pread(file.fd, buffer + have, length - have, static_cast<off_t>(offset + have));
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) {
            error = errnoText();
            return false;
        }
        if (got == 0) {
            error = "the file became shorter while it was exported";
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// An unnamed file in $TMPDIR (else /tmp) that vanishes when closed; -1 with error set.
int temporaryFile(std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    const std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    const int fd = ::open(path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) error = path + ": cannot make a temporary file: " + errnoText();
    return fd;
}

// An input that cannot be read twice (a pipe) copied to a temporary file
// first; false with error set.
bool copyOfInput(InputFile& input, InputFile& copy, std::string& error, std::string& failedPath) {
    copy = InputFile(temporaryFile(error));
    if (copy.fd < 0) {
        failedPath = "export";
        return false;
    }
    std::string chunk(copyChunk, '\0');
    for (;;) {
        const long got = readInput(input, chunk.data(), chunk.size(), error);
        if (got < 0) return false;
        if (got == 0) return true;
        if (const int failure = platform::writeAll(copy.fd, chunk.data(), static_cast<std::size_t>(got)); failure != 0) {
            error = std::string("cannot copy the input to a temporary file: ") + std::strerror(failure);
            failedPath = "export";
            return false;
        }
    }
}

// The keys of every record in order: each key is the name's hash above the
// record's place, so sorting them puts the records of one name together in
// file order.
struct NameKeys {
    std::vector<std::uint64_t> keys;
    unsigned placeBits = 1;
    // A bit a record: set when another record's name has the same hash, so
    // that a name of its own is written without a search of the keys.
    std::vector<bool> shared;
};

std::uint64_t hashPart(std::uint64_t hash, unsigned placeBits) {
    return hash >> placeBits;
}

bool collectKeys(const RecordFile& file, NameKeys& names, std::string& error) {
    names.placeBits = std::max(1u, static_cast<unsigned>(std::bit_width(file.records)));
    names.keys.reserve(file.records);
    const std::unique_ptr<char[]> block(new char[blockRecords * recordSize]);
    for (std::size_t first = 0; first < file.records; first += blockRecords) {
        const std::size_t count = std::min(blockRecords, file.records - first);
        if (!readAt(file, block.get(), count * recordSize, first * recordSize, error)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            const std::uint64_t hash = nameHash(std::string_view(block.get() + i * recordSize, nameWidth));
            names.keys.push_back(hashPart(hash, names.placeBits) << names.placeBits | (first + i));
        }
    }
    std::sort(names.keys.begin(), names.keys.end());
    names.shared.assign(file.records, false);
    const std::uint64_t placeMask = (std::uint64_t{1} << names.placeBits) - 1;
    for (std::size_t i = 0; i + 1 < names.keys.size(); ++i) {
        if ((names.keys[i] >> names.placeBits) != (names.keys[i + 1] >> names.placeBits)) continue;
        names.shared[names.keys[i] & placeMask] = true;
        names.shared[names.keys[i + 1] & placeMask] = true;
    }
    return true;
}

struct CardWriter {
    const CardTarget& target;
    CardExport& result;
    std::string text;  // cards not yet written to the stream
};

// One card as its own file: written under a hidden name, then renamed to
// UID.vcf, so that a program that reads the folder never sees half a card.
bool writeCardFile(CardWriter& writer, const std::string& uid, const std::string& card) {
    const std::string name = uid + std::string(cardFileSuffix);
    std::string unfinished(1, '.');
    unfinished.append(name).append(unfinishedSuffix);
    const int folder = writer.target.folder;
    const int fd = ::openat(folder, unfinished.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
    int failure = fd >= 0 ? platform::writeAll(fd, card.data(), card.size()) : errno;
    if (fd >= 0 && ::close(fd) != 0 && failure == 0) failure = errno;
    const bool written = failure == 0;
    errno = failure;
    if (written) {
        const unsigned flags = writer.target.force ? 0u : RENAME_NOREPLACE;
        if (::renameat2(folder, unfinished.c_str(), folder, name.c_str(), flags) == 0) return true;
    }
    writer.result.failedPath = writer.target.folderShown + name;
    writer.result.error = errno == EEXIST ? "it exists already (--force replaces it)" : errnoText();
    if (fd >= 0) ::unlinkat(folder, unfinished.c_str(), 0);
    return false;
}

bool flushCards(CardWriter& writer) {
    if (writer.text.empty()) return true;
    const bool written = writeExportText(*writer.target.out, writer.target.replacement, writer.text,
                                         writer.result.error);
    writer.text.clear();
    if (!written) writer.result.failedPath = writer.target.replacementShown;
    return written;
}

// The cards of one name: one, or more when it has more numbers than a card holds.
bool writeCards(CardWriter& writer, std::string_view nameField, std::string_view numberFields) {
    const std::string name = decodeField(nameField);
    const std::size_t perCard = maxCardNumbers * numberWidth;
    for (std::size_t at = 0, part = 1; at < numberFields.size(); at += perCard, ++part) {
        const std::string_view numbers = numberFields.substr(at, perCard);
        const std::string uid = cardUid(name, part);
        ++writer.result.cards;
        if (writer.target.folder >= 0) {
            std::string card;
            appendCard(card, nameField, numbers, uid);
            if (!writeCardFile(writer, uid, card)) return false;
            continue;
        }
        appendCard(writer.text, nameField, numbers, uid);
        if (writer.text.size() >= cardChunk && !flushCards(writer)) return false;
    }
    return true;
}

// The keys of the records whose names share the hash of the name at place.
struct KeyRange {
    const std::uint64_t* begin;
    const std::uint64_t* end;
};

KeyRange sameHash(const NameKeys& names, std::uint64_t hash) {
    const std::uint64_t low = hashPart(hash, names.placeBits) << names.placeBits;
    const std::uint64_t high = low | ((std::uint64_t{1} << names.placeBits) - 1);
    const std::uint64_t* const last = names.keys.data() + names.keys.size();
    const auto* begin = std::lower_bound(names.keys.data(), last, low);
    // The records of one hash are few: they are stepped over, not searched.
    const auto* end = begin;
    while (end != last && *end <= high) ++end;
    return {begin, end};
}

// One record's part in the cards: nothing when its name came before, else
// the card of its name with the numbers of all its records.
bool exportRecord(CardWriter& writer, const RecordFile& file, const NameKeys& names, const char* record,
                  std::size_t place) {
    const std::string_view name(record, nameWidth);
    if (!names.shared[place]) return writeCards(writer, name, std::string_view(record + nameWidth, numberWidth));
    const KeyRange range = sameHash(names, nameHash(name));
    const std::uint64_t placeMask = (std::uint64_t{1} << names.placeBits) - 1;
    std::string numbers(record + nameWidth, numberWidth);
    char other[recordSize];
    for (const std::uint64_t* key = range.begin; key != range.end; ++key) {
        const std::size_t otherPlace = *key & placeMask;
        if (otherPlace == place) continue;
        if (!readAt(file, other, recordSize, otherPlace * recordSize, writer.result.error)) return false;
        if (std::string_view(other, nameWidth) != name) continue;
        // A record of this name before it: its card is written already.
        if (otherPlace < place) return true;
        numbers.append(other + nameWidth, numberWidth);
    }
    return writeCards(writer, name, numbers);
}

bool writeAllCards(const RecordFile& file, const NameKeys& names, CardWriter& writer) {
    const std::unique_ptr<char[]> block(new char[blockRecords * recordSize]);
    for (std::size_t first = 0; first < file.records; first += blockRecords) {
        const std::size_t count = std::min(blockRecords, file.records - first);
        if (!readAt(file, block.get(), count * recordSize, first * recordSize, writer.result.error)) return false;
        for (std::size_t i = 0; i < count; ++i) {
            if (!exportRecord(writer, file, names, block.get() + i * recordSize, first + i)) return false;
            ++writer.result.records;
        }
    }
    return flushCards(writer);
}

}  // namespace

std::string cardUid(std::string_view name, std::size_t part) {
    // Parsed once: a fixed, well-formed text.
    static const std::array<unsigned char, sizeof(uuid_t)> space = [] {
        std::array<unsigned char, sizeof(uuid_t)> parsed{};
        (void)uuid_parse(std::string(cardNamespace).c_str(), parsed.data());
        return parsed;
    }();
    std::string key(name);
    if (part > 1) key.append(1, '\n').append(std::to_string(part));
    uuid_t uid;
    uuid_generate_sha1(uid, space.data(), key.data(), key.size());
    char text[37];
    uuid_unparse_lower(uid, text);
    return text;
}

bool writeExportText(std::ostream& out, Replacement* replacement, std::string_view text, std::string& error) {
    if (replacement != nullptr) return writeReplacement(*replacement, text, error);
    out << text;
    error.clear();
    return static_cast<bool>(out);
}

bool exportCards(InputFile& input, const CardTarget& target, CardExport& result) {
    struct stat status;
    InputFile copy;
    if (::fstat(input.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        if (!copyOfInput(input, copy, result.error, result.failedPath)) return false;
        if (::fstat(copy.fd, &status) != 0) {
            result.error = errnoText();
            return false;
        }
    }
    RecordFile file;
    file.fd = copy.fd >= 0 ? copy.fd : input.fd;
    const auto size = static_cast<std::size_t>(status.st_size);
    file.records = size / recordSize;
    NameKeys names;
    CardWriter writer{target, result, {}};
    if (!collectKeys(file, names, result.error) || !writeAllCards(file, names, writer)) return false;
    result.partialBytes = size - file.records * recordSize;
    return true;
}

}  // namespace dirtool
