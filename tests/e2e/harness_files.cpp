// SPDX-License-Identifier: GPL-2.0-or-later
// The fixture's files, and the console model and terminal output read
// the way the tests compare them.
#include "harness.h"
#include "harness_internal.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

#include "console/screen.h"
#include "platform/display.h"
#include "platform/terminal.h"
#include "test_files.h"

namespace e2e {

// ---- Files ----

Directory makeTempDir() { return Directory{internal::makeFolder("tolvar-e2e-")}; }

// The width checks are non-fatal: a name or number that is too long marks the test as failed, but
// the record's bytes are still built and returned.
std::string recordBytes(const Record& record) {
    EXPECT_LE(record.name.size(), static_cast<std::size_t>(recordNameWidth)) << "name too long";
    EXPECT_LE(record.number.size(), static_cast<std::size_t>(recordNumberWidth)) << "number too long";
    return testfiles::recordBytes(record.name, record.number);
}

// Joins the records in the order given and adds nothing between them; an empty list writes a file
// from an empty string.
void writeRecords(const Directory& dir, const std::vector<Record>& records) {
    std::string bytes;
    for (const Record& record : records) bytes += recordBytes(record);
    writeFile(dir, directoryFileName, bytes);
}

void writeFile(const Directory& dir, const std::string& name, const std::string& bytes) {
    testfiles::writeFile(pathIn(dir, name), bytes);
}

std::string readFile(const std::string& path) { return testfiles::readFile(path); }

std::string pathIn(const Directory& dir, const std::string& name) { return dir.path + "/" + name; }

// lstat does not follow links, so a symbolic link whose target is gone still counts as existing.
// Any failure of the call reads as absent.
bool fileExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

std::string toolCopyForAnyUser() {
    // /tmp, not TMPDIR: the copy must be reachable by every user.
    char pattern[] = "/tmp/tolvar-tool-XXXXXX";
    // mkdtemp replaces the X's in place, which is why pattern is a writable array and is read only
    // after the call.
    if (mkdtemp(pattern) == nullptr) throw std::runtime_error("mkdtemp failed");
    const std::string folder(pattern);
    // Registered before the copy is made, so the folder is still removed when a later step throws.
    internal::removeAtTestEnd(folder);
    const std::string copy = folder + "/tolvar";
    std::filesystem::copy_file(TOLVAR_BINARY, copy);
    // mkdtemp creates the folder with mode 0700; without 0755 on it other users could not reach
    // the copy inside.
    if (chmod(folder.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) {
        throw std::runtime_error("cannot open the tool's copy to every user");
    }
    return copy;
}

// ---- The console model ----

std::vector<std::string> modelScreen(bool utf8) {
    const console::ConsoleState& s = console::consoleState;
    const platform::TerminalSetup saved = platform::terminalSetup();
    // glyphBytes takes no encoding argument, so the encoding is switched in the shared terminal
    // setup for the length of the loop and put back afterwards.
    platform::TerminalSetup rendering = saved;
    rendering.utf8 = utf8;
    platform::describeTerminal(rendering);
    std::vector<std::string> rows;
    for (int r = 1; r <= s.height; ++r) {
        std::string text;
        for (int c = 1; c <= s.width; ++c) {
            char bytes[4];
            // Rows and columns count from 1 as on the screen, while the cell array counts from 0.
            text.append(bytes, platform::glyphBytes(s.screen.cells[r - 1][c - 1].character, bytes));
        }
        while (!text.empty() && text.back() == ' ') text.pop_back();
        rows.push_back(text);
    }
    platform::describeTerminal(saved);
    return rows;
}

namespace {

// The UTF-8 characters of a row, one per cell.
std::vector<std::string> cellsOf(const std::string& text) {
    std::vector<std::string> cells;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: the umlaut in "rün" starts with 0xC3, below 0xE0, so it
        // takes two bytes.
        std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        // A character cut off at the end of the text yields the bytes that are left.
        length = std::min(length, text.size() - i);
        cells.push_back(text.substr(i, length));
        i += length;
    }
    return cells;
}

}  // namespace

// Returns an empty string when the screens match. Missing rows and cells compare as blanks, so
// trimmed and padded rows are equal: "ab" against "abc" reports only row 1 column 3, " " where "c"
// was expected.
std::string screenDifferences(const std::vector<std::string>& actual, const std::vector<std::string>& expected) {
    std::string differences;
    const std::size_t rows = std::max(actual.size(), expected.size());
    for (std::size_t r = 0; r < rows; ++r) {
        const std::vector<std::string> a = cellsOf(r < actual.size() ? actual[r] : std::string());
        const std::vector<std::string> e = cellsOf(r < expected.size() ? expected[r] : std::string());
        const std::size_t columns = std::max(a.size(), e.size());
        for (std::size_t c = 0; c < columns; ++c) {
            const std::string ac = c < a.size() ? a[c] : " ";
            const std::string ec = c < e.size() ? e[c] : " ";
            if (ac != ec) {
                differences += "row " + std::to_string(r + 1) + " column " + std::to_string(c + 1) + ": \"" + ac +
                               "\" where \"" + ec + "\" was expected\n";
            }
        }
    }
    if (!differences.empty()) {
        differences += "actual:\n" + formatScreen(actual) + "expected:\n" + formatScreen(expected);
    }
    return differences;
}

// ---- Terminal output ----

int lastCursorShape(const std::string& output) {
    // Stays -1 when no shape sequence was sent, which keeps that apart from 0, the shape of a
    // sequence without digits. Later sequences overwrite earlier ones.
    int shape = -1;
    for (std::size_t at = output.find("\x1b["); at != std::string::npos; at = output.find("\x1b[", at + 1)) {
        std::size_t i = at + 2;
        int value = 0;
        bool digits = false;
        while (i < output.size() && output[i] >= '0' && output[i] <= '9') {
            value = value * 10 + (output[i] - '0');
            digits = true;
            ++i;
        }
        // Both bytes behind the digits must be present, so a sequence cut off at the end of the
        // output leaves the previous shape standing.
        if (i + 1 < output.size() && output[i] == ' ' && output[i + 1] == 'q') shape = digits ? value : 0;
    }
    return shape;
}

// Ten fields of eight columns fill 80; the 10 starts in column 73, so the trimmed text is 74
// characters long.
std::string labelRowText() {
    std::string text;
    for (int key = 1; key <= 10; ++key) {
        std::string field = std::to_string(key);
        field.resize(8, ' ');
        text += field;
    }
    while (text.back() == ' ') text.pop_back();
    return text;
}

}  // namespace e2e
