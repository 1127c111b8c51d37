// SPDX-License-Identifier: GPL-2.0-or-later
// edit driven by a scripted editor, and two writers at once.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <memory>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

using testsupport::ScopedVariable;

// Runs the edit command as a real process with a shell script in the editor's place, and checks
// the saved directory, the exit status, the messages and any list kept for the user. A test first
// writes numbered step files that tell the script what to do at its first or second run, then
// starts the program and reads back what the script recorded. The run number comes from a count
// file, so a test that starts the program again with the same steps removes that file first.
// Preloaded libraries bring on signals, outside changes and lack of memory at chosen moments. The
// last test holds one edit open while other commands try to write.
constexpr auto conditionTimeout = std::chrono::seconds(60);

// The editor: at its nth run it keeps a copy of the file it was given
// (seenN) and its mode (modeN), puts editN in its place if there is one,
// removes the file if goneN exists, puts a FIFO in its place if fifoN
// exists, appends as many bytes of lines "Ann,1" as growN says, writes
// behindN over veskaro.dat if there is one, waits for releaseN if holdN
// exists, and exits with statusN (default 0).
constexpr const char* editorScript = R"script(#!/bin/sh
steps="$TOLVAR_TEST_STEPS"
n=$(($(cat "$steps/count" 2>/dev/null || echo 0) + 1))
echo $n > "$steps/count"
for a in "$@"; do echo "$a" >> "$steps/arguments$n"; done
for file; do :; done
cp "$file" "$steps/seen$n"
stat -c %a "$file" > "$steps/mode$n"
[ -f "$steps/edit$n" ] && cp "$steps/edit$n" "$file"
[ -f "$steps/gone$n" ] && rm "$file"
[ -f "$steps/fifo$n" ] && rm "$file" && mkfifo "$file"
[ -f "$steps/grow$n" ] && yes 'Ann,1' | head -c "$(cat "$steps/grow$n")" >> "$file"
[ -f "$steps/behind$n" ] && cp "$steps/behind$n" veskaro.dat
if [ -f "$steps/hold$n" ]; then
    touch "$steps/started$n"
    while [ ! -f "$steps/release$n" ]; do sleep 0.01; done
fi
exit $(cat "$steps/status$n" 2>/dev/null || echo 0)
)script";

// The directory under test, the step files and the temporary folder are kept apart, so that
// listing the first shows just what the program left there and listing the last shows the lists it
// kept.
class EditTest : public testsupport::FolderTest {
protected:
    // The base class goes first because the other two folder names are built from the folder it
    // makes.
    void SetUp() override {
        FolderTest::SetUp();
        steps = folder.parent_path() / (folder.filename().string() + "-steps");
        // The name holds a blank and a command substitution. If the path of the list reached a
        // shell unquoted, it would be split or a file named injected would appear.
        temporary = folder.parent_path() / (folder.filename().string() + "-tmp $(touch injected)");
        std::filesystem::create_directories(steps);
        std::filesystem::create_directories(temporary);
        writeFile(steps / "editor", editorScript);
        ::chmod((steps / "editor").c_str(), 0755);
        // The script learns from this variable where its steps are; without it, it would find none
        // and keep no record.
        variables.push_back(std::make_unique<ScopedVariable>("TOLVAR_TEST_STEPS", steps.string()));
        variables.push_back(std::make_unique<ScopedVariable>("TMPDIR", temporary.string()));
        // The editor's text is a command line: arguments of its own are kept.
        variables.push_back(std::make_unique<ScopedVariable>("VISUAL", (steps / "editor").string() + " --wait"));
    }
    void TearDown() override {
        // The variables go before the folders they point to, and the base class is torn down last,
        // in the reverse order of SetUp.
        variables.clear();
        std::filesystem::remove_all(steps);
        std::filesystem::remove_all(temporary);
        FolderTest::TearDown();
    }
    // The name carries the run it is meant for: "edit1" is used at the editor's first run and
    // "edit2" at its second. For steps such as hold or gone the file's existence is enough and the
    // text may be empty.
    void step(const std::string& name, const std::string& text) { writeFile(steps / name, text); }
    std::string seen(int n) { return readFile(steps / ("seen" + std::to_string(n))); }
    int editorRuns() {
        const std::string count = readFile(steps / "count");
        // An editor that was never started leaves no count, which reads as an empty text here;
        // std::stoi would throw on it.
        return count.empty() ? 0 : std::stoi(count);
    }
    // TMPDIR points to this folder, so whatever is left in it after a run is a list that the
    // program did not remove.
    std::vector<std::string> keptEdits() { return folderEntries(temporary); }

