// SPDX-License-Identifier: GPL-2.0-or-later
// The documents that promise behaviour: the key table of the manual page
// is the README's, the recipes of the README and of docs/ work as written,
// every link between them leads to a file and a heading that exist, and the
// README's first two commands are the two the project promises.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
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

// The documents a reader is sent to: the README and the files under docs/.
std::vector<std::string> documentPaths() {
    std::vector<std::string> paths{TOLVAR_SOURCE_DIR "/README.md"};
    std::vector<std::string> docs;
    for (const auto& entry : std::filesystem::directory_iterator(TOLVAR_SOURCE_DIR "/docs")) {
        if (entry.path().extension() == ".md") docs.push_back(entry.path().string());
    }
    std::sort(docs.begin(), docs.end());
    paths.insert(paths.end(), docs.begin(), docs.end());
    return paths;
}

// The fenced block after the marker "<!-- NAME recipe", in whichever
// document holds it; a marker found twice or in no document fails the test.
std::string documentRecipe(const std::string& name) {
    std::string recipe;
    int marks = 0;
    for (const std::string& path : documentPaths()) {
        bool marked = false;
        bool inBlock = false;
        for (const std::string& line : linesOf(e2e::readFile(path))) {
            if (line.find("<!-- " + name + " recipe") != std::string::npos) {
                marked = true;
                ++marks;
            } else if (marked && !inBlock && line.rfind("```", 0) == 0) {
                inBlock = true;
            } else if (inBlock && line == "```") {
                marked = inBlock = false;
            } else if (inBlock) {
                recipe += line + "\n";
            }
        }
    }
    EXPECT_EQ(marks, 1) << "documents with the " << name << " recipe's marker";
    return recipe;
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
    const std::string recipe = documentRecipe("scripting");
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
    const std::string recipe = documentRecipe("transcript");
    ASSERT_NE(recipe.find("lookup 'berg'"), std::string::npos) << "the README's transcript recipe, searching berg:\n"
                                                               << recipe;
    const Phones phones = makePhones();
    const ShellRun run = runRecipe(phones, recipe);
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, phones.bergTranscript);
}

// The walk of the README: a list made into a directory, then kept. Each
// step's result is the rule's, checked on the records the file holds.
TEST(DocsTest, DirectoryAndKeepingRecipesRunAsWritten) {
    const std::string making = documentRecipe("directory");
    const std::string keeping = documentRecipe("keeping");
    ASSERT_NE(making.find("tolvar-dir import people.csv"), std::string::npos) << making;
    ASSERT_NE(keeping.find("tolvar-dir export"), std::string::npos) << keeping;
    const Phones folder{e2e::makeTempDir(), "", ""};

    const ShellRun made = runRecipe(folder, making);
    EXPECT_EQ(made.status, 0) << made.output;
    const std::string found = "Svensson, Anna\t555-1234\n";
    ASSERT_GE(made.output.size(), found.size()) << made.output;
    EXPECT_EQ(made.output.substr(made.output.size() - found.size()), found) << made.output;
    EXPECT_EQ(e2e::readFile(e2e::pathIn(folder.dir, "veskaro.dat")),
              e2e::recordBytes({"Svensson, Anna", "555-1234"}) + e2e::recordBytes({"Berg Taxi", "555-0100"}));

    // Added, a number changed through export and import, one removed, sorted.
    const ShellRun kept = runRecipe(folder, keeping);
    EXPECT_EQ(kept.status, 0) << kept.output;
    const std::string exported = "name,number\n\"Nilsson, Per\",555-4321\n\"Svensson, Anna\",555-9876\n";
    ASSERT_GE(kept.output.size(), exported.size()) << kept.output;
    EXPECT_EQ(kept.output.substr(kept.output.size() - exported.size()), exported) << kept.output;
    EXPECT_EQ(e2e::readFile(e2e::pathIn(folder.dir, "veskaro.dat")),
              e2e::recordBytes({"Nilsson, Per", "555-4321"}) + e2e::recordBytes({"Svensson, Anna", "555-9876"}));
}

// A heading as a link names it: lower case, blanks as '-', other signs
// left out (The Linux console's fonts: the-linux-consoles-fonts).
std::string anchorOf(const std::string& heading) {
    std::string anchor;
    for (const char c : heading) {
        if (c == ' ') {
            anchor += '-';
        } else if (std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-' || c == '_') {
            anchor += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (static_cast<unsigned char>(c) >= 0x80) {
            anchor += c;
        }
    }
    return anchor;
}

std::vector<std::string> anchorsOf(const std::string& path) {
    std::vector<std::string> anchors;
    bool inBlock = false;
    for (const std::string& line : linesOf(e2e::readFile(path))) {
        if (line.rfind("```", 0) == 0) inBlock = !inBlock;
        if (inBlock || line.empty() || line[0] != '#') continue;
        const std::size_t text = line.find_first_not_of('#');
        if (text != std::string::npos && line[text] == ' ') anchors.push_back(anchorOf(line.substr(text + 1)));
    }
    return anchors;
}

// Every relative link of the documents, [text](target) and ![text](target),
// leads to a file that exists, and a #part of it to one of its headings.
TEST(DocsTest, DocumentLinksLeadToWhatTheyName) {
    int links = 0;
    for (const std::string& path : documentPaths()) {
        const std::string folder = path.substr(0, path.rfind('/') + 1);
        const std::string text = e2e::readFile(path);
        for (std::size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            const std::size_t close = text.find(')', at);
            ASSERT_NE(close, std::string::npos) << path;
            const std::string target = text.substr(at + 2, close - at - 2);
            if (target.rfind("http", 0) == 0) continue;
            ++links;
            const std::size_t hash = target.find('#');
            const std::string file = hash == std::string::npos ? target : target.substr(0, hash);
            const std::string linked = file.empty() ? path : folder + file;
            EXPECT_TRUE(std::filesystem::exists(linked)) << path << " links to " << target;
            if (hash == std::string::npos || !std::filesystem::exists(linked)) continue;
            const std::vector<std::string> anchors = anchorsOf(linked);
            EXPECT_NE(std::find(anchors.begin(), anchors.end(), target.substr(hash + 1)), anchors.end())
                << path << " links to " << target << ", a heading " << linked << " does not have";
        }
    }
    EXPECT_GT(links, 0) << "the README links to its reference files";
}

// The first two commands of the README, indented code lines, are the
// sample's run and the whole test command (which .ci/run calls).
TEST(DocsTest, ReadmeStartsWithTheTwoCommands) {
    std::vector<std::string> commands;
    bool inBlock = false;
    for (const std::string& line : linesOf(e2e::readFile(TOLVAR_SOURCE_DIR "/README.md"))) {
        if (line.rfind("```", 0) == 0) inBlock = !inBlock;
        if (inBlock || line.rfind("    ", 0) != 0) continue;
        commands.push_back(trimmed(line));
        if (commands.size() == 2) break;
    }
    EXPECT_EQ(commands, (std::vector<std::string>{"scripts/run-sample.sh", "scripts/test.sh"}));
}

}  // namespace
