// SPDX-License-Identifier: GPL-2.0-or-later
// Never losing a directory: links, file modes and owners, outputs that are
// not files, kills at each moment of a replace, and memory that does not
// grow with the input.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

using testsupport::ScopedVariable;

// An old directory that any rewrite would change.
const std::string oldDirectory = record("Old Ann", "1") + record("Old Bo", "2");

class SafetyTest : public testsupport::FolderTest {
protected:
    // There is no header, so each line becomes one record and the directory made from the list has
    // lines * 45 bytes.
    std::string bigList(std::size_t lines) {
        std::string csv;
        for (std::size_t i = 0; i < lines; ++i) csv += "Entry " + std::to_string(i) + "," + std::to_string(i) + "\n";
        return csv;
    }
};

TEST_F(SafetyTest, ALinkIsFollowedAndKept) {
    std::filesystem::create_directories(folder / "real");
    writeFile(folder / "real" / "target.dat", oldDirectory);
    // The target of a relative link is looked up from the link's own folder, so real/target.dat is
    // right here wherever the test runs.
    std::filesystem::create_symlink("real/target.dat", folder / "veskaro.dat");
    writeFile(folder / "l.csv", "New,9\n");
    // The order matters, as each command works on what the one before left: add puts Cid last,
    // remove takes Old Bo out, sort moves Cid before Old Ann, and import replaces both with New.
    const struct {
        std::vector<std::string> arguments;
        std::string after;
    } cases[] = {
        {{"add", "Cid", "3"}, oldDirectory + record("Cid", "3")},
        {{"remove", "Old Bo"}, record("Old Ann", "1") + record("Cid", "3")},
        {{"sort"}, record("Cid", "3") + record("Old Ann", "1")},
        {{"import", "l.csv", "--force"}, record("New", "9")},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 0) << c.arguments[0] << run.err;
        // A rename onto the link itself would put an ordinary file in its place and leave the
        // target as it was.
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "veskaro.dat")) << c.arguments[0];
        EXPECT_EQ(readFile(folder / "real" / "target.dat"), c.after) << c.arguments[0];
        EXPECT_EQ(folderEntries(folder / "real"), std::vector<std::string>{"target.dat"});
    }
    // export -o through a link replaces the file it names as well.
    std::filesystem::create_symlink("real/out.csv", folder / "out.csv");
    // real/out.csv does not exist yet, so the link leads nowhere until export creates the file at
    // its far end.
    ASSERT_EQ(runDirTool({"export", "-o", "out.csv"}).status, 0);
    EXPECT_TRUE(std::filesystem::is_symlink(folder / "out.csv"));
    EXPECT_EQ(readFile(folder / "real" / "out.csv"), "name,number\nNew,9\n");
}

TEST_F(SafetyTest, ModeAndOwnerAreKept) {
    writeFile(folder / "veskaro.dat", oldDirectory);
    ASSERT_EQ(::chmod((folder / "veskaro.dat").c_str(), 0640), 0);
    // Only root may give a file away, so owner and group are compared only then. They differ from
    // root's own, so a new file left with root's ids would show.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown((folder / "veskaro.dat").c_str(), 1234, 5678), 0);
    }
    writeFile(folder / "l.csv", "New,9\n");
    // The order counts here too: remove needs the Cid that add put in.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"add", "Cid", "3"}, {"sort"}, {"remove", "Cid"}, {"import", "l.csv", "--force"}}) {
        ASSERT_EQ(runDirTool(arguments).status, 0) << arguments[0];
        struct stat status {};
        ASSERT_EQ(::stat((folder / "veskaro.dat").c_str(), &status), 0);
        EXPECT_EQ(status.st_mode & 07777, 0640u) << arguments[0];
        if (root) {
            EXPECT_EQ(status.st_uid, 1234u) << arguments[0];
            EXPECT_EQ(status.st_gid, 5678u) << arguments[0];
        }
    }
}