    std::filesystem::path steps;
    std::filesystem::path temporary;
    std::vector<std::unique_ptr<ScopedVariable>> variables;
};

// The same two entries as directory bytes, 45 for each record, and as the list that export and
// edit make of them. Tests rely on the two matching, so they have to be changed together.
const std::string twoRecords = record("Ann", "1") + record("Bo", "2");
const std::string twoRecordsCsv = "name,number\nAnn,1\nBo,2\n";

TEST_F(EditTest, ChangesAreSaved) {
    writeFile(folder / "veskaro.dat", twoRecords);
    step("edit1", "name,number\nAnn,111\n\"Lee, Cid\",3\n");
    const testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "veskaro.dat: 2 records written\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(seen(1), twoRecordsCsv);
    // The list is a copy of the directory in a temporary folder, so its owner alone may read or
    // write it.
    EXPECT_EQ(readFile(steps / "mode1"), "600\n");
    // The script writes one argument to a line. "--wait" and its line break are 7 characters, so
    // this shows that the editor's own argument came ahead of the file name.
    EXPECT_EQ(readFile(steps / "arguments1").substr(0, 7), "--wait\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Ann", "111") + record("Lee, Cid", "3"));
    EXPECT_TRUE(keptEdits().empty());
    // The program runs in the folder, so a command substitution carried out by a shell would have
    // left its file here.
    EXPECT_FALSE(std::filesystem::exists(folder / "injected"));
    EXPECT_FALSE(std::filesystem::exists(folder.parent_path() / "injected"));
    // The save goes through a temporary file, and none may be left next to the directory.
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"veskaro.dat"});
}

