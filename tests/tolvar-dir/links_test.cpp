// SPDX-License-Identifier: GPL-2.0-or-later
// The symbolic links tolvar-dir follows: a link that another user planted in
// a sticky folder that others may write is refused, whatever the machine's
// fs.protected_symlinks says, and so is a link whose target is no path.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// Checks which symbolic links the tool follows when it runs with more rights than the user who
// made the link. One fixture plants links in a sticky, world-writable folder that point into a
// private one, then compares the message and the contents of both folders after each command. The
// other tests cover how a path is walked: a trailing slash, a folder swapped in the middle of a
// write, and a /proc link to a deleted file. The planted links need root to make, so those tests
// are skipped for other users.
constexpr uid_t nobody = 65534;
const std::string secret = record("Secret", "1") + record("Hidden", "2");
const std::string secretList = "name,number\nSecret,1\n";

// A sticky folder everyone may write, beside a private folder of root's
// with a directory and a list in it.
class PlantedLinkTest : public testsupport::FolderTest {
protected:
    void SetUp() override {
        // GTEST_SKIP returns from SetUp at once, so the base SetUp has not run and folder is still
        // empty when TearDown is called.
        if (::geteuid() != 0) GTEST_SKIP() << "a link of another user is made by root";
        FolderTest::SetUp();
        ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
        sticky = folder / "sticky";
        hidden = folder / "private";
        std::filesystem::create_directories(sticky);
        std::filesystem::create_directories(hidden);
        // The mode is set by chmod because the umask cuts the mode of a newly made folder. 01777
        // is the sticky bit plus write permission for everyone, the two conditions of the refusal.
        ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
        // With 0700 the owner of a planted link could not open these files himself; root's run
        // could.
        ASSERT_EQ(::chmod(hidden.c_str(), 0700), 0);
        writeFile(hidden / "secret.dat", secret);
        writeFile(hidden / "secret.csv", secretList);
        // The program true exits at once with success and changes nothing, so a test that runs
        // edit never waits for a real editor.
        editor = std::make_unique<testsupport::ScopedVariable>("VISUAL", "true");
    }
    void TearDown() override {
        editor.reset();
        // GoogleTest calls TearDown after a skipped SetUp as well. An empty folder means the base
        // was never set up, so there is nothing for it to tear down.
        if (!folder.empty()) FolderTest::TearDown();
    }
    // The name must be free, as create_symlink throws when it exists. A failed ASSERT leaves only
    // this helper, not the test that called it.
    void plant(const std::string& name, const std::filesystem::path& target, uid_t owner) {
        std::filesystem::create_symlink(target, sticky / name);
        // lchown changes the link itself. chown would follow it, giving away the private file and
        // leaving the link root's own.
        ASSERT_EQ(::lchown((sticky / name).c_str(), owner, owner), 0);
    }
    // The tool starts inside the sticky folder, so the tests can use bare names and the message
    // calls that folder "."
    testsupport::RunResult runInSticky(const std::vector<std::string>& arguments) {
        return testsupport::runProgram(TOLVAR_DIR_BINARY, arguments, sticky);
    }
    std::filesystem::path sticky;
    std::filesystem::path hidden;
    // Held by pointer because the variable may be set only after the check for root has passed.
    std::unique_ptr<testsupport::ScopedVariable> editor;
};

// shown is the path as the command was given it, and link is the part of it that is the link. They
// differ when the link is a folder on the way: inside/secret.dat is shown, inside is the link. The
// 65534 in the text must match nobody.
std::string refusal(const std::string& shown, const std::string& link) {
    return "tolvar-dir: " + shown + ": the symbolic link " + link +
           " was made by another user (65534) in ., a sticky folder that others may write; such a link is "
           "followed only for its owner or the folder's owner, so it is not followed\n";
}