TEST_F(SafetyTest, AnOutputThatIsNoFileIsRefusedEvenWithForce) {
    writeFile(folder / "l.csv", "New,9\n");
    writeFile(folder / "veskaro.dat", oldDirectory);
    // Opening a FIFO for writing waits until someone reads it. A command that opened the output
    // before looking at its kind would hang here instead of giving the message.
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0644), 0);
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_symlink("fifo", folder / "to-fifo");
    const bool root = ::geteuid() == 0;
    // For to-fifo the message names the link but gives the kind of what it leads to. add and sort
    // name the file they would rewrite as a plain argument, without -o.
    struct {
        std::vector<std::string> arguments;
        std::string output;
        std::string kind;
    } cases[] = {
        {{"import", "l.csv", "-o", "fifo", "--force"}, "fifo", "a FIFO"},
        {{"import", "l.csv", "-o", "to-fifo", "--force"}, "to-fifo", "a FIFO"},
        {{"import", "l.csv", "-o", "sub", "--force"}, "sub", "a folder"},
        {{"export", "-o", "fifo", "--force"}, "fifo", "a FIFO"},
        {{"add", "Cid", "3", "fifo"}, "fifo", "a FIFO"},
        {{"sort", "sub", "--force"}, "sub", "a folder"},
        {{"import", "l.csv", "-o", "/dev/full", "--force"}, "/dev/full", "a device"},
        {{"export", "-o", "/dev/null", "--force"}, "/dev/null", "a device"},
    };
    // Root could rename a file over /dev/full, which would break the device for the whole system.
    // Its state is kept here to compare after the runs.
    struct stat deviceBefore {};
    ASSERT_EQ(::stat("/dev/full", &deviceBefore), 0);
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.output;
        EXPECT_EQ(run.err, "tolvar-dir: " + c.output + ": " + c.kind + ", not an ordinary file: it is never replaced\n");
    }
    struct stat status {};
    // lstat looks at the name itself, so a FIFO replaced by a link to one would not pass.
    ASSERT_EQ(::lstat((folder / "fifo").c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "sub"));
    // Nothing was put into the folder named as the output either, neither a finished file nor a
    // temporary one.
    EXPECT_TRUE(std::filesystem::is_empty(folder / "sub"));
    struct stat deviceAfter {};
    ASSERT_EQ(::stat("/dev/full", &deviceAfter), 0);
    EXPECT_TRUE(S_ISCHR(deviceAfter.st_mode)) << (root ? "as root" : "");
    // The device number shows that the name still leads to the same device, the inode number that
    // the node was not made anew.
    EXPECT_EQ(deviceAfter.st_rdev, deviceBefore.st_rdev);
    EXPECT_EQ(deviceAfter.st_ino, deviceBefore.st_ino);
    EXPECT_EQ(readFile(folder / "veskaro.dat"), oldDirectory);
}

// One row is one run of import: the preloaded library gets call and signal through environment
// variables.
struct Interruption {
    const char* call;  // where the signal comes
    int signal;
    bool unnamedFiles;  // the file system offers unnamed temporary files
    bool temporaryMayStay;  // only SIGKILL with a name on disk may leave one
};

