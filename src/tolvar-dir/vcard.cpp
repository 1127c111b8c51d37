// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/vcard.h"

#include <algorithm>
#include <cstdint>

#include "platform/letter_case.h"
#include "tolvar-dir/charsets.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/numbers.h"

namespace dirtool {

namespace {

constexpr std::size_t noHeader = std::string::npos;
constexpr std::size_t foldOctets = 75;
constexpr std::string_view telScheme = "tel:";
constexpr std::string_view cardWord = "VCARD";

// Property and parameter names are ASCII, told apart as names are: a to z in either case.
char upperAscii(char c) {
    return static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(c)));
}

bool startsWithWord(std::string_view text, std::string_view word) {
    return text.size() >= word.size() && platform::sameLetters(text.substr(0, word.size()), word);
}

// The properties a record is made of, and the bounds of a card; the value
// of any other property is not kept.
enum class CardProperty { begin, end, formattedName, name, organization, nickname, telephone, productId, other };

struct PropertyName {
    std::string_view name;
    CardProperty property;
};

constexpr PropertyName usedProperties[] = {
    {"BEGIN", CardProperty::begin}, {"END", CardProperty::end},       {"FN", CardProperty::formattedName},
    {"N", CardProperty::name},      {"ORG", CardProperty::organization}, {"NICKNAME", CardProperty::nickname},
    {"TEL", CardProperty::telephone}, {"PRODID", CardProperty::productId},
};

CardProperty propertyNamed(std::string_view name) {
    for (const PropertyName& used : usedProperties) {
        if (used.name == name) return used.property;
    }
    return CardProperty::other;
}

// What a property line's parameters say about its value.
struct PropertyShape {
    std::string name;  // in capitals, without a group
    CardProperty property = CardProperty::other;
    bool quotedPrintable = false;
    bool base64 = false;
    bool uri = false;
    std::string charset;
};

std::string_view unquoted(std::string_view value) {
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') return value.substr(1, value.size() - 2);
    return value;
}

void takeParameter(std::string_view parameter, PropertyShape& shape) {
    const std::size_t equals = parameter.find('=');
    // A 2.1 parameter may be a bare word: TEL;CELL;PREF or PHOTO;BASE64.
    const std::string_view key = equals == std::string_view::npos ? std::string_view("ENCODING")
                                                                   : parameter.substr(0, equals);
    const std::string_view value = unquoted(equals == std::string_view::npos ? parameter : parameter.substr(equals + 1));
    if (platform::sameLetters(key, "ENCODING")) {
        if (platform::sameLetters(value, "QUOTED-PRINTABLE")) shape.quotedPrintable = true;
        if (platform::sameLetters(value, "BASE64") || platform::sameLetters(value, "B")) shape.base64 = true;
    } else if (platform::sameLetters(key, "CHARSET")) {
        shape.charset = std::string(value);
    } else if (platform::sameLetters(key, "VALUE")) {
        shape.uri = platform::sameLetters(value, "URI");
    }
}

// header: [group.]NAME[;PARAMETER...], parameter values perhaps quoted.
PropertyShape shapeOf(std::string_view header) {
    PropertyShape shape;
    bool quoted = false;
    std::size_t start = 0;
    bool first = true;
    for (std::size_t i = 0; i <= header.size(); ++i) {
        if (i < header.size() && header[i] == '"') quoted = !quoted;
        if (i < header.size() && (header[i] != ';' || quoted)) continue;
        const std::string_view part = header.substr(start, i - start);
        if (first) {
            const std::size_t dot = part.rfind('.');
            for (const char c : dot == std::string_view::npos ? part : part.substr(dot + 1)) {
                shape.name.push_back(upperAscii(c));
            }
            shape.property = propertyNamed(shape.name);
            first = false;
        } else if (!part.empty()) {
            takeParameter(part, shape);
        }
        start = i + 1;
    }
    return shape;
}

// One line of a card, its folds and soft line breaks joined. The value of a
// property that no record takes is not kept.
struct CardLine {
    std::string text;
    long line = 0;
    bool cut = false;
    bool inQuotes = false;
    std::size_t headerEnd = noHeader;  // the colon after the parameters
    bool keep = true;
    PropertyShape shape;
};

void appendByte(CardLine& line, char c) {
    if (line.headerEnd == noHeader) {
        if (c == '"') line.inQuotes = !line.inQuotes;
        if (c == ':' && !line.inQuotes) {
            line.headerEnd = line.text.size();
            line.shape = shapeOf(line.text);
            line.keep = line.shape.property != CardProperty::other;
        }
    }
    if (!line.keep) return;
    if (line.text.size() < maxCardLineBytes) {
        line.text.push_back(c);
    } else {
        line.cut = true;
    }
}

