// SPDX-License-Identifier: GPL-2.0-or-later
// find over any directory file and any text, in each of its forms, against
// the rule spelt out record by record: the block scan lists exactly the
// records whose name (or number) holds the text, each line as export
// writes the fields. The first byte picks the form, the second the text's
// length; the text is code page 437 bytes, given to find as the UTF-8 of
// their characters; the rest is the file.
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cp437.h"
#include "platform/letter_case.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/commands.h"
#include "tolvar-dir/sorting.h"

namespace {

constexpr std::string_view formatting = " -./()";
constexpr std::uint8_t letterPairs[][2] = {{0x8E, 0x84}, {0x8F, 0x86}, {0x92, 0x91}, {0x80, 0x87},
                                           {0x90, 0x82}, {0xA5, 0xA4}, {0x99, 0x94}, {0x9A, 0x81}};

enum class Form { names, anyCase, baseLetters, numbers };

std::uint8_t folded(std::uint8_t byte, Form form) {
    if (form == Form::anyCase) {
        for (const auto& pair : letterPairs) {
            if (byte == pair[1]) return pair[0];
        }
    }
    return platform::upperByte(byte);
}

// The bytes as the form compares them.
std::string compared(std::string_view bytes, Form form) {
    std::string result;
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        if (form == Form::baseLetters) {
            const dirtool::BaseForm& base = dirtool::baseForms()[byte];
            result.append(base.letters.data(), base.length);
        } else if (form != Form::numbers || formatting.find(c) == std::string_view::npos) {
            result.push_back(static_cast<char>(folded(byte, form)));
        }
    }
    return result;
}

std::string utf8Of(std::string_view bytes) {
    std::string text;
    char buffer[4];
    for (const char c : bytes) {
        const auto byte = static_cast<std::uint8_t>(c);
        text.append(buffer, platform::encodeUtf8(byte == 0 ? dirtool::zeroByteSymbol : platform::cp437ToUnicode[byte],
                                                 buffer));
    }
    return text;
}

int directoryFile() {
    static const int fd = memfd_create("find_fuzz", 0);
    if (fd < 0) std::abort();
    return fd;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const auto form = static_cast<Form>(data[0] % 4);
    const std::size_t textLength = data[1] % 20;
    if (size - 2 < textLength) return 0;
    const std::string_view text(reinterpret_cast<const char*>(data + 2), textLength);
    const std::string_view file(reinterpret_cast<const char*>(data + 2 + textLength), size - 2 - textLength);

    const int fd = directoryFile();
    if (ftruncate(fd, 0) != 0 || pwrite(fd, file.data(), file.size(), 0) != static_cast<ssize_t>(file.size())) {
        std::abort();
    }
    std::vector<std::string> arguments = {"find"};
    if (form == Form::anyCase) arguments.emplace_back("--any-case");
    if (form == Form::baseLetters) arguments.emplace_back("--base-letters");
    if (form == Form::numbers) arguments.emplace_back("--number");
    arguments.push_back("--");
    arguments.push_back(utf8Of(text));
    arguments.push_back("/proc/self/fd/" + std::to_string(fd));
    std::ostringstream out;
    std::ostringstream err;
    const int status = dirtool::runDirTool(arguments, out, err);

    const std::string wanted = compared(text, form);
    std::string expected;
    for (std::size_t at = 0; at + dirtool::recordSize <= file.size(); at += dirtool::recordSize) {
        const std::string_view name = file.substr(at, dirtool::nameWidth);
        const std::string_view number = file.substr(at + dirtool::nameWidth, dirtool::numberWidth);
        const std::string field = compared(form == Form::numbers ? number : name, form);
        if (field.find(wanted) == std::string::npos) continue;
        expected += dirtool::decodeField(name) + "\t" + dirtool::decodeField(number) + "\n";
    }
    if (out.str() != expected) std::abort();
    if (status != (expected.empty() ? 1 : 0)) std::abort();
    return 0;
}
