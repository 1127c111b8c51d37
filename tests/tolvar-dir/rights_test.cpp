// SPDX-License-Identifier: GPL-2.0-or-later
// What a command may write: never its own input, never a file with other
// names, never a file the caller may not write or whose owner or group a
// new file could not keep.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// Two records of 45 bytes. The unnamed namespace keeps this constant apart from those of the same
// name in the other test files.
const std::string oldDirectory = record("Old Ann", "1") + record("Old Bo", "2");
const std::string list = "name,number\nNew,9\n";

class RightsTest : public testsupport::FolderTest {};

TEST_F(RightsTest, ForceNeverMakesTheInputItsOutput) {
    const std::string importMessage = ": it is the list being imported, which is never written over while it is read\n";
    const std::string exportMessage =
        ": it is the directory being exported, which is never written over while it is read\n";
    // The cases go from the same path to a symbolic link and a hard link, on the output side and
    // on the input side. Comparing path strings would catch only the first, and resolving symbolic
    // links would still miss a hard link, which has a path of its own and shares only the inode.
    const struct {
        std::vector<std::string> arguments;
        std::string output;  // as named on the command line
        std::string message;
    } cases[] = {
        {{"import", "p.csv", "-o", "p.csv", "--force"}, "p.csv", importMessage},
        {{"import", "p.csv", "-o", "to-p.csv", "--force"}, "to-p.csv", importMessage},
        {{"import", "p.csv", "-o", "also-p.csv", "--force"}, "also-p.csv", importMessage},
        {{"import", "to-p.csv", "-o", "p.csv", "--force"}, "p.csv", importMessage},
        {{"export", "-o", "veskaro.dat", "--force"}, "veskaro.dat", exportMessage},
        {{"export", "-o", "to-veskaro.dat", "--force"}, "to-veskaro.dat", exportMessage},
        {{"export", "also-veskaro.dat", "-o", "veskaro.dat", "--force"}, "veskaro.dat", exportMessage},
    };
    for (const auto& c : cases) {
        // Each case starts from an empty folder, since create_symlink and create_hard_link throw
        // when the name is taken already.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        writeFile(folder / "p.csv", list);
        writeFile(folder / "veskaro.dat", oldDirectory);
        // The same files by other names: a symbolic link and a hard link each.
        std::filesystem::create_symlink("p.csv", folder / "to-p.csv");
        std::filesystem::create_hard_link(folder / "p.csv", folder / "also-p.csv");
        std::filesystem::create_symlink("veskaro.dat", folder / "to-veskaro.dat");
        std::filesystem::create_hard_link(folder / "veskaro.dat", folder / "also-veskaro.dat");
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 1) << c.output;
        // The message names the output as it was typed, such as to-p.csv, not the file the link
        // leads to.
        EXPECT_EQ(run.err, "tolvar-dir: " + c.output + c.message);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(readFile(folder / "p.csv"), list) << c.output;
        EXPECT_EQ(readFile(folder / "veskaro.dat"), oldDirectory) << c.output;
        // Contents alone would not show a replace that wrote the same bytes. A file renamed over
        // to-p.csv would end the symbolic link, and one renamed over p.csv would bring its link
        // count down to 1.
        EXPECT_TRUE(std::filesystem::is_symlink(folder / "to-p.csv"));
        EXPECT_EQ(std::filesystem::hard_link_count(folder / "p.csv"), 2u);
    }
}

TEST_F(RightsTest, AFileWithOtherNamesIsNotReplaced) {
    writeFile(folder / "veskaro.dat", oldDirectory);
    writeFile(folder / "l.csv", list);
    std::filesystem::create_hard_link(folder / "veskaro.dat", folder / "other.dat");
    const std::string message = "tolvar-dir: veskaro.dat: it has 2 names (hard links); a new file in its place would "
                                "leave the old records under the others, so it is not replaced\n";
    // An editor that changes nothing, should edit get as far as running one.
    const testsupport::ScopedVariable editor("VISUAL", "true");
    // The first list spells out its type so that the element type of the braced list can be
    // deduced; the others are converted to it. Import brings --force along, so that the links are
    // the reason for the refusal and not the mere existence of the file.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"add", "Cid", "3"}, {"remove", "Old Bo"}, {"sort"}, {"edit"},
          {"import", "l.csv", "--force"}}) {
        const testsupport::RunResult run = runDirTool(arguments);
        EXPECT_EQ(run.status, 1) << arguments[0];
        EXPECT_EQ(run.err, message) << arguments[0];
    }
    // One look after the loop is enough: a command that replaced the file would cut the link count
    // to 1, and the next command would no longer give the message about 2 names.
    EXPECT_EQ(readFile(folder / "veskaro.dat"), oldDirectory);
    EXPECT_EQ(std::filesystem::hard_link_count(folder / "veskaro.dat"), 2u);
}

// runAsNobody writes the same two numbers out in its --reuid and --regid arguments. Change them
// together, or the files made for nobody would belong to someone other than the user who runs the
// tool.
constexpr uid_t nobody = 65534;
constexpr gid_t nogroup = 65534;

