// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/listformat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "platform/files.h"
#include "tolvar-dir/card_list.h"
#include "tolvar-dir/charsets.h"
#include "tolvar-dir/csv_list.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/textinput.h"

namespace dirtool {

namespace {

// Enough for the first line that is not blank; a longer run of blanks is no vCard.
constexpr std::size_t leadLimit = 65536;
constexpr std::size_t leadChunk = 4096;
constexpr std::string_view cardStart = "BEGIN:VCARD";

// Whether lead holds the whole first line that is not blank, or enough of it to tell.
bool leadTells(std::string_view lead) {
    const FirstLine first = firstNonBlankLine(lead);
    return first.ended || first.text.size() > cardStart.size() + leadChunk;
}

// The first bytes of the list, read before its reader starts; false on a read error.
bool readLead(InputFile& file, std::string& lead, std::string& error) {
    while (lead.size() < leadLimit && !leadTells(lead)) {
        const std::size_t have = lead.size();
        lead.resize(have + leadChunk);
        const long got = readInput(file, lead.data() + have, leadChunk, error);
        lead.resize(have + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) return false;
        if (got == 0) break;
    }
    return true;
}

bool isUtf16(std::string_view lead) {
    return lead.substr(0, 2) == "\xFF\xFE" || lead.substr(0, 2) == "\xFE\xFF";
}

// An unnamed file in $TMPDIR (else /tmp) that vanishes when closed; -1 with error set.
int temporaryFile(std::string& error) {
    const char* folder = std::getenv("TMPDIR");
    const std::string path = folder != nullptr && *folder != '\0' ? folder : "/tmp";
    ResolvedPath resolved;
    std::string refusal;
    if (!resolvePath(path, LinkUse::writing, resolved, refusal)) {
        error = path + ": " + refusal;
        return -1;
    }
    const int fd = ::open(resolved.path.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) error = path + ": cannot make a temporary file: " + std::strerror(errno);
    return fd;
}

// The UTF-16 list, its first bytes in lead, as UTF-8 in converted (rewound);
// the list's own message on failure. Memory stays flat: the text goes
// through a file, a chunk at a time.
bool convertUtf16(InputFile& file, const std::string& lead, int converted, std::string& error) {
    Utf8Stream stream;
    if (!startUtf8Stream(stream, "UTF-16", error)) return false;
    std::string chunk = lead;
    std::string utf8;
    bool sound = true;
    for (;;) {
        utf8.clear();
        sound = convertChunk(stream, chunk, utf8);
        if (!sound) {
            error = "the list starts as UTF-16 text (its byte order mark says so), but it holds bytes that are not";
            break;
        }
        if (const int failure = platform::writeAll(converted, utf8.data(), utf8.size()); failure != 0) {
            error = std::string("cannot write the converted list: ") + std::strerror(failure);
            sound = false;
            break;
        }
        chunk.resize(leadChunk * 16);
        const long got = readInput(file, chunk.data(), chunk.size(), error);
        if (got < 0) {
            sound = false;
            break;
        }
        if (got == 0) break;
        chunk.resize(static_cast<std::size_t>(got));
    }
    if (!endUtf8Stream(stream) && sound) {
        error = "the list ends inside a UTF-16 character";
        sound = false;
    }
    if (sound && ::lseek(converted, 0, SEEK_SET) != 0) {
        error = std::string("cannot read the converted list: ") + std::strerror(errno);
        sound = false;
    }
    return sound;
}

ListOutcome refused(std::ostream& err, const std::string& source, const std::string& message) {
    say(err, source, message);
    ListOutcome outcome;
    outcome.problems = 1;
    outcome.stopped = true;
    return outcome;
}

}  // namespace

ListOutcome importList(InputFile& file, const CommandLine& line, const std::string& source, Replacement& replacement,
                       std::ostream& err) {
    std::string lead;
    std::string error;
    if (!readLead(file, lead, error)) return refused(err, source, error);
    if (isUtf16(lead)) {
        // Read again as the UTF-8 it stands for, from the start.
        InputFile converted(temporaryFile(error));
        if (converted.fd < 0 || !convertUtf16(file, lead, converted.fd, error)) return refused(err, source, error);
        return importList(converted, line, source, replacement, err);
    }
    const bool cards = line.format == ListFormat::vcard || (line.format == ListFormat::guess && startsWithVcard(lead));
    if (cards) {
        VcardReader reader = startVcardFile(file, std::move(lead));
        return convertCards(reader, line, source, replacement, err);
    }
    CsvReader reader = startCsvFile(file, line.delimiter, std::move(lead));
    return convertList(reader, line, source, replacement, err);
}

}  // namespace dirtool
