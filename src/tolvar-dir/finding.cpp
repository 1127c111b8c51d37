// SPDX-License-Identifier: GPL-2.0-or-later
// find: the records whose name holds a text, listed for scripts. It reads
// the file in large blocks and looks for the text's first byte over a whole
// block at once, so that a record without that byte costs next to nothing.
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <new>
#include <ostream>

#include "platform/cp437.h"
#include "platform/letter_case.h"
#include "platform/record_layout.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/dirfile.h"
#include "tolvar-dir/finding.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/records.h"
#include "tolvar-dir/sorting.h"

namespace dirtool {

namespace {

// Whole records, so that a block never splits one; large enough that the
// reads cost little, small enough to stay in the processor's cache.
constexpr std::size_t blockRecords = 8192;
constexpr std::size_t blockBytes = blockRecords * recordSize;
// Past the block's end: room for a word read after the last field, and for
// the records after the last one that the number scan steps through.
constexpr std::size_t wordSlack = 4 * recordSize;
constexpr std::size_t outputFlush = std::size_t{1} << 20;

// How a name or number byte is compared: its class under the fold of the
// search form (its capital, its base letters), as a table of 256 rows.
using FoldTable = std::array<std::uint8_t, 256>;

// The letter pairs of code page 437 beyond a to z, capital then small:
// Ä ä, Å å, Æ æ, Ç ç, É é, Ñ ñ, Ö ö, Ü ü.
constexpr std::uint8_t codePageLetterPairs[][2] = {{0x8E, 0x84}, {0x8F, 0x86}, {0x92, 0x91}, {0x80, 0x87},
                                                    {0x90, 0x82}, {0xA5, 0xA4}, {0x99, 0x94}, {0x9A, 0x81}};

// The characters a caller's number shows that the stored one may lack, or
// the other way round.
constexpr std::string_view numberFormatting = " -./()";

enum class SearchForm { names, anyCase, baseLetters, numbers };

// The text as the search compares it.
struct FindText {
    SearchForm form = SearchForm::names;
    std::string pattern;  // names, anyCase, numbers: folded bytes; baseLetters: base letters
    FoldTable fold{};     // names, anyCase, numbers: each byte's folded form
    char first = 0;       // pattern's first byte
    char firstOther = 0;  // the other byte that folds to it, else first again
};

struct Listing {
    std::ostream& out;
    std::unique_ptr<char[]> buffer;
    std::size_t used = 0;
    std::size_t matches = 0;
    bool failed = false;  // out could not be written: the end of the run says why
};

FoldTable letterCaseFold(bool codePagePairs) {
    FoldTable fold{};
    for (unsigned byte = 0; byte < fold.size(); ++byte) {
        fold[byte] = platform::upperByte(static_cast<std::uint8_t>(byte));
    }
    if (codePagePairs) {
        for (const auto& pair : codePageLetterPairs) fold[pair[1]] = pair[0];
    }
    return fold;
}

// The base letters of bytes, one after another, as sort compares names.
std::string baseLettersOf(std::string_view bytes) {
    const std::array<BaseForm, 256>& forms = baseForms();
    std::string letters;
    for (const char c : bytes) {
        const BaseForm& form = forms[static_cast<std::uint8_t>(c)];
        letters.append(form.letters.data(), form.length);
    }
    return letters;
}

SearchForm searchFormOf(const CommandLine& line) {
    if (line.numberSearch) return SearchForm::numbers;
    if (line.baseLetters) return SearchForm::baseLetters;
    return line.anyCase ? SearchForm::anyCase : SearchForm::names;
}

// The text as code page 437 bytes, converted as import converts a name, or
// as --transliterate stores it when the code page lacks a character; false
// with the message on err when it cannot be.
bool readFindText(const CommandLine& line, FindText& found, std::ostream& err) {
    const std::string& text = line.operands.front();
    // Wide enough for any text and any nearest form, so that none is too long to convert.
    const std::size_t width = text.size() * 4 + nameWidth;
    EncodedField field = encodeField(text, width, FieldRules{});
    if (field.fault == FieldFault::badUtf8) {
        sayLine(err, "find: the text is not UTF-8 (byte " + hexText(field.badByte) + ")");
        return false;
    }
    if (field.fault == FieldFault::missingCharacter) {
        const char32_t missing = field.missing;
        FieldRules nearest;
        nearest.transliterate = true;
        field = encodeField(text, width, nearest);
        if (field.fault != FieldFault::none) {
            sayLine(err, "find: " + characterName(field.fault == FieldFault::missingCharacter ? field.missing : missing) +
                             " is not in code page 437, so no name can hold it");
            return false;
        }
        sayLine(err, "find: " + characterName(missing) + " is not in code page 437: looking for \"" +
                         decodeField(std::string_view(field.bytes).substr(0, field.used)) +
                         "\", as --transliterate stores the text");
    }
    const std::string_view bytes = std::string_view(field.bytes).substr(0, field.used);
    found.form = searchFormOf(line);
    found.fold = letterCaseFold(found.form == SearchForm::anyCase);
    if (found.form == SearchForm::baseLetters) {
        found.pattern = baseLettersOf(bytes);
    } else {
        for (const char c : bytes) {
            if (found.form == SearchForm::numbers && numberFormatting.find(c) != std::string_view::npos) continue;
            found.pattern.push_back(static_cast<char>(found.fold[static_cast<std::uint8_t>(c)]));
        }
    }
    if (found.pattern.empty()) return true;
    found.first = found.pattern[0];
    found.firstOther = found.first;
    for (unsigned byte = 0; byte < found.fold.size(); ++byte) {
        if (byte != static_cast<std::uint8_t>(found.first) && found.fold[byte] == static_cast<std::uint8_t>(found.first)) {
            found.firstOther = static_cast<char>(byte);
        }
    }
    return true;
}

void flushListing(Listing& listing) {
    if (listing.failed || listing.used == 0) return;
    listing.out.write(listing.buffer.get(), static_cast<std::streamsize>(listing.used));
    listing.used = 0;
    listing.failed = !listing.out;
}

// Each byte's UTF-8 form, as export writes it, made once: a listed field is
// copied through it a byte at a time, with no decision per character.
struct Utf8Form {
    std::array<char, 3> bytes{};
    std::uint8_t length = 0;
};

std::array<Utf8Form, 256> makeUtf8Forms() {
    std::array<Utf8Form, 256> forms{};
    for (unsigned byte = 0; byte < forms.size(); ++byte) {
        // A blank is its own; alone it would decode to nothing, as trailing blanks are left out.
        const char32_t codePoint = byte == 0 ? zeroByteSymbol : platform::cp437ToUnicode[byte];
        char text[4];
        const std::size_t length = byte == blank ? 1 : platform::encodeUtf8(codePoint, text);
        if (byte == blank) text[0] = ' ';
        std::copy(text, text + length, forms[byte].bytes.begin());
        forms[byte].length = static_cast<std::uint8_t>(length);
    }
    return forms;
}

const std::array<Utf8Form, 256>& utf8Forms() {
    static const std::array<Utf8Form, 256> forms = makeUtf8Forms();
    return forms;
}

// The widest line: three UTF-8 bytes a field byte, a tab and a line end,
// and the eight bytes a word copy may write past it.
constexpr std::size_t longestLine = 3 * recordSize + 2 + 8;

constexpr std::uint64_t eachByte(std::uint8_t byte) {
    return 0x0101010101010101u * byte;
}

std::uint64_t loadWord(const char* bytes) {
    std::uint64_t word;
    std::memcpy(&word, bytes, sizeof word);
    return word;
}

// Whether each of the word's eight bytes is printable ASCII, 32 to 126: its
// own UTF-8 form, copied as it is.
bool isPlainWord(std::uint64_t word) {
    const std::uint64_t high = eachByte(0x80);
    const std::uint64_t belowBlank = (word - eachByte(0x20)) & ~word;
    const std::uint64_t del = word ^ eachByte(0x7F);
    const std::uint64_t isDel = (del - eachByte(0x01)) & ~del;
    return ((word | belowBlank | isDel) & high) == 0;
}

// The field without its trailing blanks, eight bytes at a time while they are all blanks.
std::size_t trimmedWidth(const char* field, std::size_t width) {
    while (width >= sizeof(std::uint64_t) && loadWord(field + width - sizeof(std::uint64_t)) == eachByte(blank)) {
        width -= sizeof(std::uint64_t);
    }
    while (width > 0 && static_cast<std::uint8_t>(field[width - 1]) == blank) --width;
    return width;
}

// The field's bytes in UTF-8 at to, which has room for three bytes a field
// byte and eight more; a word of plain ASCII is copied whole.
char* appendField(char* to, const char* field, std::size_t width, const std::array<Utf8Form, 256>& forms) {
    width = trimmedWidth(field, width);
    std::size_t i = 0;
    while (i < width) {
        const std::uint64_t word = loadWord(field + i);
        if (isPlainWord(word)) {
            std::memcpy(to, &word, sizeof word);
            const std::size_t taken = std::min(sizeof word, width - i);
            to += taken;
            i += taken;
            continue;
        }
        const std::size_t end = std::min(i + sizeof word, width);
        for (; i < end; ++i) {
            const Utf8Form& form = forms[static_cast<std::uint8_t>(field[i])];
            std::memcpy(to, form.bytes.data(), form.bytes.size());
            to += form.length;
        }
    }
    return to;
}

// One line: the name, a tab, the number, as export shows their bytes.
void listRecord(const char* record, Listing& listing) {
    const std::array<Utf8Form, 256>& forms = utf8Forms();
    char* const start = listing.buffer.get() + listing.used;
    char* to = appendField(start, record, nameWidth, forms);
    *to++ = '\t';
    to = appendField(to, record + nameWidth, numberWidth, forms);
    *to++ = '\n';
    listing.used += static_cast<std::size_t>(to - start);
    ++listing.matches;
    if (listing.used > outputFlush) flushListing(listing);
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
    if (text.firstOther == text.first) return scan.big;
    if (scan.small < at) scan.small = findByte(at, end, text.firstOther);
    return std::min(scan.big, scan.small);
}

// Whether the bytes after the first at hit are the rest of the text.
bool holdsRest(const char* hit, const FindText& text) {
    for (std::size_t i = 1; i < text.pattern.size(); ++i) {
        if (text.fold[static_cast<std::uint8_t>(hit[i])] != static_cast<std::uint8_t>(text.pattern[i])) return false;
    }
    return true;
}

// names and anyCase: the text's first byte, in both its forms, looked for
// over the whole block; only where it stands early enough in a name are the
// other bytes compared.
void scanNames(const char* block, std::size_t records, const FindText& text, Listing& listing) {
    const std::size_t length = text.pattern.size();
    if (length > nameWidth) return;
    const std::size_t lastStart = nameWidth - length;  // the last column of a name where the text fits
    const char* const end = block + records * recordSize;
    const bool twoForms = text.firstOther != text.first;
    FirstByteScan scan{findByte(block, end, text.first), twoForms ? findByte(block, end, text.firstOther) : end};
    const char* at = block;
    while (at < end && !listing.failed) {
        const char* hit = nextCandidate(at, end, text, scan);
        if (hit == end) return;
        const auto offset = static_cast<std::size_t>(hit - block);
        const char* record = block + offset / recordSize * recordSize;
        const auto column = static_cast<std::size_t>(hit - record);
        if (column > lastStart) {
            at = record + recordSize;  // in the number, or too near the name's end
        } else if (holdsRest(hit, text)) {
            listRecord(record, listing);
            at = record + recordSize;
        } else {
            at = hit + 1;
        }
    }
}

// Whether the record's name holds the text's base letters.
bool holdsBaseLetters(const char* record, const FindText& text, const std::array<BaseForm, 256>& forms) {
    char letters[nameWidth * 3];
    std::size_t length = 0;
    for (std::size_t column = 0; column < nameWidth; ++column) {
        const BaseForm& form = forms[static_cast<std::uint8_t>(record[column])];
        std::memcpy(letters + length, form.letters.data(), form.letters.size());
        length += form.length;
    }
    return std::string_view(letters, length).find(text.pattern) != std::string_view::npos;
}

// The next byte at or after at that is 128 or more and in wanted; a word
// of eight bytes below 128 is passed over at once.
const char* findHighByte(const char* at, const char* end, const std::array<bool, 256>& wanted) {
    while (at < end) {
        if (at + sizeof(std::uint64_t) <= end && (loadWord(at) & eachByte(0x80)) == 0) {
            at += sizeof(std::uint64_t);
            continue;
        }
        if (wanted[static_cast<std::uint8_t>(*at)]) return at;
        ++at;
    }
    return end;
}

// baseLetters: only a byte whose base letters hold the text's first one can
// start it: that letter in either case, or a byte of 128 or more such as Å
// or Æ. They are looked for over the whole block, and the name where one
// stands is compared by its base letters.
void scanBaseLetters(const char* block, std::size_t records, const FindText& text, Listing& listing) {
    const std::array<BaseForm, 256>& forms = baseForms();
    std::array<bool, 256> mayStart{};
    bool highStarts = false;
    for (unsigned byte = 0; byte < forms.size(); ++byte) {
        const BaseForm& form = forms[byte];
        const auto* letters = form.letters.begin();
        mayStart[byte] = std::find(letters, letters + form.length, text.first) != letters + form.length;
        highStarts = highStarts || (byte >= 0x80 && mayStart[byte]);
    }
    const char first = static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(text.first)));
    const char small = first >= 'A' && first <= 'Z' ? static_cast<char>(first + ('a' - 'A')) : first;
    const char* const end = block + records * recordSize;
    const char* big = findByte(block, end, first);
    const char* little = small != first ? findByte(block, end, small) : end;
    const char* high = highStarts ? findHighByte(block, end, mayStart) : end;
    const char* at = block;
    while (at < end && !listing.failed) {
        if (big < at) big = findByte(at, end, first);
        if (little < at && small != first) little = findByte(at, end, small);
        if (high < at && highStarts) high = findHighByte(at, end, mayStart);
        const char* hit = std::min({big, little, high});
        if (hit == end) return;
        const auto offset = static_cast<std::size_t>(hit - block);
        const char* record = block + offset / recordSize * recordSize;
        if (static_cast<std::size_t>(hit - record) < nameWidth && holdsBaseLetters(record, text, forms)) {
            listRecord(record, listing);
        }
        at = record + recordSize;
    }
}

