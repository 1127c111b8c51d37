// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/textinput.h"

#include <utility>

namespace dirtool {

namespace {

constexpr std::size_t readChunk = 65536;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view blanks = " \t\r\n";
constexpr std::string_view lineEnds = "\r\n";

}  // namespace

bool refillInput(TextInput& source) {
    // Bytes not yet taken must stay, since the read below overwrites the whole chunk.
    if (source.position < source.chunk.size()) return true;
    // Text given whole has no input to read from, so its one chunk is all there is.
    if (source.input == nullptr || source.ended) return false;
    source.chunk.resize(readChunk);
    source.position = 0;
    const long got = readInput(*source.input, source.chunk.data(), source.chunk.size(), source.readError);
    // At the end or on a failed read the chunk is left empty with position 0, so peekInput goes on
    // giving endOfInput.
    source.chunk.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got <= 0) source.ended = true;
    return got > 0;
}

namespace {

// The mark is stepped over, not erased: of a 10-byte chunk that starts with it 7 bytes remain, so
// position becomes 3. An empty lead makes refillInput read the first chunk here.
TextInput pastByteOrderMark(TextInput source) {
    // A file too short for the whole mark cannot start with it either.
    if (refillInput(source)) source.position = source.chunk.size() - withoutByteOrderMark(source.chunk).size();
    return source;
}

}  // namespace

TextInput textInputOf(std::string_view text) {
    TextInput source;
    source.chunk = std::string(text);
    return pastByteOrderMark(std::move(source));
}

TextInput textInputFrom(InputFile& input, std::string lead) {
    TextInput source;
    // Only the address is kept, so input must outlive the returned source.
    source.input = &input;
    source.chunk = std::move(lead);
    return pastByteOrderMark(std::move(source));
}

bool isLineEnd(int c) {
    return c == '\n' || c == '\r';
}

void takeLineEnd(TextInput& source, std::string* kept) {
    const int first = peekInput(source);
    takeInput(source);
    if (kept != nullptr) kept->push_back(static_cast<char>(first));
    // This peek may load the next chunk, so a CR LF split between two chunks still counts as one
    // line end.
    if (first == '\r' && peekInput(source) == '\n') {
        takeInput(source);
        if (kept != nullptr) kept->push_back('\n');
    }
    ++source.line;
}

std::string_view withoutByteOrderMark(std::string_view text) {
    if (text.substr(0, byteOrderMark.size()) == byteOrderMark) text.remove_prefix(byteOrderMark.size());
    return text;
}

FirstLine firstNonBlankLine(std::string_view text) {
    text = withoutByteOrderMark(text);
    // Skips blank lines and the indent together: "\n  AB \r\n" gives "AB ", its trailing blank
    // kept, with ended true.
    const std::size_t start = text.find_first_not_of(blanks);
    if (start == std::string_view::npos) return {};
    const std::string_view rest = text.substr(start);
    const std::size_t end = rest.find_first_of(lineEnds);
    return {rest.substr(0, end), end != std::string_view::npos};
}

}  // namespace dirtool