// The bytes up to the end of one physical line; the last of them, or -1.
int readPhysicalLine(VcardReader& reader, CardLine& line) {
    int last = endOfInput;
    for (int c = peekInput(reader.source); c != endOfInput && !isLineEnd(c); c = peekInput(reader.source)) {
        appendByte(line, static_cast<char>(c));
        last = c;
        takeInput(reader.source);
    }
    if (peekInput(reader.source) != endOfInput) takeLineEnd(reader.source);
    return last;
}

// False at the end of the input.
bool readCardLine(VcardReader& reader, CardLine& line) {
    line = CardLine{};
    if (peekInput(reader.source) == endOfInput) return false;
    line.line = reader.source.line;
    for (;;) {
        const int last = readPhysicalLine(reader, line);
        const int next = peekInput(reader.source);
        // A soft line break: the value goes on at the start of the next
        // line, which some programs fold as well (its blank no part of it).
        const bool softBreak = line.shape.quotedPrintable && last == '=' && next != endOfInput;
        if (softBreak && line.keep && !line.cut && !line.text.empty()) line.text.pop_back();
        if (next == ' ' || next == '\t') {
            takeInput(reader.source);  // a folded line: the blank that starts it is no part of the value
            continue;
        }
        if (softBreak) continue;
        return true;
    }
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    const char upper = upperAscii(c);
    if (upper >= 'A' && upper <= 'F') return upper - 'A' + 10;
    return -1;
}

// =XX as the byte XX; any other '=' as written.
std::string quotedPrintableDecoded(std::string_view value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size()) {
            const int high = hexValue(value[i + 1]);
            const int low = hexValue(value[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes.push_back(static_cast<char>(high * 16 + low));
                i += 2;
                continue;
            }
        }
        bytes.push_back(value[i]);
    }
    return bytes;
}

// A text value without its escapes (\, \; \n \N \\). With components set,
// an unescaped ';' ends a component (as in N) and an unescaped ',', which
// joins several values of one component, becomes a blank.
std::vector<std::string> unescaped(std::string_view value, bool components) {
    std::vector<std::string> parts(1);
    for (std::size_t i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char next = value[++i];
            if (next == 'n' || next == 'N') {
                parts.back().push_back('\n');
            } else if (next == ',' || next == ';' || next == '\\') {
                parts.back().push_back(next);
            } else {
                parts.back() += std::string{c, next};  // not an escape: kept as written
            }
        } else if (components && c == ';') {
            parts.emplace_back();
        } else if (components && c == ',') {
            parts.back().push_back(' ');
        } else {
            parts.back().push_back(c);
        }
    }
    return parts;
}

// N is Family;Given;Additional;Prefix;Suffix: the name is Given Additional
// Family, joined by blanks, empty ones left out.
std::string nameFromComponents(const std::vector<std::string>& parts) {
    std::string name;
    for (const std::size_t index : {std::size_t{1}, std::size_t{2}, std::size_t{0}}) {
        if (index >= parts.size() || parts[index].empty()) continue;
        if (!name.empty()) name.push_back(' ');
        name += parts[index];
    }
    return name;
}

// One property that may give the card its name.
struct NameSource {
    std::string text;
    bool cut = false;
    long line = 0;
};

// What a card has read so far: its names in the order they are taken.
struct CardState {
    NameSource formattedName;  // FN
    NameSource nameFromN;      // N
    NameSource organization;   // ORG
    NameSource nickname;       // NICKNAME
    VcardError fault;  // the first problem of the card, if any
    bool writtenByUs = false;       // its PRODID is tolvar-dir's
    std::size_t numbers = 0;        // TELs that are not empty
    std::size_t emptyNumbers = 0;   // empty TELs kept in the card's numbers
    std::size_t telephones = 0;     // every TEL
    long tooManyTelephones = 0;     // the line of the TEL past maxCardNumbers, empty ones counted
};

bool cutToField(std::string& text) {
    if (text.size() <= maxFieldBytes) return false;
    text.resize(maxFieldBytes);
    return true;
}

// The value of a used property as UTF-8 text, or false with the card's fault set.
bool decodedValue(const CardLine& line, std::string& value, CardState& state) {
    value = line.text.substr(line.headerEnd + 1);
    if (line.shape.quotedPrintable) value = quotedPrintableDecoded(value);
    if (line.shape.charset.empty() || platform::sameLetters(line.shape.charset, "UTF-8")) return true;
    std::string converted;
    std::string error;
    if (!convertToUtf8(value, line.shape.charset, converted, error)) {
        if (state.fault.message.empty()) state.fault = {line.line, line.shape.name + ": " + error};
        return false;
    }
    value = std::move(converted);
    return true;
}