// The list is read as export wrote it, whether or not its header line is
// still there: every line a record, an empty or wordy number included.
TEST_F(EditTest, EveryLineOfTheListIsARecordWithOrWithoutTheHeader) {
    const std::string entries =
        "--- Doctors ---,\nDr Berg,555-1\nPharmacy,\nAnna,555-2\nReception,front desk\n";
    const std::string expected = record("--- Doctors ---", "") + record("Dr Berg", "555-1") +
                                 record("Pharmacy", "") + record("Anna", "555-2") +
                                 record("Reception", "front desk");
    // A line "name,number" at the top is taken as the header and gives no record. "Name,Phone" is
    // not that header, so it is saved as a record like the line after it.
    const struct {
        const char* what;
        std::string list;
        std::string records;
    } cases[] = {
        {"the header deleted", entries, expected},
        {"the header kept", "name,number\n" + entries, expected},
        {"a first line that looks like another program's header", "Name,Phone\nAnna,555-2\n",
         record("Name", "Phone") + record("Anna", "555-2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the script back to run 1. Otherwise the second case would look for an edit2 that
        // does not exist and leave the list unchanged.
        std::filesystem::remove(steps / "count");
        writeFile(folder / "veskaro.dat", twoRecords);
        step("edit1", c.list);
        const testsupport::RunResult run = runDirTool({"edit"});
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_EQ(readFile(folder / "veskaro.dat"), c.records);
    }
}

TEST_F(EditTest, ARefusedListIsShownAndEditedAgain) {
    writeFile(folder / "veskaro.dat", twoRecords);
    // Two faults on separate lines, a number of 16 characters where 15 fit and a line with one
    // field. Both have to be reported at once, so that the user can mend them in one go.
    const std::string bad = "name,number\nAnn,0123456789012345\nBo\n";
    step("edit1", bad);
    step("edit2", "name,number\nAnn,0123\nBo,2\n");
    // The "e" answers the question that follows the refused list and brings on the second run, for
    // which edit2 is ready.
    const testsupport::RunResult run = runDirTool({"edit"}, "e\n");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(editorRuns(), 2);
    EXPECT_EQ(seen(2), bad);  // the user goes on from the list as left
    EXPECT_NE(run.err.find(": line 2, number: \"0123456789012345\" needs 16 characters, but 15 fit; a number is never cut\n"), std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find(": line 3: 1 field, but a line holds 2 (name,number)\n"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("Edit again (e) or quit without saving (q)? "), std::string::npos) << run.err;
    EXPECT_EQ(run.out, "veskaro.dat: 2 records written\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Ann", "0123") + record("Bo", "2"));
    EXPECT_TRUE(keptEdits().empty());
}

TEST_F(EditTest, QuittingKeepsTheFileAndTheEditedList) {
    writeFile(folder / "veskaro.dat", twoRecords);
    const std::string bad = "name,number\nAnn,0123456789012345\n";
    step("edit1", bad);
    const testsupport::RunResult run = runDirTool({"edit"}, "q\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(editorRuns(), 1);
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords);
    // The list's name in the temporary folder is not known beforehand, so it is taken from the
    // listing and then looked for in the message.
    const std::vector<std::string> kept = keptEdits();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(temporary / kept[0]), bad);
    EXPECT_NE(run.err.find("your edited list is kept in " + (temporary / kept[0]).string() + "\n"), std::string::npos)
        << run.err;
}

TEST_F(EditTest, AnUnchangedListLeavesTheFileUntouched) {
    writeFile(folder / "veskaro.dat", twoRecords);
    struct stat before {};
    ASSERT_EQ(::stat((folder / "veskaro.dat").c_str(), &before), 0);
    const testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "veskaro.dat: no changes\n");
    struct stat after {};
    ASSERT_EQ(::stat((folder / "veskaro.dat").c_str(), &after), 0);
    // A replacement would be a new file with another inode, and a write in place would alter the
    // modification time, so the two checks together rule out both.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_TRUE(keptEdits().empty());
}

TEST_F(EditTest, AFailedEditorSavesNothing) {
    writeFile(folder / "veskaro.dat", twoRecords);
    step("edit1", "name,number\nNew,9\n");
    // The script puts edit1 in place before it exits with 3, so there is a changed and valid list
    // that must still not be saved.
    step("status1", "3");
    const testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("veskaro.dat: the editor ended with status 3; not saved"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords);
    // The edited list is kept, because the user's work would otherwise be lost with the failed
    // editor.
    EXPECT_EQ(keptEdits().size(), 1u);
}

TEST_F(EditTest, AMissingDirectoryStartsEmptyAndIsCreatedOnSave) {
    step("edit1", "name,number\nAnn,1\n");
    const testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 0) << run.err;
    // With no directory to export, the list is just the header line, and the file comes into being
    // at the save.
    EXPECT_EQ(seen(1), "name,number\n");
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Ann", "1"));
}

