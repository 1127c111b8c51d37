// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/textinput.h"

#include <utility>

namespace dirtool {

namespace {

constexpr std::size_t readChunk = 65536;
constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF";

TextInput pastByteOrderMark(TextInput source) {
    // A file too short for the whole mark cannot start with it either.
    if (fillInput(source) && std::string_view(source.chunk).substr(0, byteOrderMark.size()) == byteOrderMark) {
        source.position = byteOrderMark.size();
    }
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
    source.input = &input;
    source.chunk = std::move(lead);
    return pastByteOrderMark(std::move(source));
}

bool fillInput(TextInput& source) {
    if (source.position < source.chunk.size()) return true;
    if (source.input == nullptr || source.ended) return false;
    source.chunk.resize(readChunk);
    source.position = 0;
    const long got = readInput(*source.input, source.chunk.data(), source.chunk.size(), source.readError);
    source.chunk.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got <= 0) source.ended = true;
    return got > 0;
}

int peekInput(TextInput& source) {
    if (!fillInput(source)) return endOfInput;
    return static_cast<unsigned char>(source.chunk[source.position]);
}

}  // namespace dirtool