// numbers: each number without its formatting characters, a to z folded,
// holds the text. The text is looked for by shift-and over the number's
// bytes, a formatting byte leaving the state as it was; four records at a
// time, so that their steps overlap.
struct NumberMatcher {
    std::array<std::uint16_t, 256> bits{};  // the places of the text that each byte can stand at
    std::array<std::uint16_t, 256> keep{};  // all ones for a formatting byte: the state stays
    std::uint16_t found = 0;                // the bit of the text's last place
};

NumberMatcher numberMatcher(const FindText& text) {
    NumberMatcher matcher;
    for (unsigned byte = 0; byte < matcher.bits.size(); ++byte) {
        if (numberFormatting.find(static_cast<char>(byte)) != std::string_view::npos) {
            matcher.keep[byte] = 0xFFFF;
            continue;
        }
        for (std::size_t i = 0; i < text.pattern.size(); ++i) {
            if (text.fold[byte] == static_cast<std::uint8_t>(text.pattern[i])) {
                matcher.bits[byte] = static_cast<std::uint16_t>(matcher.bits[byte] | (1u << i));
            }
        }
    }
    matcher.found = static_cast<std::uint16_t>(1u << (text.pattern.size() - 1));
    return matcher;
}

constexpr std::size_t numbersAtOnce = 4;
static_assert((numbersAtOnce - 1) * recordSize <= wordSlack);