TEST_F(EditTest, APartialRecordIsRefusedOrDroppedWithForce) {
    // Two records are 90 bytes, so these 4 bytes cannot make a third.
    writeFile(folder / "veskaro.dat", twoRecords + "part");
    testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: veskaro.dat: it ends in a partial record of 4 bytes after record 2 (--force drops it)\n");
    // The refusal comes before the editor is started, so the user does no work that could not be
    // saved. It also means that the forced run below is the script's first, whose copy is seen1.
    EXPECT_EQ(editorRuns(), 0);
    // Dropping it is a change even when the list stays as it was.
    run = runDirTool({"edit", "--force"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(seen(1), twoRecordsCsv);
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords);
}

TEST_F(EditTest, AChangeBehindItsBackIsNotOverwritten) {
    writeFile(folder / "veskaro.dat", twoRecords);
    const std::string meanwhile = record("Someone", "else");
    step("edit1", "name,number\nMine,1\n");
    // The script copies this over veskaro.dat while the program waits for it, so the change falls
    // between the export and the save.
    step("behind1", meanwhile);
    const testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("veskaro.dat: it changed since it was exported for editing; not saved"), std::string::npos)
        << run.err;
    // The other writer's record stays, and the user's list is kept as well, so neither side loses
    // anything.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), meanwhile);
    const std::vector<std::string> kept = keptEdits();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(readFile(temporary / kept[0]), "name,number\nMine,1\n");
}

TEST_F(EditTest, AChangeMadeDuringTheExportIsNotLost) {
    writeFile(folder / "veskaro.dat", twoRecords);
    step("edit1", "name,number\nMine,1\n");
    const std::string meanwhile = record("Meanwhile", "3");
    testsupport::RunResult run;
    {
        // Another program appends a record just as the exported list is written out, before the editor runs.
        ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
        // A sanitized build refuses to start when another library is loaded ahead of the
        // sanitizer's runtime. This turns that check off; other builds ignore it.
        ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
        // The first fsync of the run is the one for the exported list, so the change comes after
        // the records were read but before the editor starts.
        ScopedVariable at("TOLVAR_DIR_CHANGE_AT", "fsync");
        ScopedVariable file("TOLVAR_DIR_CHANGE_FILE", (folder / "veskaro.dat").string());
        ScopedVariable text("TOLVAR_DIR_CHANGE_TEXT", meanwhile);
        run = runDirTool({"edit"});
    }
    EXPECT_EQ(seen(1), twoRecordsCsv);  // the change came after the records were read
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("veskaro.dat: it changed since it was exported for editing; not saved"), std::string::npos)
        << run.err;
    // The appended record is still there. A comparison that began only once the editor had started
    // would have missed it and saved over it.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords + meanwhile);
    ASSERT_EQ(keptEdits().size(), 1u);
}

TEST_F(EditTest, ASignalOnceTheEditorHasReturnedSaysWhereTheListIsKept) {
    const struct {
        const char* call;
        // Which call of that function brings on the signal: 1 is the first waitpid, the wait for
        // the editor, and 2 the second fsync.
        int count;
        int signal;
    } cases[] = {
        {"waitpid", 1, SIGTERM},
        {"waitpid", 1, SIGHUP},
        // Ctrl+C belongs to the editor while it runs: the second fsync is the save's, after it.
        {"fsync", 2, SIGINT},
    };
    for (const auto& c : cases) {
        const std::string label = std::string(c.call) + " " + std::to_string(c.signal);
        // Clears the list that the case before left, so that the count of one below speaks for
        // this case alone.
        std::filesystem::remove_all(temporary);
        std::filesystem::create_directories(temporary);
        std::filesystem::remove(steps / "count");
        writeFile(folder / "veskaro.dat", twoRecords);
        step("edit1", "name,number\nMine,1\n");
        testsupport::RunResult run;
        {
            ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
            ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
            ScopedVariable at("TOLVAR_DIR_KILL_AT", c.call);
            ScopedVariable count("TOLVAR_DIR_KILL_COUNT", std::to_string(c.count));
            ScopedVariable signal("TOLVAR_DIR_KILL_SIGNAL", std::to_string(c.signal));
            run = runDirTool({"edit"});
        }
        // The status is -1 when the program was ended by the signal; an ordinary exit would give 0
        // or more.
        EXPECT_EQ(run.status, -1) << label << ": not killed: " << run.err;
        EXPECT_EQ(editorRuns(), 1) << label;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords) << label;
        // In the fsync case the signal arrives in the middle of a save, and even then no
        // half-written file may stay in the folder.
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"veskaro.dat"}) << label;
        const std::vector<std::string> kept = keptEdits();
        ASSERT_EQ(kept.size(), 1u) << label;
        EXPECT_EQ(readFile(temporary / kept[0]), "name,number\nMine,1\n") << label;
        // The whole output is compared, so the message has to come exactly once and with nothing
        // else beside it.
        EXPECT_EQ(run.err, "tolvar-dir: your edited list is kept in " + (temporary / kept[0]).string() + "\n")
            << label;
    }
}