// A folder everyone may write, and a copy of the tool that nobody can run:
// the build folder may lie where nobody cannot reach it (a clone in a 0700
// home folder).
class AsNobodyTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The skip returns from SetUp with base still empty, and TearDown runs all the same.
        if (::geteuid() != 0) GTEST_SKIP() << "switching to the user nobody needs root";
        std::string pattern = "/tmp/tolvar-dir-rights-XXXXXX";
        // mkdtemp writes the chosen name over the X's, so it needs a buffer it may change. base is
        // set only after it succeeds, so that TearDown removes nothing this test did not make.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        base = pattern;
        // mkdtemp makes the folder with mode 0700, which would keep nobody from reaching the
        // binary and the work folder inside.
        ASSERT_EQ(::chmod(base.c_str(), 0755), 0);
        binary = base / "tolvar-dir";
        std::filesystem::copy_file(TOLVAR_DIR_BINARY, binary);
        ASSERT_EQ(::chmod(binary.c_str(), 0755), 0);
        folder = base / "work";
        std::filesystem::create_directories(folder);
        // The umask cuts the rights of a folder being created but not those set by chmod. With
        // 0777 nobody may create, rename and remove files here, so a refusal has to come from the
        // rights of the file itself.
        ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
    }
    void TearDown() override {
        if (!base.empty()) std::filesystem::remove_all(base);
    }
    // setpriv takes its own options first, then the program and that program's arguments.
    // --clear-groups drops root's supplementary groups; if group 0 stayed among them, the
    // other-group.dat case would no longer meet a foreign group.
    testsupport::RunResult runAsNobody(const std::vector<std::string>& arguments) {
        std::vector<std::string> all = {"--reuid=65534", "--regid=65534", "--clear-groups", binary.string()};
        all.insert(all.end(), arguments.begin(), arguments.end());
        return testsupport::runProgram("/usr/bin/setpriv", all, folder);
    }
    // The mode is set last, after the owner, because chown may clear set-user-ID and set-group-ID
    // bits. chmod also makes the mode exact whatever the umask is.
    void makeFile(const std::string& name, uid_t owner, gid_t group, mode_t mode) {
        writeFile(folder / name, oldDirectory);
        ASSERT_EQ(::chown((folder / name).c_str(), owner, group), 0);
        ASSERT_EQ(::chmod((folder / name).c_str(), mode), 0);
    }

    std::filesystem::path base;
    std::filesystem::path binary;
    std::filesystem::path folder;
};

TEST_F(AsNobodyTest, AFileTheCallerMayNotKeepAsItIsIsNotReplaced) {
    // In a folder open to all, a rename would succeed in each of these cases, so the tool has to
    // look at the file. read-only.dat denies writing to its owner, and roots.dat gives others only
    // reading. roots-open.dat can be written, but a new file would belong to nobody instead of
    // user 0. other-group.dat belongs to nobody, who is not in group 0 and so cannot give a new
    // file that group.
    const struct {
        std::string name;
        uid_t owner;
        gid_t group;
        mode_t mode;
        std::string message;
    } cases[] = {
        {"read-only.dat", nobody, nogroup, 0444,
         "Permission denied: you may not write to the file itself, so it is not replaced"},
        {"roots.dat", 0, 0, 0644, "Permission denied: you may not write to the file itself, so it is not replaced"},
        {"roots-open.dat", 0, nogroup, 0666,
         "it belongs to another user (0), and a new file in its place would be yours; it is not replaced"},
        {"other-group.dat", nobody, 0, 0664,
         "its group (0) is not one of yours, and a new file in its place could not keep it; it is not replaced"},
    };
    for (const auto& c : cases) {
        makeFile(c.name, c.owner, c.group, c.mode);
        // The three commands run on the same file, which a refusal must leave as makeFile made it.
        for (const std::vector<std::string>& arguments :
             {std::vector<std::string>{"add", "Cid", "3", c.name}, {"sort", c.name}, {"remove", "Old Bo", c.name}}) {
            const testsupport::RunResult run = runAsNobody(arguments);
            EXPECT_EQ(run.status, 1) << c.name << " " << arguments[0];
            EXPECT_EQ(run.err, "tolvar-dir: " + c.name + ": " + c.message + "\n") << arguments[0];
        }
        struct stat status {};
        ASSERT_EQ(::stat((folder / c.name).c_str(), &status), 0);
        EXPECT_EQ(readFile(folder / c.name), oldDirectory) << c.name;
        EXPECT_EQ(status.st_uid, c.owner) << c.name;
        EXPECT_EQ(status.st_gid, c.group) << c.name;
        // st_mode also holds the file type. The mask keeps the permission, set-ID and sticky bits:
        // an ordinary file with mode 0444 has 0100444, which gives 0444.
        EXPECT_EQ(status.st_mode & 07777, c.mode) << c.name;
    }
}

TEST_F(AsNobodyTest, TheCallersOwnFileIsReplacedAndKeepsItsMode) {
    // 0640 is not what a new file gets under the common umask 022, which gives 0644, so finding it
    // afterwards means that it was carried over.
    makeFile("own.dat", nobody, nogroup, 0640);
    const testsupport::RunResult run = runAsNobody({"add", "Cid", "3", "own.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(readFile(folder / "own.dat"), oldDirectory + record("Cid", "3"));
    struct stat status {};
    ASSERT_EQ(::stat((folder / "own.dat").c_str(), &status), 0);
    EXPECT_EQ(status.st_uid, nobody);
    EXPECT_EQ(status.st_gid, nogroup);
    EXPECT_EQ(status.st_mode & 07777, 0640u);
}

}  // namespace
}  // namespace dirtool
