// SPDX-License-Identifier: GPL-2.0-or-later
// Text read a chunk at a time, from a file or given whole, and the few
// operations that move through it: the readers of delimited text and of
// contact cards take their input only through them, so their memory does
// not grow with the input and the line count is kept in one place.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "tolvar-dir/dirfile.h"

namespace dirtool {

constexpr int endOfInput = -1;

struct TextInput {
    InputFile* input = nullptr;  // null: the text given to textInputOf is all
    std::string chunk;
    std::size_t position = 0;
    bool ended = false;
    std::string readError;  // set when the input could not be read
    long line = 1;          // the line that the byte at position lies on
};

// Both start past a UTF-8 byte order mark, when the text has one.
TextInput textInputOf(std::string_view text);
// lead holds the bytes of the file already read.
TextInput textInputFrom(InputFile& input, std::string lead);

// Reads the next chunk once all of the last was taken; false at the end of
// the input. Only the two below call it.
bool refillInput(TextInput& source);

// The next byte as 0 to 255, or endOfInput.
inline int peekInput(TextInput& source) {
    if (source.position == source.chunk.size() && !refillInput(source)) return endOfInput;
    return static_cast<unsigned char>(source.chunk[source.position]);
}

// Moves past the byte that peekInput gives; nothing at the end.
inline void takeInput(TextInput& source) {
    if (source.position < source.chunk.size() || refillInput(source)) ++source.position;
}

bool isLineEnd(int c);
// Moves past one line end, CR LF, LF or CR, and counts the line; appends
// its bytes to kept when given. The next byte must be a line end.
void takeLineEnd(TextInput& source, std::string* kept = nullptr);

// text without the UTF-8 byte order mark it starts with, if any.
std::string_view withoutByteOrderMark(std::string_view text);

// The first line of text that is not blank (spaces, tabs and line ends
// only), past a byte order mark, without its line end; ended tells whether
// a line end follows it within text.
struct FirstLine {
    std::string_view text;
    bool ended = false;
};
FirstLine firstNonBlankLine(std::string_view text);

}  // namespace dirtool