TEST_F(EditTest, MemoryDoesNotGrowWithTheList) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping grows with every allocation";
#else
    const std::filesystem::path peakFile = folder.parent_path() / (folder.filename().string() + "-peak");
    // The editor adds a line, so the list is compared, read and saved.
    step("grow1", "6");
    const auto peakOf = [&](std::size_t records) {
        // Every measurement has to be the script's first run, or grow1 would not apply and an
        // unchanged list would skip the save.
        std::filesystem::remove(steps / "count");
        {
            // The stream is closed at the end of this block, so the file is complete on disk
            // before the program reads it.
            std::ofstream file(folder / "veskaro.dat", std::ios::binary);
            for (std::size_t i = 0; i < records; ++i) file << record("Entry " + std::to_string(i), "1");
        }
        // The probe starts the program and writes its peak memory in KiB to the file named first.
        const testsupport::RunResult run = testsupport::runProgram(
            TOLVAR_DIR_RSS_PROBE, {peakFile.string(), TOLVAR_DIR_BINARY, "edit"}, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        // One record more than was written shows that the list was read and saved, so the peak
        // covers the whole course of an edit.
        EXPECT_EQ(std::filesystem::file_size(folder / "veskaro.dat"), (records + 1) * 45);
        const std::string peak = readFile(peakFile);
        std::filesystem::remove(peakFile);
        return peak.empty() ? 0L : std::stol(peak);
    };
    // The small run gives the fixed cost of the program, so that only the growth between the two
    // runs is judged.
    const long small = peakOf(1000);
    // 1,000,000 records are about 20 MB of list: held in memory it would show.
    const long large = peakOf(1'000'000);
    EXPECT_GT(small, 0);
    // The large directory is 45 MB, so holding it whole would go far past the 4 MiB allowed here.
    EXPECT_LT(large - small, 4 * 1024) << "small: " << small << " KiB, large: " << large << " KiB";
#endif
}

TEST_F(EditTest, RunningOutOfMemorySaysWhereTheListIsKept) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer keeps allocation to itself";
#else
    writeFile(folder / "veskaro.dat", twoRecords);
    // A third line makes the list a changed one, so the program has to read it for saving and does
    // not stop at "no changes".
    step("edit1", "name,number\nAnn,1\nBo,2\nCid,3\n");
    // Memory runs out once the editor has returned, while the list is read.
    ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_ALLOC_SHIM);
    const testsupport::RunResult run = runDirTool({"edit"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords);
    const std::vector<std::string> kept = keptEdits();
    ASSERT_EQ(kept.size(), 1u);
    // The order matters: the place of the list is told first, then the reason. Both have to be
    // written when no more memory can be had.
    EXPECT_EQ(run.err, "tolvar-dir: your edited list is kept in " + (temporary / kept[0]).string() +
                           "\ntolvar-dir: out of memory\n");
#endif
}

