// SPDX-License-Identifier: GPL-2.0-or-later
// Every command run with standard input, output and error closed: no file it
// opens may take their place, so no message lands in a directory or a list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// A name with U+2022, stored as byte 7 with a warning about the bell.
constexpr const char* bulletName = "Bo\xe2\x80\xa2";
constexpr const char* bulletBytes = "Bo\x07";

// edit's editor: appends the entry with the bullet, which gives a warning.
constexpr const char* appendingEditor = "#!/bin/sh\nfor f; do :; done\nprintf 'Bo\\342\\200\\242,555-2\\n' >> \"$f\"\n";

struct ClosedRun {
    const char* what;
    std::vector<std::string> arguments;
    std::string directoryBefore;      // veskaro.dat before, empty: none
    std::string listBefore;           // l.csv before, empty: none
    int status;
    std::string file;                 // the file the command writes, or veskaro.dat for readers
    std::string fileAfter;            // its bytes afterwards
    std::vector<std::string> entries;  // the folder afterwards
};

class StandardHandlesTest : public testsupport::FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        editor = folder.parent_path() / (folder.filename().string() + "-editor");
        writeFile(editor, appendingEditor);
        ASSERT_EQ(::chmod(editor.c_str(), 0755), 0);
        visual = std::make_unique<testsupport::ScopedVariable>("VISUAL", editor.string());
    }
    void TearDown() override {
        visual.reset();
        std::filesystem::remove(editor);
        FolderTest::TearDown();
    }
    std::filesystem::path editor;
    std::unique_ptr<testsupport::ScopedVariable> visual;
};

TEST_F(StandardHandlesTest, NoCommandWritesItsMessagesIntoAFileWhenTheyAreClosed) {
    const std::string anna = record("Anna", "555-1");
    const std::string bo = record("Bo", "555-3");
    const std::vector<ClosedRun> runs = {
        {"import with a warning", {"import", "l.csv"}, "", "name,number\nAnna\xe2\x80\xa2" "Bell,555-1\n", 0,
         "veskaro.dat", record("Anna\x07" "Bell", "555-1"), {"l.csv", "veskaro.dat"}},
        {"export of a file with a partial record", {"export", "-o", "out.csv"}, anna + "xyz", "", 1, "out.csv",
         "name,number\nAnna,555-1\n", {"out.csv", "veskaro.dat"}},
        {"check", {"check"}, anna, "", 0, "veskaro.dat", anna, {"veskaro.dat"}},
        {"edit with a warning", {"edit"}, anna, "", 0, "veskaro.dat", anna + record(bulletBytes, "555-2"),
         {"veskaro.dat"}},
        {"add with a warning", {"add", bulletName, "555-2"}, anna, "", 0, "veskaro.dat",
         anna + record(bulletBytes, "555-2"), {"veskaro.dat"}},
        {"remove", {"remove", "Anna"}, anna + bo, "", 0, "veskaro.dat", bo, {"veskaro.dat"}},
        {"sort", {"sort"}, bo + anna, "", 0, "veskaro.dat", anna + bo, {"veskaro.dat"}},
        {"find", {"find", "ann"}, anna + bo, "", 0, "veskaro.dat", anna + bo, {"veskaro.dat"}},
    };
    const std::vector<std::vector<int>> closedSets = {{0, 1, 2}, {0, 2}, {2}};
    for (const std::vector<int>& closed : closedSets) {
        for (const ClosedRun& run : runs) {
            std::string shownSet;
            for (const int fd : closed) shownSet += std::to_string(fd) + " ";
            SCOPED_TRACE(std::string(run.what) + ", closed: " + shownSet);
            std::filesystem::remove_all(folder);
            std::filesystem::create_directories(folder);
            if (!run.directoryBefore.empty()) writeFile(folder / "veskaro.dat", run.directoryBefore);
            if (!run.listBefore.empty()) writeFile(folder / "l.csv", run.listBefore);
            EXPECT_EQ(testsupport::runWithClosedHandles(TOLVAR_DIR_BINARY, run.arguments, folder, closed), run.status);
            EXPECT_EQ(readFile(folder / run.file), run.fileAfter);
            EXPECT_EQ(folderEntries(folder), run.entries);
        }
    }
}

}  // namespace
}  // namespace dirtool