TEST_F(SafetyTest, AKillAtAnyMomentLeavesTheOldFileWhole) {
    // With unnamed files the new file has no name at fsync, gets one at linkat and loses it to the
    // target at rename. SIGKILL cannot be caught, so it may leave that name at rename but not at
    // fsync. Without unnamed files the name is there from the start, so SIGKILL may leave it at
    // fsync already. The other signals can be handled, so after them no name may stay.
    const Interruption interruptions[] = {
        {"fsync", SIGKILL, true, false},  {"fsync", SIGTERM, true, false}, {"fsync", SIGINT, true, false},
        {"linkat", SIGHUP, true, false},  {"rename", SIGTERM, true, false}, {"rename", SIGINT, true, false},
        {"rename", SIGHUP, true, false},  {"rename", SIGKILL, true, true},  {"fsync", SIGTERM, false, false},
        {"fsync", SIGINT, false, false},  {"rename", SIGHUP, false, false}, {"fsync", SIGKILL, false, true},
    };
    writeFile(folder / "big.csv", bigList(20000));
    for (const Interruption& at : interruptions) {
        const std::string label = std::string(at.call) + " signal " + std::to_string(at.signal) +
                                  (at.unnamedFiles ? "" : " without unnamed files");
        writeFile(folder / "veskaro.dat", oldDirectory);
        testsupport::RunResult run;
        {
            // The variables last only for this block, so the library is loaded into the tool's run
            // here and not into the plain import after the loop.
            ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
            // AddressSanitizer refuses to start when another library is loaded before its runtime,
            // which is what LD_PRELOAD does. This option turns that check off.
            ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
            ScopedVariable call("TOLVAR_DIR_KILL_AT", at.call);
            ScopedVariable signal("TOLVAR_DIR_KILL_SIGNAL", std::to_string(at.signal));
            // The variable is set in some rows only, but has to last until the run is over. An
            // object declared inside the if would be gone before runDirTool starts.
            std::unique_ptr<ScopedVariable> noTmpfile;
            if (!at.unnamedFiles) noTmpfile = std::make_unique<ScopedVariable>("TOLVAR_DIR_NO_TMPFILE", "1");
            run = runDirTool({"import", "big.csv", "--force"});
        }
        // Status -1 stands for an end by a signal. A program that catches SIGTERM, cleans up and
        // then exits with an ordinary status would fail here.
        EXPECT_EQ(run.status, -1) << label << ": the program was not killed: " << run.err;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), oldDirectory) << label;
        std::vector<std::string> entries = folderEntries(folder);
        if (at.temporaryMayStay) {
            // A name on disk at SIGKILL cannot be removed by anyone: it may stay, hidden.
            std::erase_if(entries, [](const std::string& e) { return e.rfind(".veskaro.dat.", 0) == 0; });
        }
        EXPECT_EQ(entries, (std::vector<std::string>{"big.csv", "veskaro.dat"})) << label;
        // The folder is read again because the filter above took the hidden names out of the
        // copied list only. They are deleted so that a later row which allows no leftover does not
        // fail for this one.
        for (const std::string& entry : folderEntries(folder)) {
            if (entry[0] == '.') std::filesystem::remove(folder / entry);
        }
    }
    // Unhindered, the same import goes through: the kill was the only obstacle.
    ASSERT_EQ(runDirTool({"import", "big.csv", "--force"}).status, 0);
    // 20,000 lines without a header make 20,000 records, 900,000 bytes in all.
    EXPECT_EQ(readFile(folder / "veskaro.dat").size(), 20000u * 45);
}

TEST_F(SafetyTest, WithoutUnnamedFilesTheReplaceStillWorks) {
    writeFile(folder / "veskaro.dat", oldDirectory);
    ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
    ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
    // No call to kill at is named, so the preloaded library only takes the unnamed files away. The
    // replace then has to go by way of a named temporary file, and the listing below shows that
    // its name is gone at the end.
    ScopedVariable noTmpfile("TOLVAR_DIR_NO_TMPFILE", "1");
    const testsupport::RunResult run = runDirTool({"add", "Cid", "3"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(folder / "veskaro.dat"), oldDirectory + record("Cid", "3"));
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"veskaro.dat"});
}

// A write that takes 0 bytes gets no further, so a loop that simply tried again would never end.
TEST_F(SafetyTest, AWriteThatTakesNothingEndsAsAFullDisk) {
    // Out of order, so that sort has to write.
    const std::string unsorted = record("Old Bo", "2") + record("Old Ann", "1");
    writeFile(folder / "veskaro.dat", unsorted);
    writeFile(folder / "l.csv", "New,9\n");
    const struct {
        std::vector<std::string> arguments;
        std::string messageStart;  // before the reason
    } cases[] = {
        {{"import", "l.csv", "-o", "new.dat"}, "tolvar-dir: new.dat: "},
        {{"add", "Cid", "3"}, "tolvar-dir: veskaro.dat: "},
        {{"sort"}, "tolvar-dir: veskaro.dat: "},
        {{"export", "-o", "out.csv"}, "tolvar-dir: out.csv: "},
        // The list for the editor is written before the editor starts.
        {{"edit"}, "tolvar-dir: " + folder.string() + "/tolvar-dir-edit-"},
    };
    // Should edit get as far as its editor, true ends at once and changes nothing, so the test
    // does not wait for anyone.
    ScopedVariable editor("VISUAL", "true");
    // With TMPDIR set to the folder, the start of edit's message is known in advance, and a list
    // left behind by edit would show in the folder's listing.
    ScopedVariable temporary("TMPDIR", folder.string());
    for (const auto& c : cases) {
        testsupport::RunResult run;
        {
            ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
            ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
            ScopedVariable zero("TOLVAR_DIR_ZERO_WRITES", "1");
            run = runDirTool(c.arguments);
        }
        const std::string reason = ": No space left on device\n";
        EXPECT_EQ(run.status, 1) << c.arguments[0] << ": " << run.err;
        // rfind from position 0 can match only at the very start, so this asks whether the message
        // begins with messageStart. The middle is not compared, because edit's file name goes on
        // after the known part.
        EXPECT_EQ(run.err.rfind(c.messageStart, 0), 0u) << run.err;
        // This has to stop the test: with a shorter message the subtraction below would wrap round
        // to a huge position, and substr would throw.
        ASSERT_GE(run.err.size(), reason.size()) << c.arguments[0];
        EXPECT_EQ(run.err.substr(run.err.size() - reason.size()), reason);
        EXPECT_EQ(run.out, "") << c.arguments[0];
        EXPECT_EQ(readFile(folder / "veskaro.dat"), unsorted) << c.arguments[0];
        EXPECT_EQ(folderEntries(folder), (std::vector<std::string>{"l.csv", "veskaro.dat"})) << c.arguments[0];
    }
}

