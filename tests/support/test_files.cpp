// SPDX-License-Identifier: GPL-2.0-or-later
#include "test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "platform/record_layout.h"

namespace testfiles {

// Gives the tests scratch folders, whole-file reads and writes and fixed-width records; the
// functions share no state. A folder that cannot be made throws, as the caller has no path to go
// on with, while a failed write marks the test as failed and returns.
std::string makeTempFolder(const std::string& prefix) {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X in place, so it needs a writable array that ends in a null byte.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    return std::string(buffer.data());
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::string recordBytes(std::string name, std::string number) {
    name.resize(static_cast<std::size_t>(platform::recordNameWidth), ' ');
    number.resize(static_cast<std::size_t>(platform::recordNumberWidth), ' ');
    return name + number;
}

}  // namespace testfiles
