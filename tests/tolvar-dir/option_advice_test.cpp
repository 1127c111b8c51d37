// SPDX-License-Identifier: GPL-2.0-or-later
// The options that messages advise: each one is taken by the command it is
// advised for, the command run unless the message names another.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

constexpr std::string_view commandWords[] = {"import", "export", "check", "edit", "add", "remove", "sort", "find"};

bool isWordByte(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '-';
}

// An option named in text ("--word"), with the command it is advised for:
// the last command word before it on its line, else the command run.
struct Advice {
    std::string option;
    std::string command;
};

std::vector<Advice> adviceIn(const std::string& text, const std::string& commandRun) {
    std::vector<Advice> found;
    std::string command = commandRun;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n') {
            command = commandRun;
            continue;
        }
        if (i > 0 && isWordByte(text[i - 1])) continue;
        std::size_t end = i;
        while (end < text.size() && isWordByte(text[end])) ++end;
        const std::string word = text.substr(i, end - i);
        for (const std::string_view name : commandWords) {
            if (word == name) command = word;
        }
        if (word.size() > 2 && word.rfind("--", 0) == 0 && std::isalpha(static_cast<unsigned char>(word[2]))) {
            found.push_back({word, command});
        }
        if (end > i) i = end - 1;
    }
    return found;
}

struct Provocation {
    const char* what;
    std::vector<std::string> arguments;
    std::string directory;  // veskaro.dat, empty: none
    std::string list;       // l.csv and edit's edited list, empty: none
    std::string input;      // standard input (edit's and remove's answers)
};

class OptionAdviceTest : public testsupport::FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        editor = folder.parent_path() / (folder.filename().string() + "-editor");
        edited = folder.parent_path() / (folder.filename().string() + "-edited");
        // The editor puts the prepared list in place of the exported one.
        writeFile(editor, "#!/bin/sh\nfor f; do :; done\ncp '" + edited.string() + "' \"$f\"\n");
        ASSERT_EQ(::chmod(editor.c_str(), 0755), 0);
        visual = std::make_unique<testsupport::ScopedVariable>("VISUAL", editor.string());
    }
    void TearDown() override {
        visual.reset();
        std::filesystem::remove(editor);
        std::filesystem::remove(edited);
        FolderTest::TearDown();
    }
    // Whether command takes option, with or without a value. The value is
    // tried first, so that an option's value never takes the --help.
    bool takes(const std::string& command, const std::string& option) {
        return runDirTool({command, option + "=x", "--help"}).status == 0 ||
               runDirTool({command, option, "--help"}).status == 0;
    }
    std::filesystem::path editor;
    std::filesystem::path edited;
    std::unique_ptr<testsupport::ScopedVariable> visual;
};

TEST_F(OptionAdviceTest, NoMessageAdvisesAnOptionTheCommandRefuses) {
    const std::string anna = record("Anna", "555-1");
    const std::string partial = anna + "xyz";
    const std::string longName(31, 'A');
    const std::vector<Provocation> provocations = {
        {"import: semicolons", {"import", "l.csv"}, "", "Anna;555-1\nBo;555-2\n", ""},
        {"import: more columns", {"import", "l.csv"}, "", "Name,Phone,Mail\nAnna,555-1,a@b\n", ""},
        {"import: a header guessed", {"import", "l.csv"}, "", "Name,Phone\nAnna,555-1\n", ""},
        {"import: a long name", {"import", "l.csv"}, "", longName + ",1\n", ""},
        {"import: a character code page 437 lacks", {"import", "l.csv"}, "", "\xc5\x81ukasz,1\n", ""},
        {"import: an existing output", {"import", "l.csv"}, anna, "Anna,555-1\n", ""},
        {"export: an existing output", {"export", "-o", "l.csv"}, anna, "old", ""},
        {"export: a partial record", {"export", "-o", "out.csv"}, partial, "", ""},
        {"check: a partial record", {"check"}, partial, "", ""},
        {"check: a duplicate", {"check"}, anna + anna, "", ""},
        {"edit: semicolons", {"edit"}, anna, "Anna;555-1\nBo;555-2\n", "q\n"},
        {"edit: more columns", {"edit"}, anna, "Name,Phone,Mail\nAnna,555-1,a@b\n", "q\n"},
        {"edit: another program's header", {"edit"}, anna, "Name,Phone\nAnna,555-1\n", "q\n"},
        {"edit: a long name", {"edit"}, anna, longName + ",1\n", "q\n"},
        {"edit: a character code page 437 lacks", {"edit"}, anna, "\xc5\x81ukasz,1\n", "q\n"},
        {"edit: a partial record", {"edit"}, partial, "", ""},
        {"add: a long name", {"add", longName, "1"}, anna, "", ""},
        {"add: a character code page 437 lacks", {"add", "\xc5\x81ukasz", "1"}, anna, "", ""},
        {"add: a partial record", {"add", "Bo", "1"}, partial, "", ""},
        {"remove: several declined", {"remove", "--matching", "a"}, anna + record("Ada", "2"), "", "n\n"},
        {"remove: a partial record", {"remove", "Anna"}, partial, "", ""},
        {"sort: a partial record", {"sort"}, partial, "", ""},
        {"find: a partial record", {"find", "a"}, partial, "", ""},
        {"find: no file", {"find", "a", "none.dat"}, "", "", ""},
        {"a usage error", {"add", "Bo"}, "", "", ""},
    };
    std::size_t advised = 0;
    for (const Provocation& p : provocations) {
        SCOPED_TRACE(p.what);
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        if (!p.directory.empty()) writeFile(folder / "veskaro.dat", p.directory);
        if (!p.list.empty()) writeFile(folder / "l.csv", p.list);
        writeFile(edited, p.list);
        const testsupport::RunResult run = runDirTool(p.arguments, p.input);
        for (const Advice& advice : adviceIn(run.err + run.out, p.arguments.front())) {
            ++advised;
            EXPECT_TRUE(takes(advice.command, advice.option))
                << advice.command << " refuses " << advice.option << ", advised in:\n" << run.err << run.out;
        }
    }
    // The provocations do reach the advice: import's list alone names several options.
    EXPECT_GE(advised, 10u);
}

}  // namespace
}  // namespace dirtool