// ORG is Organization;Unit...: the name is its parts joined by blanks.
std::string organizationName(const std::vector<std::string>& parts) {
    std::string name;
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        if (!name.empty()) name.push_back(' ');
        name += part;
    }
    return name;
}

void setName(NameSource& source, std::string text, const CardLine& line) {
    source.text = std::move(text);
    source.cut = cutToField(source.text) || line.cut;
    source.line = line.line;
}

bool isBlankText(std::string_view text) {
    return text.find_first_not_of(" \t") == std::string_view::npos;
}

void tooManyNumbers(CardState& state, long line) {
    if (state.fault.message.empty() || line < state.fault.line) {
        state.fault = {line, "the card has more than " + std::to_string(maxCardNumbers) + " numbers (TEL)"};
    }
}

void takeNumber(const CardLine& line, std::string value, VcardCard& card, CardState& state) {
    const bool scheme = startsWithWord(value, telScheme);
    if (++state.telephones == maxCardNumbers + 1) state.tooManyTelephones = line.line;
    if (isBlankText(scheme ? std::string_view(value).substr(telScheme.size()) : std::string_view(value))) {
        // No number; in a card of ours a record without one, in its place.
        // Whose card it is is known at its end: the empty ones wait, bounded.
        if (state.emptyNumbers < maxCardNumbers) {
            ++state.emptyNumbers;
            card.numbers.push_back({{}, false, line.line});
        }
        return;
    }
    if (state.numbers == maxCardNumbers) {
        tooManyNumbers(state, line.line);
        return;
    }
    ++state.numbers;
    VcardNumber number;
    number.text = line.shape.uri || scheme
                      ? telUriNumber(std::string_view(value).substr(scheme ? telScheme.size() : 0))
                      : std::move(unescaped(value, false).front());
    number.cut = cutToField(number.text) || line.cut;
    number.line = line.line;
    card.numbers.push_back(std::move(number));
}

void takeProperty(const CardLine& line, VcardCard& card, CardState& state) {
    const CardProperty property = line.shape.property;
    if (property == CardProperty::productId) {
        // Compared as written: ours is plain ASCII, never encoded or escaped.
        std::string_view value = std::string_view(line.text).substr(line.headerEnd + 1);
        while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
        state.writtenByUs = !line.cut && value == cardProductId;
        return;
    }
    if (property != CardProperty::formattedName && property != CardProperty::name &&
        property != CardProperty::organization && property != CardProperty::nickname &&
        property != CardProperty::telephone) {
        return;
    }
    std::string value;
    if (!decodedValue(line, value, state)) return;
    if (property == CardProperty::formattedName) {
        setName(state.formattedName, std::move(unescaped(value, false).front()), line);
    } else if (property == CardProperty::name) {
        setName(state.nameFromN, nameFromComponents(unescaped(value, true)), line);
    } else if (property == CardProperty::organization) {
        setName(state.organization, organizationName(unescaped(value, true)), line);
    } else if (property == CardProperty::nickname) {
        // Several nicknames are a list: the first is the name.
        std::string first = std::move(unescaped(value.substr(0, value.find(',')), false).front());
        setName(state.nickname, std::move(first), line);
    } else {
        takeNumber(line, std::move(value), card, state);
    }
}

bool isCardBoundary(const CardLine& line, CardProperty boundary) {
    if (line.shape.property != boundary || line.headerEnd == noHeader) return false;
    std::string_view value = std::string_view(line.text).substr(line.headerEnd + 1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return platform::sameLetters(value, cardWord);
}

VcardStatus finishCard(VcardReader& reader, VcardCard& card, CardState& state, VcardError& error) {
    // A card of ours holds no more TELs than a card of numbers may.
    if (state.writtenByUs && state.tooManyTelephones != 0) tooManyNumbers(state, state.tooManyTelephones);
    if (!state.fault.message.empty()) {
        error = state.fault;
        return VcardStatus::error;
    }
    const NameSource* named = nullptr;
    for (const NameSource* source : {&state.formattedName, &state.nameFromN, &state.organization, &state.nickname}) {
        if (isBlankText(source->text)) continue;
        named = source;
        break;
    }
    // An empty TEL is a record only in a named card of ours; elsewhere it is
    // no number, and a card with no other is a card without a number.
    if (!state.writtenByUs || named == nullptr) {
        std::erase_if(card.numbers, [](const VcardNumber& number) { return number.text.empty(); });
    }
    if (card.numbers.empty()) {
        ++reader.cardsWithoutNumber;
        return VcardStatus::end;  // the caller reads on
    }
    if (named == nullptr) {
        error = {card.line, "the card has a number but no name (FN, N, ORG or NICKNAME)"};
        return VcardStatus::error;
    }
    card.name = named->text;
    card.nameCut = named->cut;
    card.nameLine = named->line;
    return VcardStatus::card;
}

}  // namespace

