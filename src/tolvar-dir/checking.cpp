// SPDX-License-Identifier: GPL-2.0-or-later
// check: what is wrong with a directory file, found in memory that stays
// small: 16 bytes a record for the duplicates, whatever the names hold.
#include "tolvar-dir/checking.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/letter_case.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"

namespace dirtool {

namespace {

// How much of the start of the file decides whether it is CSV text.
constexpr std::size_t csvSampleBytes = 4096;
// A header and an entry at least; and a list's lines lack the blanks that pad a record's fields.
constexpr std::size_t csvLeastLines = 2;
constexpr std::string_view recordPadding = "        ";
constexpr std::uint64_t hashStart = 0xcbf29ce484222325ull;  // FNV-1a 64
constexpr std::uint64_t hashFactor = 0x100000001b3ull;
constexpr std::uint64_t noGroup = UINT64_MAX;

// One record as the duplicates see it: the name with a to z folded, as the
// search takes names, and the number as it is.
std::uint8_t keyByte(std::string_view record, std::size_t i) {
    const auto byte = static_cast<std::uint8_t>(record[i]);
    return i < nameWidth ? platform::upperByte(byte) : byte;
}

std::uint64_t recordHash(std::string_view record) {
    std::uint64_t hash = hashStart;
    for (std::size_t i = 0; i < recordSize; ++i) hash = (hash ^ keyByte(record, i)) * hashFactor;
    return hash;
}

bool sameKey(std::string_view a, std::string_view b) {
    for (std::size_t i = 0; i < recordSize; ++i) {
        if (keyByte(a, i) != keyByte(b, i)) return false;
    }
    return true;
}

// First a record's hash and number; once the duplicates are known, the
// number of its group's second record (noGroup for a record without a
// twin) and its own number. Sorted, each form brings its fellows together.
struct Entry {
    std::uint64_t key;
    std::uint64_t index;
};

bool entryBefore(const Entry& a, const Entry& b) {
    return a.key != b.key ? a.key < b.key : a.index < b.index;
}

bool readRecordAt(int fd, std::uint64_t index, std::string& bytes, std::string& error) {
    bytes.resize(recordSize);
    std::size_t have = 0;
    while (have < recordSize) {
        const ssize_t got = ::pread(fd, bytes.data() + have, recordSize - have,
                                    static_cast<off_t>(index * recordSize + have));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            error = got < 0 ? std::strerror(errno) : "it became shorter while it was checked";
            return false;
        }
        have += static_cast<std::size_t>(got);
    }
    return true;
}

// One run of equal hashes, in record order: the records of each real key
// become a group, their entries rewritten in place (a hash shared by
// different records, rare as it is, splits into their own groups).
bool groupRun(int fd, Entry* run, std::size_t length, std::string& error) {
    std::vector<bool> placed(length, false);
    std::string first;
    std::string other;
    std::vector<std::uint64_t> members;
    std::size_t written = 0;
    for (std::size_t start = 0; start < length; ++start) {
        if (placed[start]) continue;
        if (!readRecordAt(fd, run[start].index, first, error)) return false;
        members.assign(1, run[start].index);
        for (std::size_t i = start + 1; i < length; ++i) {
            if (placed[i]) continue;
            if (!readRecordAt(fd, run[i].index, other, error)) return false;
            if (!sameKey(first, other)) continue;
            placed[i] = true;
            members.push_back(run[i].index);
        }
        // A record without a twin is no duplicate.
        if (members.size() < 2) continue;
        for (const std::uint64_t member : members) run[written++] = Entry{members[1], member};
    }
    for (std::size_t i = written; i < length; ++i) run[i] = Entry{noGroup, 0};
    return true;
}

// The duplicates, in the order of each group's second record.
bool reportDuplicates(int fd, std::vector<Entry>& entries, std::ostream& out, std::size_t& problems,
                      std::string& error) {
    std::sort(entries.begin(), entries.end(), entryBefore);
    for (std::size_t start = 0; start < entries.size();) {
        std::size_t end = start + 1;
        while (end < entries.size() && entries[end].key == entries[start].key) ++end;
        if (end - start == 1) {
            entries[start] = Entry{noGroup, 0};
        } else if (!groupRun(fd, entries.data() + start, end - start, error)) {
            return false;
        }
        start = end;
    }
    std::sort(entries.begin(), entries.end(), entryBefore);
    std::string record;
    for (std::size_t start = 0; start < entries.size() && entries[start].key != noGroup;) {
        if (!readRecordAt(fd, entries[start].index, record, error)) return false;
        out << "duplicate record " << csvLine(record) << ": records";
        std::size_t i = start;
        for (; i < entries.size() && entries[i].key == entries[start].key; ++i) {
            out << (i == start ? " " : ", ") << entries[i].index + 1;
        }
        out << '\n';
        ++problems;
        start = i;
    }
    return true;
}

void reportControlBytes(std::size_t recordNumber, std::string_view record, std::ostream& out, std::size_t& problems) {
    const struct {
        std::string_view label;
        std::size_t offset;
        std::size_t width;
    } fields[] = {{"name", 0, nameWidth}, {"number", nameWidth, numberWidth}};
    for (const auto& field : fields) {
        const std::string text = controlBytesText(record.substr(field.offset, field.width));
        if (text.empty()) continue;
        out << "record " << recordNumber << ", " << field.label << ": " << text << '\n';
        ++problems;
    }
}

// Text lines with a field separator on each: a CSV list given where a
// directory file belongs. A directory's records hold no line ends, and
// where a damaged one does, the blanks of its fields still show.
bool looksLikeCsv(int fd) {
    std::string sample(csvSampleBytes, '\0');
    ssize_t got = -1;
    while ((got = ::pread(fd, sample.data(), sample.size(), 0)) < 0 && errno == EINTR) {
    }
    if (got <= 0) return false;
    sample.resize(static_cast<std::size_t>(got));
    if (sample.find('\0') != std::string::npos) return false;
    std::size_t lines = 0;
    std::size_t start = 0;
    for (std::size_t end = sample.find('\n'); end != std::string::npos; end = sample.find('\n', start)) {
        std::string_view line = std::string_view(sample).substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty()) continue;
        if (line.find_first_of(",;\t") == std::string_view::npos || line.find(recordPadding) != std::string_view::npos) {
            return false;
        }
        ++lines;
    }
    return lines >= csvLeastLines;
}