TEST_F(PlantedLinkTest, NoCommandFollowsALinkAnotherUserPlanted) {
    plant("veskaro.dat", hidden / "secret.dat", nobody);
    plant("l.csv", hidden / "secret.csv", nobody);
    plant("inside", hidden, nobody);
    // The links stand in each role a path can have: the directory changed or read, the list
    // imported, and the file written by import or export. --force is given where the target
    // exists, so that the refusal comes from the link and not from the existing file.
    const struct {
        std::vector<std::string> arguments;
        std::string shown;
        std::string link;
    } cases[] = {
        {{"add", "X", "1"}, "veskaro.dat", "veskaro.dat"},
        {{"remove", "Secret"}, "veskaro.dat", "veskaro.dat"},
        {{"sort"}, "veskaro.dat", "veskaro.dat"},
        {{"edit"}, "veskaro.dat", "veskaro.dat"},
        {{"import", "mine.csv", "--force"}, "veskaro.dat", "veskaro.dat"},
        {{"import", "l.csv", "-o", "new.dat"}, "l.csv", "l.csv"},
        {{"export"}, "veskaro.dat", "veskaro.dat"},
        {{"export", "mine.dat", "-o", "veskaro.dat", "--force"}, "veskaro.dat", "veskaro.dat"},
        {{"check"}, "veskaro.dat", "veskaro.dat"},
        {{"find", "secret"}, "veskaro.dat", "veskaro.dat"},
        // A link on the way to the file is a link followed too.
        {{"add", "X", "1", "inside/secret.dat"}, "inside/secret.dat", "inside"},
        {{"find", "secret", "inside/secret.dat"}, "inside/secret.dat", "inside"},
    };
    // These two are root's own plain files, so in the cases that name them the link is the only
    // thing to object to.
    writeFile(sticky / "mine.csv", "name,number\nMine,3\n");
    writeFile(sticky / "mine.dat", record("Mine", "3"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.front() + " " + c.shown);
        const testsupport::RunResult run = runInSticky(c.arguments);
        EXPECT_NE(run.status, 0);
        EXPECT_EQ(run.err, refusal(c.shown, c.link));
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(hidden / "secret.dat"), secret);
        // A new entry here would mean that a temporary file had been made through the link.
        EXPECT_EQ(folderEntries(hidden), (std::vector<std::string>{"secret.csv", "secret.dat"}));
        // new.dat is missing from the list on purpose: the import that names it must fail before
        // it creates its output.
        EXPECT_EQ(folderEntries(sticky),
                  (std::vector<std::string>{"inside", "l.csv", "mine.csv", "mine.dat", "veskaro.dat"}));
    }
}

TEST_F(PlantedLinkTest, ALinkOfTheFoldersOwnerOrOutsideAStickyFolderIsFollowed) {
    // The folder's owner (root here) may link in it.
    plant("veskaro.dat", hidden / "secret.dat", 0);
    const testsupport::RunResult added = runInSticky({"add", "X", "1"});
    EXPECT_EQ(added.status, 0) << added.err;
    EXPECT_EQ(readFile(hidden / "secret.dat"), secret + record("X", "1"));
    // The new contents go to the link's target. A tool that put its new file in the place of the
    // link would leave a plain file here and secret.dat unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(sticky / "veskaro.dat"));
    // A folder that is not sticky, or that others may not write, has no such rule.
    for (const mode_t mode : {0777, 01755}) {
        SCOPED_TRACE(mode);
        // Each mode lacks one half of the condition: 0777 has no sticky bit, and 01755 gives
        // others no write permission. Either way nobody's link is followed.
        ASSERT_EQ(::chmod(sticky.c_str(), mode), 0);
        // This removes the link and not its target, and frees the name for plant.
        std::filesystem::remove(sticky / "veskaro.dat");
        plant("veskaro.dat", hidden / "secret.dat", nobody);
        const testsupport::RunResult found = runInSticky({"find", "secret"});
        EXPECT_EQ(found.status, 0) << found.err;
        EXPECT_EQ(found.out, "Secret\t1\n");
    }
}

