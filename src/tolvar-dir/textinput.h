// SPDX-License-Identifier: GPL-2.0-or-later
// Text read a chunk at a time, from a file or given whole: the readers of
// delimited text and of contact cards take their input through it, so
// their memory does not grow with the input.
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

// Keeps at least one unread byte in the chunk unless the input has ended.
bool fillInput(TextInput& source);
// The next byte as 0 to 255, or endOfInput.
int peekInput(TextInput& source);

}  // namespace dirtool
