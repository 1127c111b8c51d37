// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir check on any file: it never crashes, counts the records the
// file's size gives, and reports exactly the duplicate records that a plain
// map of the records' keys (the name with a to z folded, the number) finds,
// in the order of each group's second record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

#include "platform/letter_case.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/checking.h"
#include "tolvar-dir/records.h"

namespace {

constexpr std::size_t maxInput = 45 * 2000;

std::string keyOf(std::string_view record) {
    std::string key(record);
    for (std::size_t i = 0; i < dirtool::nameWidth; ++i) {
        key[i] = static_cast<char>(platform::upperByte(static_cast<std::uint8_t>(key[i])));
    }
    return key;
}

// The report's duplicate lines as the rule gives them.
std::string expectedDuplicates(std::string_view data) {
    std::map<std::string, std::vector<std::size_t>> groups;
    const std::size_t count = data.size() / dirtool::recordSize;
    for (std::size_t i = 0; i < count; ++i) groups[keyOf(data.substr(i * dirtool::recordSize, dirtool::recordSize))].push_back(i);
    std::map<std::size_t, const std::vector<std::size_t>*> bySecond;
    for (const auto& [key, members] : groups) {
        if (members.size() > 1) bySecond[members[1]] = &members;
    }
    std::string text;
    for (const auto& [second, members] : bySecond) {
        text += "duplicate record " +
                dirtool::csvLine(data.substr(members->front() * dirtool::recordSize, dirtool::recordSize)) +
                ": records";
        for (std::size_t i = 0; i < members->size(); ++i) text += (i == 0 ? " " : ", ") + std::to_string((*members)[i] + 1);
        text += "\n";
    }
    return text;
}

std::string duplicateLines(const std::string& report) {
    std::istringstream lines(report);
    std::string line;
    std::string text;
    while (std::getline(lines, line)) {
        if (line.rfind("duplicate record ", 0) == 0) text += line + "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size > maxInput) return 0;
    const std::string data(reinterpret_cast<const char*>(bytes), size);
    const int fd = ::memfd_create("check", MFD_CLOEXEC);
    if (fd < 0 || ::write(fd, data.data(), data.size()) != static_cast<ssize_t>(data.size())) std::abort();
    dirtool::CommandLine line;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    line.operands.push_back(path);
    std::ostringstream out;
    std::ostringstream err;
    const int status = dirtool::runCheck(line, out, err);
    ::close(fd);
    if (status != dirtool::exitDone && status != dirtool::exitFailed) std::abort();
    if (!err.str().empty()) std::abort();  // an ordinary file is always read
    const std::string report = out.str();
    const std::string first = path + ": " + dirtool::countText(size / dirtool::recordSize, "record", "records") + "\n";
    if (report.rfind(first, 0) != 0) std::abort();
    if (report.find("it looks like CSV text") != std::string::npos) return 0;
    if (duplicateLines(report) != expectedDuplicates(data)) std::abort();
    if ((status == dirtool::exitDone) != (report.find("no problems found\n") != std::string::npos)) std::abort();
    return 0;
}