TEST_F(PlantedLinkTest, EditsTemporaryFilesPassNoPlantedLink) {
    // The directory itself is a plain file of root's, so a refusal can only come from the place of
    // the temporary list.
    writeFile(sticky / "veskaro.dat", record("Mine", "3"));
    plant("tmp", hidden, nobody);
    {
        // The folder for the edited list is reached through the planted link.
        const testsupport::ScopedVariable temporary("TMPDIR", (sticky / "tmp").string());
        const testsupport::RunResult run = runInSticky({"edit"});
        EXPECT_EQ(run.status, 1);
        // TMPDIR is an absolute path, so the message names the link and its folder in full, and
        // refusal() with its "." does not fit.
        const std::string link = (sticky / "tmp").string();
        EXPECT_EQ(run.err, "tolvar-dir: " + link + ": the symbolic link " + link + " was made by another user (65534) in " +
                               sticky.string() +
                               ", a sticky folder that others may write; such a link is followed only for its owner "
                               "or the folder's owner, so it is not followed\n");
        EXPECT_EQ(folderEntries(hidden), (std::vector<std::string>{"secret.csv", "secret.dat"}));
    }
    // The editor's list replaced by another user's link to root's list.
    const std::filesystem::path swap = folder / "swap";
    // The empty loop leaves f holding the last argument, the file to edit. The script removes it,
    // puts a link to root's list in its place and gives the link itself, by chown -h, to user
    // 65534.
    writeFile(swap, "#!/bin/sh\nfor f; do :; done\nrm \"$f\" && ln -s '" + (hidden / "secret.csv").string() +
                        "' \"$f\" && chown -h 65534 \"$f\"\n");
    ASSERT_EQ(::chmod(swap.c_str(), 0755), 0);
    // Now TMPDIR is the sticky folder itself, with no link on the way, so the edit gets as far as
    // the editor and the swap is met on reading the list back.
    const testsupport::ScopedVariable temporary("TMPDIR", sticky.string());
    const testsupport::ScopedVariable visual("VISUAL", swap.string());
    const testsupport::RunResult run = runInSticky({"edit"});
    EXPECT_EQ(run.status, 1);
    // Only the middle of the message is compared, because the test does not know the name of the
    // temporary file.
    EXPECT_NE(run.err.find(" was made by another user (65534) in " + sticky.string() + ", a sticky folder"),
              std::string::npos)
        << run.err;
    // Had the swapped list been read, the record here would be Secret and not Mine.
    EXPECT_EQ(readFile(sticky / "veskaro.dat"), record("Mine", "3"));
}

class PathWalkTest : public testsupport::FolderTest {};

// The walk keeps the kernel's reading of a path: "NAME/" is a folder.
TEST_F(PathWalkTest, ATrailingSlashNamesAFolder) {
    writeFile(folder / "veskaro.dat", record("Anna", "1"));
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"add", "Bo", "2", "veskaro.dat/"}, {"find", "ann", "veskaro.dat/"}}) {
        SCOPED_TRACE(arguments.front());
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_NE(run.status, 0);
        // If the slash were dropped, add would succeed and the file would grow by a record.
        EXPECT_EQ(run.err, "tolvar-dir: veskaro.dat/: Not a directory\n");
        EXPECT_EQ(readFile(folder / "veskaro.dat"), record("Anna", "1"));
    }
}

