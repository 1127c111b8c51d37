#include "tolvar-dir/listformat.h"

#include <string_view>

#include "tolvar-dir/messages.h"

namespace dirtool {

namespace {

// Enough for the first line that is not blank; a longer run of blanks is no vCard.
constexpr std::size_t leadLimit = 65536;
constexpr std::size_t leadChunk = 4096;
constexpr std::string_view cardStart = "BEGIN:VCARD";
constexpr std::string_view utf8Mark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Whether lead holds the whole first line that is not blank, or enough of it to tell.
bool leadTells(std::string_view lead) {
    if (lead.substr(0, utf8Mark.size()) == utf8Mark) lead.remove_prefix(utf8Mark.size());
    std::size_t start = 0;
    while (start < lead.size() && isBlank(lead[start])) ++start;
    const std::string_view rest = lead.substr(start);
    return rest.find_first_of("\r\n") != std::string_view::npos || rest.size() > cardStart.size() + leadChunk;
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
        const std::string shown = file.standardInput ? std::string("FILE") : source;
        return refused(err, source,
                       "the list is UTF-16 text (its byte order mark says so); convert it to UTF-8 first: iconv -f "
                       "UTF-16 -t UTF-8 " + shown + " > list-utf8.csv");
    }
    std::string_view text = lead;
    if (text.substr(0, utf8Mark.size()) == utf8Mark) text.remove_prefix(utf8Mark.size());
    const bool cards = line.format == ListFormat::vcard || (line.format == ListFormat::guess && startsWithVcard(text));
    if (cards) {
        VcardReader reader = startVcardFile(file, std::move(lead));
        return convertCards(reader, line, source, replacement, err);
    }
    CsvReader reader = startCsvFile(file, line.delimiter, std::move(lead));
    return convertList(reader, line, source, replacement, err);
}

}  // namespace dirtool