TEST_F(SafetyTest, ImportMemoryDoesNotGrowWithTheInput) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping grows with every allocation";
#else
    // The figure is written beside the folder, not in it, so that it does not mix with the files
    // under test.
    const std::filesystem::path peakFile = folder.parent_path() / (folder.filename().string() + "-peak");
    // The probe gets the file for its figure first, then the program to run with its arguments. An
    // empty file gives 0 instead of an exception from stol.
    const auto peakOf = [&](const std::string& list, const std::string& output) {
        const testsupport::RunResult run = testsupport::runProgram(
            TOLVAR_DIR_RSS_PROBE, {peakFile.string(), TOLVAR_DIR_BINARY, "import", list, "-o", output}, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        const std::string peak = readFile(peakFile);
        std::filesystem::remove(peakFile);
        return peak.empty() ? 0L : std::stol(peak);
    };
    writeFile(folder / "small.csv", bigList(1000));
    // The small run measures what the program needs whatever the input is; only the growth beyond
    // it is judged.
    const long small = peakOf("small.csv", "small.dat");
    {
        // About 30 MB of list, 45 MB of directory.
        std::ofstream big(folder / "big.csv", std::ios::binary);
        for (int i = 0; i < 1'000'000; ++i) big << "Entry number " << i << ",555-" << i << '\n';
    }
    // The stream went out of scope with the block above, so the whole list is on disk before the
    // tool reads it.
    const long large = peakOf("big.csv", "big.dat");
    ASSERT_EQ(std::filesystem::file_size(folder / "big.dat"), 1'000'000u * 45);
    // A measurement that failed gives 0. Without this line, two failed ones would have a
    // difference of 0 and pass the limit below.
    EXPECT_GT(small, 0);
    // The buffers are a few hundred KiB whatever the input: a copy of the input would be tens of MB.
    EXPECT_LT(large - small, 4 * 1024) << "small: " << small << " KiB, large: " << large << " KiB";
#endif
}

