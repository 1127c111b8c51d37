// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/listformat.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

#include "platform/files.h"
#include "tolvar-dir/card_list.h"
#include "tolvar-dir/charsets.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/csv_list.h"
#include "tolvar-dir/list_messages.h"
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

// More of the list, up to leadLimit bytes or the end; ended says whether
// the list ended. False on a read error.
bool readMore(InputFile& file, std::string& lead, bool& ended, std::string& error) {
    ended = false;
    while (lead.size() < leadLimit) {
        const std::size_t have = lead.size();
        lead.resize(have + leadChunk);
        const long got = readInput(file, lead.data() + have, leadChunk, error);
        lead.resize(have + static_cast<std::size_t>(got > 0 ? got : 0));
        if (got < 0) return false;
        if (got == 0) {
            ended = true;
            break;
        }
    }
    return true;
}

constexpr std::string_view zipSignature = "PK\x03\x04";
constexpr std::string_view ole2Signature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// What an OpenDocument file and an Office Open XML file each hold.
constexpr std::string_view openDocumentEntry = "mimetype";
constexpr std::string_view officeEntry = "[Content_Types].xml";
constexpr std::size_t zipHeaderSize = 30;
constexpr unsigned zipSizesFollowFlag = 1u << 3;

unsigned littleEndian(std::string_view bytes, std::size_t at, std::size_t length) {
    unsigned value = 0;
    for (std::size_t i = length; i > 0; --i) value = value * 256 + static_cast<std::uint8_t>(bytes[at + i - 1]);
    return value;
}

// Whether the ZIP archive's entries in lead, each behind its local header,
// name a spreadsheet's own entry.
bool zipHoldsSpreadsheet(std::string_view lead) {
    std::size_t at = 0;
    while (at + zipHeaderSize <= lead.size() && lead.substr(at, zipSignature.size()) == zipSignature) {
        const unsigned flags = littleEndian(lead, at + 6, 2);
        const std::size_t compressed = littleEndian(lead, at + 18, 4);
        const std::size_t nameLength = littleEndian(lead, at + 26, 2);
        const std::size_t extraLength = littleEndian(lead, at + 28, 2);
        const std::string_view name = lead.substr(std::min(lead.size(), at + zipHeaderSize), nameLength);
        if (name == openDocumentEntry || name == officeEntry) return true;
        // Where the sizes follow the data, the next header cannot be found.
        if ((flags & zipSizesFollowFlag) != 0) break;
        at += zipHeaderSize + nameLength + extraLength + compressed;
    }
    // An entry's name stands in the archive's directory at its end too.
    return lead.find(officeEntry) != std::string_view::npos;
}

// The list's name as a shell word: quoted when it holds more than letters,
// digits and . _ - / + , : @ %.
std::string shellWord(const std::string& path) {
    if (path.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-/+,:@%") ==
            std::string::npos &&
        !path.empty()) {
        return path;
    }
    std::string word = "'";
    for (const char c : path) {
        if (c == '\'') {
            word += "'\\''";
        } else {
            word.push_back(c);
        }
    }
    return word + "'";
}

// What a file that is no text at all is, told by its first bytes, with
// what to do about it; empty for text.
std::string binaryKind(std::string_view lead, const std::string& source) {
    const std::string file = source == standardInputName ? std::string("FILE") : shellWord(source);
    const std::string convert = "; this makes a CSV list of it that import reads: soffice --headless --convert-to csv " +
                                file;
    if (lead.substr(0, ole2Signature.size()) == ole2Signature) return "it is a spreadsheet file (.xls), not a list" + convert;
    if (lead.substr(0, zipSignature.size()) != zipSignature) return {};
    if (zipHoldsSpreadsheet(lead)) return "it is a spreadsheet file (.ods or .xlsx), not a list" + convert;
    return "it is a ZIP archive, not a list";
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
                       std::ostream& err, std::size_t recordsBefore) {
    std::string lead;
    std::string error;
    if (!readLead(file, lead, error)) return refused(err, source, error);
    bool ended = false;
    if (lead.substr(0, zipSignature.size()) == zipSignature && !readMore(file, lead, ended, error)) {
        return refused(err, source, error);
    }
    if (const std::string kind = binaryKind(lead, source); !kind.empty()) return refused(err, source, kind);
    if (isUtf16(lead)) {
        // Read again as the UTF-8 it stands for, from the start.
        InputFile converted(temporaryFile(error));
        if (converted.fd < 0 || !convertUtf16(file, lead, converted.fd, error)) return refused(err, source, error);
        return importList(converted, line, source, replacement, err, recordsBefore);
    }
    const bool cards = line.format == ListFormat::vcard || (line.format == ListFormat::guess && startsWithVcard(lead));
    // A CSV option given for what turns out to be cards would be passed
    // over without a word; it is refused, as with --format vcard.
    if (cards && !line.listOptionsGiven.empty()) {
        return refused(err, source, "it is a vCard file, and " + line.listOptionsGiven.front() +
                                        " is for CSV lists; cards have no columns or delimiter");
    }
    if (cards) {
        VcardReader reader = startVcardFile(file, std::move(lead));
        return convertCards(reader, line, source, replacement, err, recordsBefore);
    }
    char delimiter = line.delimiter;
    if (!line.delimiterGiven) {
        // The first lines tell whether a spreadsheet separated the list otherwise.
        if (!readMore(file, lead, ended, error)) return refused(err, source, error);
        if (const char guessed = guessedDelimiter(withoutByteOrderMark(lead), ended); guessed != 0) {
            delimiter = guessed;
            say(err, source, std::string("read as a list separated by ") + (guessed == ';' ? "semicolons" : "tabs") +
                                 "; --delimiter reads it otherwise");
        }
    }
    CsvReader reader = startCsvFile(file, delimiter, std::move(lead));
    CommandLine guessedLine = line;
    guessedLine.delimiter = delimiter;
    return convertList(reader, guessedLine, source, replacement, err, recordsBefore);
}

}  // namespace dirtool