void scanNumbers(const char* block, std::size_t records, const FindText& text, Listing& listing) {
    // No number without its formatting is longer than its field.
    if (text.pattern.size() > numberWidth) return;
    const NumberMatcher matcher = numberMatcher(text);
    for (std::size_t first = 0; first < records && !listing.failed; first += numbersAtOnce) {
        const std::size_t count = std::min(numbersAtOnce, records - first);
        std::array<unsigned, numbersAtOnce> state{};
        std::array<unsigned, numbersAtOnce> seen{};
        for (std::size_t column = nameWidth; column < recordSize; ++column) {
            for (std::size_t r = 0; r < numbersAtOnce; ++r) {
                // Past the block's last record the bytes are the slack's, and their outcome unused.
                const auto byte = static_cast<std::uint8_t>(block[(first + r) * recordSize + column]);
                state[r] = (((state[r] << 1) | 1u) & matcher.bits[byte]) | (state[r] & matcher.keep[byte]);
                seen[r] |= state[r];
            }
        }
        for (std::size_t r = 0; r < count && !listing.failed; ++r) {
            if ((seen[r] & matcher.found) != 0) listRecord(block + (first + r) * recordSize, listing);
        }
    }
}

void scanRecords(const char* block, std::size_t records, const FindText& text, Listing& listing) {
    if (text.pattern.empty()) {
        // The empty text is held by every name and every number.
        for (std::size_t i = 0; i < records && !listing.failed; ++i) listRecord(block + i * recordSize, listing);
        return;
    }
    switch (text.form) {
        case SearchForm::names:
        case SearchForm::anyCase: scanNames(block, records, text, listing); return;
        case SearchForm::baseLetters: scanBaseLetters(block, records, text, listing); return;
        case SearchForm::numbers: scanNumbers(block, records, text, listing); return;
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
    // The slack lets a listed field be read a word at a time past its end.
    const std::unique_ptr<char[]> block(new char[blockBytes + wordSlack]());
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

// A pipe on standard output is widened to the size of a listing's write
// where the system allows it, so that a long listing takes a few large
// steps between find and its reader instead of many small ones. Nothing
// else changes when it cannot be.
void widenOutputPipe() {
    struct stat status;
    if (::fstat(STDOUT_FILENO, &status) != 0 || !S_ISFIFO(status.st_mode)) return;
    (void)::fcntl(STDOUT_FILENO, F_SETPIPE_SZ, static_cast<int>(outputFlush));
}

int findRecords(const CommandLine& line, std::ostream& out, std::ostream& err) {
    FindText text;
    if (!readFindText(line, text, err)) return exitTrouble;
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
    Listing listing{out, std::make_unique<char[]>(outputFlush + longestLine), 0, 0, false};
    widenOutputPipe();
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
