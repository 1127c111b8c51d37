// SPDX-License-Identifier: GPL-2.0-or-later
// The documents that promise behaviour: the key table of the manual page
// is the README's, and the README's recipes for scripts work as written.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "harness.h"

namespace {

using KeyRow = std::pair<std::string, std::string>;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string::npos) return "";
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

void replaceAll(std::string& text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
}

// Markdown code spans only mark up; the words are the same.
std::string markdownText(std::string cell) {
    replaceAll(cell, "`", "");
    return trimmed(cell);
}

// A character as UTF-8, for the roff escape \[uXXXX].
std::string utf8Of(unsigned long codePoint) {
    std::string bytes;
    if (codePoint < 0x80) {
        bytes += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        bytes += static_cast<char>(0xC0 | (codePoint >> 6));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        bytes += static_cast<char>(0xE0 | (codePoint >> 12));
        bytes += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
        bytes += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
    return bytes;
}

// The roff escapes the manual page's table uses, as the characters they stand for.
std::string roffText(std::string text) {
    replaceAll(text, "\\e", "\\");
    replaceAll(text, "\\-", "-");
    replaceAll(text, "\\(dq", "\"");
    for (std::size_t at = text.find("\\[u"); at != std::string::npos; at = text.find("\\[u", at + 1)) {
        const std::size_t close = text.find(']', at);
        if (close == std::string::npos) break;
        const std::string character = utf8Of(std::stoul(text.substr(at + 3, close - at - 3), nullptr, 16));
        text.replace(at, close + 1 - at, character);
    }
    return trimmed(text);
}

std::vector<KeyRow> readmeKeyTable(const std::string& readme) {
    std::vector<KeyRow> rows;
    bool inTable = false;
    for (const std::string& line : linesOf(readme)) {
        if (line == "| keys | effect |") {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind("|", 0) != 0) break;
        if (line.rfind("|---", 0) == 0) continue;
        // "| keys | effect |": the keys end at the first " | ".
        const std::string inner = line.substr(2, line.size() - 4);
        const auto split = inner.find(" | ");
        if (split == std::string::npos) {
            ADD_FAILURE() << "a key table row of the README without two cells: " << line;
            continue;
        }
        rows.emplace_back(markdownText(inner.substr(0, split)), markdownText(inner.substr(split + 3)));
    }
    return rows;
}

// The rows between the table's two comment lines: ".TP", ".B keys", then
// the effect over one or more text lines.
std::vector<KeyRow> manualKeyTable(const std::string& page) {
    std::vector<KeyRow> rows;
    bool inTable = false;
    for (const std::string& line : linesOf(page)) {
        if (line.rfind(".\\\" The key table", 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        if (line.rfind(".\\\" End of the key table", 0) == 0) break;
        if (line == ".TP") {
            rows.emplace_back();
        } else if (rows.empty()) {
            ADD_FAILURE() << "text before the first .TP of the manual page's key table: " << line;
        } else if (line.rfind(".B ", 0) == 0 && rows.back().first.empty()) {
            rows.back().first = roffText(line.substr(3));
        } else {
            std::string& effect = rows.back().second;
            if (!effect.empty()) effect += ' ';
            effect += roffText(line);
        }
    }
    return rows;
}

TEST(DocsTest, ManualPageKeyTableIsTheReadmes) {
    const std::vector<KeyRow> readme = readmeKeyTable(e2e::readFile(TOLVAR_SOURCE_DIR "/README.md"));
    const std::vector<KeyRow> manual = manualKeyTable(e2e::readFile(TOLVAR_SOURCE_DIR "/man/tolvar.1"));
    ASSERT_FALSE(readme.empty()) << "no key table found in README.md";
    ASSERT_FALSE(manual.empty()) << "no key table found in man/tolvar.1";
    ASSERT_EQ(readme.size(), manual.size()) << "the two key tables have different rows";
    for (std::size_t i = 0; i < readme.size(); ++i) {
        EXPECT_EQ(readme[i].first, manual[i].first) << "keys of row " << i + 1;
        EXPECT_EQ(readme[i].second, manual[i].second) << "effect of row " << i + 1 << " (" << readme[i].first << ")";
    }
}

// The fenced block after the README's marker "<!-- NAME recipe".
std::string readmeRecipe(const std::string& name) {
    std::string recipe;
    bool marked = false;
    bool inBlock = false;
    for (const std::string& line : linesOf(e2e::readFile(TOLVAR_SOURCE_DIR "/README.md"))) {
        if (line.find("<!-- " + name + " recipe") != std::string::npos) {
            marked = true;
        } else if (marked && !inBlock && line.rfind("```", 0) == 0) {
            inBlock = true;
        } else if (inBlock && line == "```") {
            return recipe;
        } else if (inBlock) {
            recipe += line + "\n";
        }
    }
    return "";
}

std::string padded(std::string text, std::size_t width) {
    text.resize(width, ' ');
    return text;
}

// The recipes' folder "phones" holds names with "berg" in any a-z case,
// one with a byte outside ASCII, and names with a comma and a blank.
struct Phones {
    e2e::Directory dir;
    std::string bergTranscript;  // the transcript's result lines: both fields padded, two blanks between
    std::string bergFound;       // find's lines: name, tab, number, trailing blanks cut
};

Phones makePhones() {
    Phones phones{e2e::makeTempDir(), "", ""};
    const e2e::Directory folder{phones.dir.path + "/phones"};
    EXPECT_EQ(mkdir(folder.path.c_str(), 0755), 0);
    std::vector<e2e::Record> records;
    for (int i = 1; i <= 20; ++i) {
        // Byte 0x8F is the code page's capital A with ring above.
        const std::string name =
            (i % 3 == 0 ? "\x8F" "BERG " : i % 3 == 1 ? "Lindberg " : "Bergman, ") + std::to_string(i);
        const std::string number = "555-" + std::to_string(1000 + i);
        records.push_back({name, number});
        std::string utf8Name = name;
        replaceAll(utf8Name, "\x8F", "\u00C5");
        phones.bergTranscript +=
            padded(utf8Name, 30 + (utf8Name.size() - name.size())) + "  " + padded(number, 15) + "\n";
        phones.bergFound += utf8Name + "\t" + number + "\n";
        records.push_back({"Svensson, Anna " + std::to_string(i), "555-0" + std::to_string(i)});
    }
    e2e::writeRecords(folder, records);
    return phones;
}

struct ShellRun {
    int status = -1;
    std::string output;
};

// Runs the recipe with sh in the folder above "phones", the built programs first on the PATH.
ShellRun runRecipe(const Phones& phones, const std::string& recipe) {
    e2e::writeFile(phones.dir, "recipe.sh", recipe);
    const std::string dirTool = TOLVAR_DIR_BINARY;
    const std::string command = "cd '" + phones.dir.path + "' && PATH='" + dirTool.substr(0, dirTool.rfind('/')) +
                                "':'" + TOLVAR_BUILD_DIR + "':\"$PATH\" sh recipe.sh";
    ShellRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char buffer[4096];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) run.output.append(buffer, got);
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// The recipe with find searches "berg", then the number of one name with a
// comma and blanks in the text.
TEST(DocsTest, ReadmeScriptingRecipeRunsAsWritten) {
    const std::string recipe = readmeRecipe("scripting");
    ASSERT_NE(recipe.find("tolvar-dir find 'berg'"), std::string::npos) << "the README's find recipe:\n" << recipe;
    ASSERT_NE(recipe.find("numbers 'Svensson, Anna 7'"), std::string::npos) << recipe;
    const Phones phones = makePhones();
    const ShellRun run = runRecipe(phones, recipe);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, phones.bergFound + "555-07\n");
}

// The transcript recipe's search is "berg": a name that holds it in any a-z
// case is a result line, its name and number as stored, in UTF-8, over page
// stops.
TEST(DocsTest, ReadmeTranscriptRecipeRunsAsWritten) {
    const std::string recipe = readmeRecipe("transcript");
    ASSERT_NE(recipe.find("lookup 'berg'"), std::string::npos) << "the README's transcript recipe, searching berg:\n"
                                                               << recipe;
    const Phones phones = makePhones();
    const ShellRun run = runRecipe(phones, recipe);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, phones.bergTranscript);
}

}  // namespace