TEST_F(SafetyTest, ImportMemoryDoesNotGrowWithTheFilesOfAFolder) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping grows with every allocation";
#else
    const std::filesystem::path peakFile = folder.parent_path() / (folder.filename().string() + "-peak");
    // Each file holds one contact and makes one record of 45 bytes, so 1,000 files give 45,000
    // bytes and 100,000 give 4,500,000. Only the number of files grows, not their size.
    const auto peakOf = [&](const std::string& cards, int files) {
        std::filesystem::create_directory(folder / cards);
        for (int i = 0; i < files; ++i) {
            std::ofstream file(folder / cards / ("contact-" + std::to_string(i) + ".vcf"), std::ios::binary);
            file << "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Entry number " << i << "\r\nTEL:555-" << i << "\r\nEND:VCARD\r\n";
        }
        const testsupport::RunResult run = testsupport::runProgram(
            TOLVAR_DIR_RSS_PROBE, {peakFile.string(), TOLVAR_DIR_BINARY, "import", cards, "-o", cards + ".dat"}, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(std::filesystem::file_size(folder / (cards + ".dat")), static_cast<std::uintmax_t>(files) * 45);
        const std::string peak = readFile(peakFile);
        std::filesystem::remove(peakFile);
        // The cards are removed after the measurement, so the files of the small run are gone
        // before the large one starts.
        std::filesystem::remove_all(folder / cards);
        return peak.empty() ? 0L : std::stol(peak);
    };
    const long small = peakOf("few", 1000);
    const long large = peakOf("many", 100'000);
    EXPECT_GT(small, 0);
    // The names of 100,000 files kept at once would take several MB.
    EXPECT_LT(large - small, 1024) << "small: " << small << " KiB, large: " << large << " KiB";
#endif
}

TEST_F(SafetyTest, RemoveMemoryDoesNotGrowWithTheRecordsRemoved) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's own bookkeeping grows with every allocation";
#else
    const std::filesystem::path peakFile = folder.parent_path() / (folder.filename().string() + "-peak");
    // The pattern "entry" matches every "Entry N" whatever the case, so the file stays but ends
    // with 0 bytes. --yes answers the question that remove would otherwise ask.
    const auto peakOf = [&](const std::string& directory, std::size_t records) {
        {
            std::ofstream file(folder / directory, std::ios::binary);
            for (std::size_t i = 0; i < records; ++i) file << record("Entry " + std::to_string(i), "1");
        }
        const testsupport::RunResult run = testsupport::runProgram(
            TOLVAR_DIR_RSS_PROBE,
            {peakFile.string(), TOLVAR_DIR_BINARY, "remove", "--matching", "entry", "--yes", directory}, folder);
        EXPECT_EQ(run.status, 0) << run.err;
        // A run that removed only part of the records would use less memory for the wrong reason;
        // an empty file rules that out.
        EXPECT_EQ(std::filesystem::file_size(folder / directory), 0u);
        const std::string peak = readFile(peakFile);
        std::filesystem::remove(peakFile);
        return peak.empty() ? 0L : std::stol(peak);
    };
    const long small = peakOf("small.dat", 1000);
    // Every one of 1,000,000 records goes: a listing of them held in memory would be about 40 MB.
    const long large = peakOf("large.dat", 1'000'000);
    EXPECT_GT(small, 0);
    EXPECT_LT(large - small, 4 * 1024) << "small: " << small << " KiB, large: " << large << " KiB";
#endif
}

TEST_F(SafetyTest, AFullDirectoryTakesNoMoreRecords) {
    // As many records as the search reads, as a sparse file of zero bytes.
    const std::uintmax_t full = 16'777'215ull * 45;
    writeFile(folder / "veskaro.dat", "");
    // resize_file changes only a file that exists, hence the empty one written first. The added
    // bytes read as zeros, and records of zeros count like others, as the message shows.
    std::filesystem::resize_file(folder / "veskaro.dat", full);
    const testsupport::RunResult run = runDirTool({"add", "Ann", "1"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: veskaro.dat: it holds 16777215 records already, the most the search reads\n");
    // The size alone is compared; one more record would add 45 bytes, and reading the whole file
    // back would take some 755 MB of memory.
    EXPECT_EQ(std::filesystem::file_size(folder / "veskaro.dat"), full);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"veskaro.dat"});
}

TEST_F(SafetyTest, MemoryRunningOutIsAMessageAndStatusOne) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer cannot run under an address space limit";
#else
    // sort holds the records in memory: 90 MB of them in 64 MB of address space cannot fit.
    const std::uintmax_t size = 2'000'000ull * 45;
    writeFile(folder / "veskaro.dat", "");
    std::filesystem::resize_file(folder / "veskaro.dat", size);
    // The limit of 67,108,864 bytes is 64 MiB and covers the whole address space of the tool, its
    // code and libraries included.
    const testsupport::RunResult run = testsupport::runProgram(
        "/usr/bin/prlimit", {"--as=67108864", TOLVAR_DIR_BINARY, "sort"}, folder);
    // A failed allocation that nobody catches would abort the program, which is an end by a signal
    // and not status 1.
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: out of memory\n");
    EXPECT_EQ(std::filesystem::file_size(folder / "veskaro.dat"), size);
    EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"veskaro.dat"});
#endif
}

}  // namespace
}  // namespace dirtool