VcardReader startVcard(std::string_view text) {
    VcardReader reader;
    reader.source = textInputOf(text);
    return reader;
}

VcardReader startVcardFile(InputFile& input, std::string lead) {
    VcardReader reader;
    reader.source = textInputFrom(input, std::move(lead));
    return reader;
}

VcardStatus readVcard(VcardReader& reader, VcardCard& card, VcardError& error) {
    CardLine line;
    for (;;) {
        long start = reader.pendingCard;
        reader.pendingCard = 0;
        // Lines outside a card are not looked at.
        while (start == 0) {
            if (!readCardLine(reader, line)) return reader.source.readError.empty() ? VcardStatus::end : VcardStatus::failed;
            if (isCardBoundary(line, CardProperty::begin)) start = line.line;
        }
        card = VcardCard{};
        card.line = start;
        CardState state;
        for (;;) {
            if (!readCardLine(reader, line)) {
                if (!reader.source.readError.empty()) return VcardStatus::failed;
                error = {card.line, "the card that starts here has no END:VCARD"};
                return VcardStatus::error;
            }
            if (isCardBoundary(line, CardProperty::begin)) {
                // This card lacks its end: it is refused, and the next call reads the new one.
                reader.pendingCard = line.line;
                error = {card.line, "the card that starts here has no END:VCARD before line " +
                                        std::to_string(line.line)};
                return VcardStatus::error;
            }
            if (isCardBoundary(line, CardProperty::end)) break;
            if (line.headerEnd != noHeader && line.keep) takeProperty(line, card, state);
        }
        const VcardStatus status = finishCard(reader, card, state, error);
        if (status != VcardStatus::end) return status;
    }
}

bool startsWithVcard(std::string_view text) {
    std::string_view first = firstNonBlankLine(text).text;
    while (!first.empty() && (first.back() == ' ' || first.back() == '\t')) first.remove_suffix(1);
    return platform::sameLetters(first, "BEGIN:VCARD");
}

namespace {

std::string escapedText(std::string_view text) {
    const auto plain = [](char c) { return c != '\\' && c != ',' && c != ';' && c != '\n'; };
    if (std::all_of(text.begin(), text.end(), plain)) return std::string(text);
    std::string escaped;
    for (const char c : text) {
        if (c == '\\' || c == ',' || c == ';') escaped.push_back('\\');
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped.push_back(c);
    }
    return escaped;
}

bool isContinuationByte(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The line with CR LF, folded so that no line passes 75 octets; a fold
// never splits a character.
std::string foldedLine(std::string_view line) {
    std::string folded;
    std::size_t room = foldOctets;
    while (line.size() > room) {
        std::size_t cut = room;
        while (cut > 0 && isContinuationByte(line[cut])) --cut;
        folded.append(line.substr(0, cut));
        folded += "\r\n ";
        line.remove_prefix(cut);
        room = foldOctets - 1;  // the blank that starts a folded line counts
    }
    folded.append(line);
    folded += "\r\n";
    return folded;
}

}  // namespace

void appendCard(std::string& cards, std::string_view nameField, std::string_view numberFields, std::string_view uid) {
    const std::string name = decodeField(nameField.substr(0, nameWidth));
    // "Family, Given" is the one form whose parts are known; otherwise the
    // whole name stands as the family name.
    std::string family = name;
    std::string given;
    const std::size_t comma = name.find(',');
    if (comma != std::string::npos && name.find(',', comma + 1) == std::string::npos) {
        family = name.substr(0, comma);
        given = name.substr(comma + 1);
        while (!given.empty() && given.front() == ' ') given.erase(0, 1);
    }
    cards += "BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:";
    cards.append(cardProductId).append("\r\n");
    cards += foldedLine("UID:" + escapedText(uid));
    cards += foldedLine("FN:" + escapedText(name));
    cards += foldedLine("N:" + escapedText(family) + ";" + escapedText(given) + ";;;");
    for (std::size_t at = 0; at + numberWidth <= numberFields.size(); at += numberWidth) {
        const std::string number = decodeField(numberFields.substr(at, numberWidth));
        // The reader takes one "tel:" off a number, so a number that itself
        // begins with one is written as a URI behind a scheme of its own.
        std::string tel = "TEL:";
        if (startsWithWord(number, telScheme)) {
            tel.append(telScheme).append(number);
        } else {
            tel.append(escapedText(number));
        }
        // A field of blanks is an empty TEL: by our PRODID, a record without a number.
        cards += foldedLine(tel);
    }
    cards += "END:VCARD\r\n";
}

}  // namespace dirtool
