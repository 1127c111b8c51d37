// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir's conversion of a list or of cards into records, with the
// options its first bytes choose: whatever the input, it ends, and when it
// finds no problem (or leaves out each entry with one) the records it
// counts are the bytes it wrote. One bit reads the input as a file, as
// import does: its form told by its first bytes (spreadsheet files, UTF-16,
// cards), its delimiter guessed unless one is given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <sys/mman.h>
#include <ostream>
#include <string>
#include <string_view>
#include <unistd.h>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/card_list.h"
#include "tolvar-dir/csv_list.h"
#include "tolvar-dir/listformat.h"

namespace {

// The first byte holds switches, the second the column counts and the choice of cards, the third
// the columns; everything after them is the text to convert.
constexpr std::size_t optionBytes = 3;
const char* const columnNames[] = {"Name", "Phone", "Last Name", "Mobile"};

// With the high bit set the column goes by name, else by a number from 1 to 5: 0x82 gives "Last
// Name", 7 gives column 3.
dirtool::ColumnChoice columnFrom(std::uint8_t byte) {
    if (byte & 0x80) return {0, columnNames[byte & 3]};
    return {static_cast<std::size_t>(byte % 5) + 1, {}};
}

dirtool::CommandLine optionsFrom(const std::uint8_t* data) {
    dirtool::CommandLine line;
    const char delimiters[] = {',', ';', '\t', ','};
    line.delimiter = delimiters[data[0] & 3];
    line.truncate = (data[0] & 4) != 0;
    line.transliterate = (data[0] & 8) != 0;
    if (data[0] & 16) line.replacementByte = '?';
    line.header = (data[0] & 32) ? dirtool::HeaderMode::present : dirtool::HeaderMode::automatic;
    // edit's reading: export's form, its own columns.
    if ((data[0] & 64) != 0 && (data[1] & 15) == 0) line.header = dirtool::HeaderMode::exportForm;
    for (int i = 0; i < (data[1] & 3); ++i) line.nameColumns.push_back(columnFrom(static_cast<std::uint8_t>(data[2] + i)));
    for (int i = 0; i < ((data[1] >> 2) & 3); ++i) {
        line.numberColumns.push_back(columnFrom(static_cast<std::uint8_t>(data[2] >> (i + 1))));
    }
    line.columnsGiven = !line.nameColumns.empty() || !line.numberColumns.empty();
    line.skipBad = (data[1] & 32) != 0;
    line.delimiterGiven = (data[0] & 64) != 0;
    return line;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < optionBytes) return 0;
    const dirtool::CommandLine line = optionsFrom(data);
    const bool cards = (data[1] & 16) != 0;
    const bool asFile = (data[1] & 64) != 0;
    const std::string_view text(reinterpret_cast<const char*>(data + optionBytes), size - optionBytes);
    dirtool::Replacement replacement;
    replacement.fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (replacement.fd < 0) std::abort();
    std::ostream discarded(nullptr);
    const std::string source = "list";
    dirtool::ListOutcome outcome;
    if (asFile) {
        dirtool::InputFile file(::memfd_create("list", MFD_CLOEXEC));
        if (file.fd < 0 || ::write(file.fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()) ||
            ::lseek(file.fd, 0, SEEK_SET) != 0) {
            std::abort();
        }
        outcome = dirtool::importList(file, line, source, replacement, discarded);
    } else if (cards) {
        dirtool::VcardReader reader = dirtool::startVcard(text);
        outcome = dirtool::convertCards(reader, line, source, replacement, discarded);
    } else {
        dirtool::CsvReader reader = dirtool::startCsv(text, line.delimiter);
        outcome = dirtool::convertList(reader, line, source, replacement, discarded);
    }
    const bool written = !outcome.stopped && (outcome.problems == 0 || line.skipBad);
    if (written && replacement.written != outcome.records * dirtool::recordSize) std::abort();
    if (outcome.problems == 0 && outcome.linesLeftOut + outcome.cardsLeftOut != 0) {
        std::abort();
    }
    ::close(replacement.fd);
    replacement.fd = -1;
    return 0;
}