TEST_F(EditTest, AListTheEditorRemovedOrReplacedIsNotReadNorClaimedKept) {
    const struct {
        const char* step;
        std::string message;
    } cases[] = {
        {"gone1", "the editor left no list here; not saved"},
        // Opened without waiting: a FIFO would otherwise hold the edit, and the folder's lock, forever.
        {"fifo1", "the editor left something other than an ordinary file here; not read"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(temporary);
        std::filesystem::create_directories(temporary);
        std::filesystem::remove(steps / "count");
        // Steps of the case before have to go. With gone1 left in place the script would remove
        // the list first, its rm for fifo1 would then fail, and no FIFO would be made.
        std::filesystem::remove(steps / "gone1");
        std::filesystem::remove(steps / "fifo1");
        writeFile(folder / "veskaro.dat", twoRecords);
        step(c.step, "");
        const testsupport::RunResult run = runDirTool({"edit"});
        EXPECT_EQ(run.status, 1) << c.step;
        EXPECT_NE(run.err.find(": " + c.message + "\n"), std::string::npos) << run.err;
        // No readable list is left, so a message that it is kept somewhere would be untrue.
        EXPECT_EQ(run.err.find("kept in"), std::string::npos) << run.err;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords) << c.step;
    }
}

TEST_F(EditTest, AFullDiskWhileSavingIsNoFaultOfTheList) {
    writeFile(folder / "veskaro.dat", twoRecords);
    // 1500 records, 67,500 bytes, do not fit under a 32 KiB file size limit; their list does.
    std::string list = "name,number\n";
    // The list comes to 23,292 bytes with its header, under the limit of 32,768, so the script can
    // write it and only the save runs into the limit.
    for (int i = 0; i < 1500; ++i) list += "Person " + std::to_string(i) + "," + std::to_string(i) + "\n";
    step("edit1", list);
    // The "e" is there to be taken if the program asks. If it blamed the list and offered another
    // edit, the editor would run a second time and the count below would be 2.
    const testsupport::RunResult run = runDirTool({"edit"}, "e\n", 32768);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(editorRuns(), 1);
    EXPECT_NE(run.err.find("File too large"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("Edit again"), std::string::npos) << run.err;
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords);
    const std::vector<std::string> kept = keptEdits();
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_NE(run.err.find("your edited list is kept in " + (temporary / kept[0]).string()), std::string::npos);
}

TEST_F(EditTest, AnEmptiedListAsksBeforeRemovingEveryRecord) {
    const std::string question = "The edited list holds no records. Remove all 2 records of veskaro.dat? (y/n) ";
    const struct {
        // An empty answer stands for the end of input, which counts as a no: the records stay and
        // the status is 1.
        std::string answer;
        int status;
        std::string after;
    } cases[] = {{"n\n", 1, twoRecords}, {"", 1, twoRecords}, {"y\n", 0, ""}};
    for (const auto& c : cases) {
        std::filesystem::remove_all(temporary);
        std::filesystem::create_directories(temporary);
        writeFile(folder / "veskaro.dat", twoRecords);
        step("edit1", "name,number\n");
        std::filesystem::remove(steps / "count");
        const testsupport::RunResult run = runDirTool({"edit"}, c.answer);
        EXPECT_EQ(run.status, c.status) << c.answer;
        // The question has to be the first thing on the error stream; what follows differs with
        // the answer.
        EXPECT_EQ(run.err.substr(0, question.size()), question) << run.err;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), c.after) << c.answer;
        // After a yes the list has been saved and is removed. After a refusal it is kept, as with
        // any edit that is not saved.
        EXPECT_EQ(keptEdits().size(), c.status == 0 ? 0u : 1u) << c.answer;
    }
}