// A folder on the path swapped for a link while the new file is written:
// the file takes its place in the folder that was walked, never through the link.
TEST_F(PathWalkTest, AFolderSwappedForALinkMeanwhileIsNotFollowed) {
    std::filesystem::create_directories(folder / "sub");
    std::filesystem::create_directories(folder / "elsewhere");
    writeFile(folder / "sub" / "veskaro.dat", record("Anna", "1"));
    writeFile(folder / "elsewhere" / "veskaro.dat", record("Other", "2"));
    testsupport::ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
    // AddressSanitizer stops a program at its start when another library is loaded ahead of its
    // runtime, as the preloaded one is. This option turns that check off.
    testsupport::ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
    // The swap is set for the fsync call, when the new file has been started but has not yet taken
    // its place.
    testsupport::ScopedVariable at("TOLVAR_DIR_SWAP_AT", "fsync");
    testsupport::ScopedVariable swapped("TOLVAR_DIR_SWAP_FOLDER", (folder / "sub").string());
    testsupport::ScopedVariable target("TOLVAR_DIR_SWAP_TARGET", (folder / "elsewhere").string());
    const testsupport::RunResult run = runDirTool({"add", "Bo", "3", "sub/veskaro.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Shows that the swap really took place during the run; without it, an untouched elsewhere
    // would prove nothing.
    ASSERT_TRUE(std::filesystem::is_symlink(folder / "sub"));
    EXPECT_EQ(readFile(folder / "elsewhere" / "veskaro.dat"), record("Other", "2"));
    EXPECT_EQ(folderEntries(folder / "elsewhere"), std::vector<std::string>{"veskaro.dat"});
    // sub.old is the folder that was walked, under its new name. The finished file with both
    // records belongs there.
    EXPECT_EQ(readFile(folder / "sub.old" / "veskaro.dat"), record("Anna", "1") + record("Bo", "3"));
    EXPECT_EQ(folderEntries(folder / "sub.old"), std::vector<std::string>{"veskaro.dat"});
}

// A file held open by this test's process and then deleted: its /proc link
// reads "PATH (deleted)", which names no file.
class DeletedFileLinkTest : public testsupport::FolderTest {
protected:
    void TearDown() override {
        if (held >= 0) ::close(held);
        FolderTest::TearDown();
    }
    // The open descriptor keeps the deleted file's contents alive. The link names this process by
    // number, since /proc/self would mean the tool's own process once the tool opens it. held
    // keeps one descriptor, so call this once in a test. The check is an EXPECT because ASSERT
    // cannot be used in a function that returns a value.
    std::string holdDeleted(const std::string& name, const std::string& bytes) {
        writeFile(folder / name, bytes);
        held = ::open((folder / name).c_str(), O_RDONLY | O_CLOEXEC);
        EXPECT_GE(held, 0);
        std::filesystem::remove(folder / name);
        return "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(held);
    }
    int held = -1;
};

TEST_F(DeletedFileLinkTest, ALinkWhoseTargetIsNoPathIsNeverWritten) {
    const std::string link = holdDeleted("gone.dat", record("Gone", "1"));
    writeFile(folder / "l.csv", "name,number\nNew,9\n");
    const std::string message = "tolvar-dir: " + link + ": the symbolic link " + link + " leads to '" +
                                (folder / "gone.dat").string() +
                                " (deleted)', which is not a path to a file, so it is not followed\n";
    // The folder has no veskaro.dat, yet export must complain about the link, so the output path
    // has to be judged before a missing source is reported.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"add", "X", "1", link}, {"sort", link}, {"remove", "Gone", link},
          {"import", "l.csv", "-o", link, "--force"}, {"export", "-o", link, "--force"}}) {
        SCOPED_TRACE(arguments.front());
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_EQ(run.status, 1);
        EXPECT_EQ(run.err, message);
        // Taking the link's text as a path would create a file called "gone.dat (deleted)" in this
        // folder.
        EXPECT_EQ(folderEntries(folder), std::vector<std::string>{"l.csv"});
    }
}

// Reading may go through the link, because the kernel opens the held file itself without looking
// up the text. Writing is refused since a new file would need a real path to take its place.
TEST_F(DeletedFileLinkTest, AFileOnlyTheKernelCanReachIsStillRead) {
    const std::string link = holdDeleted("gone.dat", record("Gone", "1"));
    const testsupport::RunResult found = runDirTool({"find", "gone", link});
    EXPECT_EQ(found.status, 0) << found.err;
    EXPECT_EQ(found.out, "Gone\t1\n");
    const testsupport::RunResult exported = runDirTool({"export", link});
    EXPECT_EQ(exported.status, 0) << exported.err;
    EXPECT_EQ(exported.out, "name,number\nGone,1\n");
}

}  // namespace
}  // namespace dirtool