int failed(std::ostream& err, std::string_view path, std::string_view message) {
    say(err, path, message);
    return exitFailed;
}

std::string countLine(const std::string& input, std::uint64_t count) {
    return input + ": " + countText(count, "record", "records") + "\n";
}

}  // namespace

int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err) {
    const std::string input = line.operands.empty() ? defaultDirectoryPath() : line.operands.front();
    RecordReader records;
    std::string error;
    if (!openRecords(input, records, error)) return failed(err, input, error);
    struct stat status {};
    // The duplicates are confirmed by reading their records again.
    if (::fstat(records.input.fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        return failed(err, input, "not an ordinary file: check reads the records of a directory file twice");
    }
    const InputFile again(::dup(records.input.fd));
    if (again.fd < 0) return failed(err, input, std::strerror(errno));
    const auto size = static_cast<std::uint64_t>(status.st_size);
    const std::uint64_t count = size / recordSize;
    const std::size_t partial = size % recordSize;
    std::size_t problems = 0;
    out << countLine(input, count);
    if (looksLikeCsv(again.fd)) {
        out << "it looks like CSV text (line ends and field separators inside its records), not a directory file\n"
            << "1 problem found\n"
            << "to make a directory file of it: tolvar-dir import " << input << " -o FILE\n";
        return exitFailed;
    }
    if (count > maxRecords) {
        out << "more records than the search reads: at most " << maxRecords << '\n';
        ++problems;
    }
    if (partial != 0) {
        out << "partial record: " << partialRecordText(partial) << " after record " << count << '\n';
        ++problems;
    }
    std::vector<Entry> entries;
    entries.reserve(count);
    std::string_view record;
    while (entries.size() < count && nextRecord(records, record)) {
        reportControlBytes(entries.size() + 1, record, out, problems);
        entries.push_back(Entry{recordHash(record), entries.size()});
    }
    if (records.error.empty() && entries.size() < count) records.error = "it became shorter while it was checked";
    if (!records.error.empty() || !reportDuplicates(again.fd, entries, out, problems, error)) {
        return failed(err, input, records.error.empty() ? error : records.error);
    }
    if (problems == 0) {
        out << "no problems found\n";
        return exitDone;
    }
    out << countText(problems, "problem", "problems") << " found\n";
    out << "to repair: tolvar-dir edit " << input << (partial != 0 ? " --force (which drops the partial record)" : "")
        << ", or export it, correct the CSV and import it again with --force\n";
    return exitFailed;
}

}  // namespace dirtool