TEST_F(EditTest, TheFieldRulesOfImportApply) {
    writeFile(folder / "veskaro.dat", twoRecords);
    // The name is 26 letters and 7 digits, 33 characters where 30 fit, and the number starts with
    // a euro sign.
    step("edit1", "name,number\nabcdefghijklmnopqrstuvwxyz0123456,\u20ac1\n");
    testsupport::RunResult run = runDirTool({"edit"}, "q\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.err.find("line 2, name: 33 characters, but 30 fit (--truncate cuts it)"), std::string::npos)
        << run.err;
    std::filesystem::remove_all(temporary);
    std::filesystem::create_directories(temporary);
    // The first run was left with "q", so its list and the count are cleared to let the second run
    // start from edit1 again.
    std::filesystem::remove(steps / "count");
    run = runDirTool({"edit", "--truncate", "--replace-with", "?"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Cutting at 30 keeps the 26 letters and "0123". The euro sign becomes the "?" given by the
    // option, which makes the number "?1".
    EXPECT_EQ(readFile(folder / "veskaro.dat"), record("abcdefghijklmnopqrstuvwxyz0123", "?1"));
}

// Waits for a file to appear, polling: the condition, not a time, ends the wait.
bool waitForFile(const std::filesystem::path& path) {
    // The limit only ends a wait that would never succeed. The steady clock is used so that a
    // change of the system time cannot shorten or stretch it.
    const auto deadline = std::chrono::steady_clock::now() + conditionTimeout;
    while (!std::filesystem::exists(path)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST_F(EditTest, ASecondWriterIsRefusedWhileAnEditRuns) {
    writeFile(folder / "veskaro.dat", twoRecords);
    writeFile(folder / "l.csv", "New,9\n");
    step("edit1", "name,number\nAnn,1\nBo,2\nEdited,3\n");
    // Makes the script stop after it has put edit1 in place, until release1 appears. The first
    // edit stays open for that long, and its lock with it.
    step("hold1", "");
    // The edit runs in a child of its own while the second writers try.
    const pid_t editor = ::fork();
    if (editor == 0) {
        // The child gets the null device for all three standard streams, so it cannot read the
        // test's input or mix its output with the test's.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // The child must not return into the test program, so a failure ends it with 127. The
        // alarm set next stays in force after exec and ends an edit that is never released; its
        // 120 seconds are longer than the 60 that waitForFile allows.
        if (::chdir(folder.c_str()) != 0) ::_exit(127);
        ::alarm(120);
        ::execl(TOLVAR_DIR_BINARY, TOLVAR_DIR_BINARY, "edit", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ASSERT_GT(editor, 0);
    // The script makes this file once it runs, and by then the first edit has taken the lock.
    // Trying earlier could let a second writer in first.
    const bool started = waitForFile(steps / "started1");
    if (started) {
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"add", "Cid", "3"}, {"remove", "Bo"}, {"sort"}, {"edit"},
              {"import", "l.csv", "--force"}, {"import", "l.csv", "--append"}}) {
            // Each of these would change the directory if it got through. The second edit has to
            // be refused before its editor starts, or it would disturb the script's run count.
            const testsupport::RunResult run = runDirTool(arguments);
            EXPECT_EQ(run.status, 1) << arguments[0];
            // The holder is named as /proc/locks tells it: the edit.
            EXPECT_EQ(run.err, "tolvar-dir: veskaro.dat: the lock on its folder . is held by process " +
                                   std::to_string(editor) + " (tolvar-dir); try again when it is free\n")
                << arguments[0];
        }
        // The first edit has not saved yet, so the old bytes show that none of the refused
        // commands wrote anything.
        EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords);
        // Readers are never held up.
        EXPECT_EQ(runDirTool({"export"}).out, twoRecordsCsv);
    }
    // The release and the wait for the child come before the check of started, so a test that
    // fails there does not leave a process behind.
    step("release1", "");
    int status = 0;
    ASSERT_EQ(::waitpid(editor, &status, 0), editor);
    ASSERT_TRUE(started);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The edit that held the lock saves normally after the others were refused, and none of their
    // records are in the result.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), twoRecords + record("Edited", "3"));
    // Once the first has finished the next goes through.
    EXPECT_EQ(runDirTool({"add", "Cid", "3"}).status, 0);
}

}  // namespace
}  // namespace dirtool
