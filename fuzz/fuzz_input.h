// SPDX-License-Identifier: GPL-2.0-or-later
// The fuzzers' reader of their input: bytes one at a time, and texts whose
// length is the byte before them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace fuzzing {

struct FuzzInput {
    const std::uint8_t* data;
    std::size_t size;
    std::size_t maxTextBytes;  // a text is cut to this many bytes
    std::size_t at = 0;

    bool empty() const { return at >= size; }
    // 0 once the input has ended.
    std::uint8_t byte() { return at < size ? data[at++] : 0; }
    std::string_view text() {
        std::size_t length = byte();
        if (length > maxTextBytes) length = maxTextBytes;
        if (length > size - at) length = size - at;
        const std::string_view part(reinterpret_cast<const char*>(data + at), length);
        at += length;
        return part;
    }
};

}  // namespace fuzzing
