// SPDX-License-Identifier: GPL-2.0-or-later
// Bad usage, help, and the check command, through the built tool.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

// Runs the built tool as a user would, in a fresh folder per test, and compares its exit status,
// standard output and standard error with the expected text. The UsageTest cases cover refused
// arguments, help, lost output and the way messages are written. The CheckTest cases write
// directory files byte by byte, mostly with record, and compare the report of the check command.
// Status 0 means success, 1 a failure or problems found, and 2 bad usage. Commands given no file
// name work on veskaro.dat in the folder.
class UsageTest : public testsupport::FolderTest {};

TEST_F(UsageTest, BadUsageIsExplainedWithStatusTwo) {
    // The hint names the command whose help to read, or the bare tool while no valid command is
    // known. The replacement ☺ is refused even though the check report shows byte 0x01 as that
    // character.
    const struct {
        std::vector<std::string> arguments;
        std::string message;
        std::string hint;
    } cases[] = {
        {{}, "no command given", "tolvar-dir"},
        {{"frob"}, "unknown command 'frob'", "tolvar-dir"},
        {{"--force"}, "unknown command '--force'", "tolvar-dir"},
        {{"import"}, "import needs a list: a CSV or vCard file, or a folder of vCard files", "tolvar-dir import"},
        {{"import", "a.csv", "b.csv"}, "too many arguments for import: 'b.csv'", "tolvar-dir import"},
        {{"import", "a.csv", "-o"}, "-o needs a file name", "tolvar-dir import"},
        {{"import", "a.csv", "--output="}, "--output needs a file name", "tolvar-dir import"},
        {{"import", "a.csv", "--replace-with"}, "--replace-with needs a character", "tolvar-dir import"},
        {{"import", "a.csv", "--replace-with", "ab"},
         "--replace-with takes one character that code page 437 shows, not 'ab'", "tolvar-dir import"},
        {{"import", "a.csv", "--replace-with", "\u20ac"},
         "--replace-with takes one character that code page 437 shows, not '\u20ac'", "tolvar-dir import"},
        {{"import", "a.csv", "--replace-with", "\u263a"},
         "--replace-with takes one character that code page 437 shows, not '\u263a'", "tolvar-dir import"},
        {{"import", "a.csv", "--replace-with="},
         "--replace-with takes one character that code page 437 shows, not ''", "tolvar-dir import"},
        {{"import", "a.csv", "--bogus"}, "unknown option '--bogus' for import", "tolvar-dir import"},
        {{"import", "a.csv", "--force=yes"}, "--force takes no value", "tolvar-dir import"},
        {{"import", "a.csv", "--truncate="}, "--truncate takes no value", "tolvar-dir import"},
        {{"check", "--help=yes"}, "--help takes no value", "tolvar-dir check"},
        {{"remove", "x", "--yes=no"}, "--yes takes no value", "tolvar-dir remove"},
        {{"check", "--force=yes"}, "unknown option '--force=yes' for check", "tolvar-dir check"},
        // A repeated option that takes a value is refused, never read as an operand.
        {{"remove", "--matching", "ann", "--matching", "bob"}, "--matching given twice", "tolvar-dir remove"},
        {{"remove", "--matching=ann", "--matching=bob"}, "--matching given twice", "tolvar-dir remove"},
        {{"import", "a.csv", "-o", "a.dat", "--output", "b.dat"}, "--output given twice", "tolvar-dir import"},
        {{"import", "a.csv", "-o", "a.dat", "-o", "b.dat"}, "-o given twice", "tolvar-dir import"},
        {{"import", "a.csv", "--delimiter", ";", "--delimiter=,"}, "--delimiter given twice", "tolvar-dir import"},
        {{"import", "a.csv", "--replace-with", "?", "--replace-with", "#"}, "--replace-with given twice",
         "tolvar-dir import"},
        {{"import", "a.csv", "--format", "csv", "--format=vcard"}, "--format given twice", "tolvar-dir import"},
        {{"import", "a.csv", "--header", "--no-header"}, "--header and --no-header exclude each other",
         "tolvar-dir import"},
        // Options that mean nothing for cards are refused, not passed over.
        {{"import", "a.vcf", "--format", "vcard", "--delimiter", ";"},
         "--delimiter is for CSV lists and means nothing for vCards (--format vcard)", "tolvar-dir import"},
        {{"import", "a.vcf", "--name-column", "2", "--format=vcard"},
         "--name-column is for CSV lists and means nothing for vCards (--format vcard)", "tolvar-dir import"},
        {{"import", "a.vcf", "--format", "vcard", "--number-column=Tel"},
         "--number-column is for CSV lists and means nothing for vCards (--format vcard)", "tolvar-dir import"},
        {{"import", "a.vcf", "--no-header", "--format", "vcard"},
         "--no-header is for CSV lists and means nothing for vCards (--format vcard)", "tolvar-dir import"},
        {{"export", "--format", "vcard", "--bom"}, "--bom is for CSV lists; vCards are UTF-8 without one (--format vcard)",
         "tolvar-dir export"},
        {{"export", "--format", "vcard", "--delimiter", ";"}, "unknown option '--delimiter' for export",
         "tolvar-dir export"},
        {{"export", "--bom=yes"}, "--bom takes no value", "tolvar-dir export"},
        {{"find", "--number", "--base-letters", "1"}, "--base-letters compares names, but --number looks in the numbers",
         "tolvar-dir find"},
        {{"export", "--truncate"}, "unknown option '--truncate' for export", "tolvar-dir export"},
        {{"export", "--replace-with", "?"}, "unknown option '--replace-with' for export", "tolvar-dir export"},
        {{"export", "a.dat", "b.dat"}, "too many arguments for export: 'b.dat'", "tolvar-dir export"},
        {{"check", "-o", "x"}, "unknown option '-o' for check", "tolvar-dir check"},
        {{"check", "--force"}, "unknown option '--force' for check", "tolvar-dir check"},
        {{"check", "a.dat", "b.dat"}, "too many arguments for check: 'b.dat'", "tolvar-dir check"},
    };
    // None of the files named in the arguments exist, so status 2 with these messages also shows
    // that usage is judged before any file is opened.
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        const std::string expected = "tolvar-dir: " + c.message + "\nTry '" + c.hint + " --help'.\n";
        EXPECT_EQ(run.status, 2) << c.message;
        EXPECT_EQ(run.err, expected);
        EXPECT_EQ(run.out, "") << c.message;
        // A refused command must not leave an output file behind, not even an empty one.
        EXPECT_TRUE(folderEntries(folder).empty()) << c.message;
    }
}

TEST_F(UsageTest, HelpGoesToStandardOutput) {
    const struct {
        // Only the first line of the help is compared, so the text below it can change without
        // touching this table. The case with a.csv names a file that does not exist: help wins
        // over running the command.
        std::vector<std::string> arguments;
        std::string firstLine;
    } cases[] = {
        {{"--help"}, "Usage: tolvar-dir COMMAND [ARGUMENTS]"},
        {{"-h"}, "Usage: tolvar-dir COMMAND [ARGUMENTS]"},
        {{"import", "--help"}, "Usage: tolvar-dir import LIST [-o FILE] [--force | --append] [--skip-bad]"},
        {{"import", "a.csv", "-h"}, "Usage: tolvar-dir import LIST [-o FILE] [--force | --append] [--skip-bad]"},
        {{"export", "--help"}, "Usage: tolvar-dir export [FILE] [-o FILE.csv] [--force]"},
        {{"check", "-h"}, "Usage: tolvar-dir check [FILE]"},
    };
    for (const auto& c : cases) {
        const testsupport::RunResult run = runDirTool(c.arguments);
        EXPECT_EQ(run.status, 0) << c.firstLine;
        EXPECT_EQ(run.out.substr(0, run.out.find('\n')), c.firstLine);
        EXPECT_EQ(run.err, "") << c.firstLine;
        EXPECT_TRUE(folderEntries(folder).empty()) << c.firstLine;
    }
}

TEST_F(UsageTest, AFileNamedLikeAnOptionFollowsTheDoubleDash) {
    // Without the double dash the leading '-' would make this name an option. The option -o has to
    // come before the dash for the same reason.
    writeFile(folder / "-list.csv", "Ann,1\n");
    const testsupport::RunResult run = runDirTool({"import", "-o", "d.dat", "--", "-list.csv"});
    EXPECT_EQ(run.status, 0) << run.err;
    // Spelled out instead of built with record, so the layout itself is checked: Ann and 27
    // blanks, then 1 and 14 blanks, 45 bytes in all.
    EXPECT_EQ(testsupport::readFile(folder / "d.dat"), "Ann                           1              ");
}

TEST_F(UsageTest, RepeatedFlagsAreHonoured) {
    writeFile(folder / "list.csv", "name,number\nAnnabella Christina Bergqvist-Lindgren,1\n");
    // Giving a flag twice changes nothing, unlike options that take a value, which are refused
    // when repeated. The cut falls just after the hyphen: 9 + 1 + 9 + 1 + 10 = 30 characters.
    const testsupport::RunResult run = runDirTool(
        {"import", "list.csv", "--truncate", "--truncate", "--header", "--header", "-o", "d.dat"});
    EXPECT_EQ(run.status, 0) << run.err;
    // The name cut to its 30 characters, the header line not taken as a record.
    EXPECT_EQ(testsupport::readFile(folder / "d.dat"), record("Annabella Christina Bergqvist-", "1"));
}

TEST_F(UsageTest, AnOutputThatCannotBeWrittenFailsEveryCommand) {
    // Writing to /dev/full always fails with ENOSPC, which is where this wording comes from.
    const std::string writeError = "tolvar-dir: write error: No space left on device\n";
    const struct {
        std::vector<std::string> arguments;
        int status;
        std::string err;
        bool written;  // out.dat holds the imported record afterwards
    } cases[] = {
        {{"--version"}, 1, writeError, false},
        {{"--help"}, 1, writeError, false},
        {{"check", "--help"}, 1, writeError, false},
        {{"check"}, 1, writeError, false},
        {{"check", "partial.dat"}, 1, writeError, false},  // a failed check stays a failure
        {{"export"}, 1, writeError, false},
        {{"add", "Cid", "3", "other.dat"}, 1, writeError, false},
        {{"sort", "other.dat"}, 1, writeError, false},
        {{"remove", "Bo", "other.dat"}, 1, writeError, false},
        // The command's own work is done; only its report is lost.
        {{"import", "l.csv", "-o", "out.dat"}, 1, writeError, true},
        // Bad usage writes nothing to standard output.
        {{"frob"}, 2, "tolvar-dir: unknown command 'frob'\nTry 'tolvar-dir --help'.\n", false},
    };
    // The files are written anew for each case because add, sort and remove may change them. The
    // records in other.dat are out of order, so sort has something to do, and partial.dat is one
    // full record and a stray byte.
    for (const auto& c : cases) {
        writeFile(folder / "veskaro.dat", record("Ann", "1") + record("Bo", "2"));
        writeFile(folder / "other.dat", record("Bo", "2") + record("Ann", "1"));
        writeFile(folder / "partial.dat", record("Ann", "1") + "x");
        writeFile(folder / "l.csv", "New,9\n");
        // Removed first so that the existence check below speaks of this run alone; removing a
        // file that is not there is no error.
        std::filesystem::remove(folder / "out.dat");
        const testsupport::RunResult run = runDirToolInto("/dev/full", c.arguments);
        EXPECT_EQ(run.status, c.status) << c.arguments[0];
        EXPECT_EQ(run.err, c.err) << c.arguments[0];
        EXPECT_EQ(std::filesystem::exists(folder / "out.dat"), c.written) << c.arguments[0];
        if (c.written) {
            // The record must be complete, not merely the file present, although the run ended
            // with status 1.
            EXPECT_EQ(testsupport::readFile(folder / "out.dat"), record("New", "9"));
        }
    }
}

// Each write to standard error in the log the preloaded library keeps.
std::vector<std::string> errorWrites(const std::string& log) {
    std::vector<std::string> writes;
    // The log holds, for each write, its length in decimal, a line end and then that many bytes.
    // The length is needed because a message may hold line ends itself. For "5\nabcd\n" the line
    // end is at 1, the message is the five bytes from 2, and the next entry starts at 7.
    std::size_t at = 0;
    while (at < log.size()) {
        const std::size_t end = log.find('\n', at);
        if (end == std::string::npos) break;
        const std::size_t length = std::stoul(log.substr(at, end - at));
        // substr stops at the end of the log, so an entry cut short comes back shorter than its
        // stated length and the loop ends.
        writes.push_back(log.substr(end + 1, length));
        at = end + 1 + length;
    }
    return writes;
}

TEST_F(UsageTest, EachMessageIsOneWrite) {
    writeFile(folder / "veskaro.dat", record("Ann", "1"));
    writeFile(folder / "bad.csv", "Ann,1,x\nBo\nCid,\xff\n");
    // The log lies beside the folder, not in it, so it is not among the files the tool works with.
    // TearDown removes only the folder, so the test deletes the log itself.
    const std::string log = (folder.parent_path() / (folder.filename().string() + "-errors")).string();
    // The folder is shared by all cases. Ann is already in veskaro.dat, and adding ann in small
    // letters must still draw the warning.
    const struct {
        std::vector<std::string> arguments;
        std::size_t messages;
    } cases[] = {
        {{"frob"}, 1},                                   // the error and its hint, together
        {{"import", "bad.csv", "-o", "new.dat"}, 5},     // three problems, the encoding named, the count
        {{"add", "ann", "2"}, 1},                        // the warning of a name already there
        {{"remove", "Nobody"}, 1},
        {{"check", "missing.dat"}, 1},
    };
    for (const auto& c : cases) {
        // An old log would add its writes to this case's count.
        std::filesystem::remove(log);
        testsupport::RunResult run;
        {
            // The inner block limits the variables to this one run: they are unset before the log
            // is read and before anything else is started.
            testsupport::ScopedVariable preload("LD_PRELOAD", TOLVAR_DIR_KILL_SHIM);
            // AddressSanitizer normally refuses to start when another library is loaded ahead of
            // its runtime, as a preloaded one is. This turns that check off.
            testsupport::ScopedVariable asan("ASAN_OPTIONS", "verify_asan_link_order=0");
            testsupport::ScopedVariable errors("TOLVAR_DIR_ERROR_LOG", log);
            run = runDirTool(c.arguments);
        }
        const std::vector<std::string> writes = errorWrites(testsupport::readFile(log));
        EXPECT_EQ(writes.size(), c.messages) << c.arguments[0] << ": " << run.err;
        std::string joined;
        for (const std::string& w : writes) {
            joined += w;
            // A message cut short would end mid-line.
            EXPECT_TRUE(w.rfind("tolvar-dir: ", 0) == 0 && w.back() == '\n') << c.arguments[0] << ": " << w;
        }
        // Equality with the captured standard error shows that the log missed nothing, so the
        // count above covers the whole output.
        EXPECT_EQ(joined, run.err) << c.arguments[0];
    }
    std::filesystem::remove(log);
}

class CheckTest : public testsupport::FolderTest {};

TEST_F(CheckTest, ASoundDirectoryPasses) {
    // Bytes 90 and 82 are É and é in code page 437. Letters beyond ASCII are ordinary name bytes
    // and no problem.
    writeFile(folder / "veskaro.dat", record("Ann", "1") + record("\x90va", "2") + record("\x82va", "3"));
    const testsupport::RunResult run = runDirTool({"check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "veskaro.dat: 3 records\nno problems found\n");
    EXPECT_EQ(run.err, "");

    // A file of no bytes is a valid directory with no records, not a damaged one.
    writeFile(folder / "empty.dat", "");
    const testsupport::RunResult empty = runDirTool({"check", "empty.dat"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_EQ(empty.out, "empty.dat: 0 records\nno problems found\n");
}

TEST_F(CheckTest, ReportsEachKindOfProblem) {
    // The advice depends on the damage: the variant with --force is expected wherever bytes are
    // left over after the last full record.
    const std::string repair =
        "to repair: tolvar-dir edit veskaro.dat, or export it, correct the CSV and import it again with --force\n";
    const std::string repairPartial =
        "to repair: tolvar-dir edit veskaro.dat --force (which drops the partial record), or export it, correct the "
        "CSV and import it again with --force\n";
    // Columns count from 1 within the field, and problems count per field: the name with five odd
    // bytes is one problem, its number another. Strings holding zero bytes are given a length,
    // since they would otherwise end at the first zero. Among the duplicates, Smith comes before
    // Lee because its second record is 3 and Lee's is 5. Éva and éva stay apart, as only a to z
    // are folded. A name with a comma is shown in quotes, as in CSV.
    const struct {
        std::string directory;
        std::string report;
    } cases[] = {
        {record("Ann", "1") + record("Bo", "2") + "partial...",
         "veskaro.dat: 2 records\npartial record: 10 bytes after record 2\n1 problem found\n" + repairPartial},
        {"x", "veskaro.dat: 0 records\npartial record: 1 byte after record 0\n1 problem found\n" + repairPartial},
        {record("Ann", "1") + record("Bell\x07", "2"),
         "veskaro.dat: 2 records\nrecord 2, name: control byte 0x07 at column 5, which rings the bell when the "
         "search lists it\n1 problem found\n" + repair},
        // Each byte is named: a run of one byte once, the others one by one.
        {record("Ann", std::string("12\0\0\0\0\0\0\0\0\0\0\0\0\0", 15)) + record("Del", "\x7f"),
         "veskaro.dat: 2 records\nrecord 1, number: zero bytes at columns 3 to 15, which the search shows as blanks\n"
         "record 2, number: control byte 0x7F at column 1, which the search shows as \u2302\n2 problems found\n" +
             repair},
        {record(std::string("A\0\x07\x1b[2J\x0c\x01\x1f", 10), std::string("\0", 1)),
         "veskaro.dat: 1 record\nrecord 1, name: a zero byte at column 2, which the search shows as a blank; "
         "control byte 0x07 at column 3, which rings the bell when the search lists it; "
         "control byte 0x1B at column 4, which the search shows as \u2190; "
         "control byte 0x0C at column 8, which clears the screen when the search lists it; "
         "control byte 0x01 at column 9, which the search shows as \u263a; "
         "control byte 0x1F at column 10, which moves the cursor down when the search lists it\n"
         "record 1, number: a zero byte at column 1, which the search shows as a blank\n2 problems found\n" +
             repair},
        // Records the same in name (a to z in either case) and number are duplicates, each group told in
        // the order of its second record; a name with other numbers is a person with two numbers.
        {record("Smith", "1") + record("Lee", "2") + record("SMITH", "1") + record("smith", "1") +
             record("Lee", "2") + record("\x90va", "6") + record("\x82va", "6") + record("Smith", "2") +
             record("Lee, Cid", "3") + record("Lee, Cid", "3"),
         "veskaro.dat: 10 records\nduplicate record Smith,1: records 1, 3, 4\n"
         "duplicate record Lee,2: records 2, 5\nduplicate record \"Lee, Cid\",3: records 9, 10\n"
         "3 problems found\n" + repair},
    };
    for (const auto& c : cases) {
        writeFile(folder / "veskaro.dat", c.directory);
        const testsupport::RunResult run = runDirTool({"check"});
        EXPECT_EQ(run.status, 1) << c.report;
        EXPECT_EQ(run.out, c.report);
    }
}

TEST_F(CheckTest, ANameWithTwoNumbersIsNoProblem) {
    // Three records share the name once case is folded, but with numbers 1, 3 and 4 no pair is the
    // same in both fields.
    writeFile(folder / "veskaro.dat", record("Ann", "1") + record("Bo", "2") + record("ANN", "3") + record("Ann", "4"));
    const testsupport::RunResult run = runDirTool({"check"});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "veskaro.dat: 4 records\nno problems found\n");
}

TEST_F(CheckTest, ManyDuplicatesAreAllFoundInTheirOrder) {
    // Records drawn from a small pool, so that many repeat: the expected report is worked out here from the
    // rule (same name with a to z folded, same number), group by group in the order of its second record.
    std::string directory;
    // keys and groups run in parallel: entry g of each describes the same name and number, and
    // groupOf leads from a key to g. Each group lists its record numbers from 1, in rising order.
    std::vector<std::string> keys;
    std::map<std::string, std::size_t> groupOf;
    std::vector<std::vector<std::size_t>> groups;
    // A fixed seed gives the same records on every run, so a failure can be repeated. The unsigned
    // arithmetic below wraps by definition.
    std::uint32_t seed = 12345;
    const std::size_t total = 20000;
    for (std::size_t i = 0; i < total; ++i) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short cycles, so they are shifted away.
        // A pick from 0 to 14999 gives both fields: 7512 becomes "Name 12" with number 1. With
        // 20000 draws from 15000 pairs, repeats are certain.
        const unsigned pick = (seed >> 8) % 15000;
        std::string name = "Name " + std::to_string(pick % 7500);
        if ((seed >> 4) & 1) name[0] = 'n';  // the same name in other letter case
        const std::string number = std::to_string(pick / 7500);
        directory += record(name, number);
        std::string key = "NAME " + std::to_string(pick % 7500) + "," + number;
        // The size of keys is the index a new group would get. If the key is known, emplace
        // changes nothing and found points to the earlier entry.
        const auto [found, isNew] = groupOf.emplace(key, keys.size());
        if (isNew) {
            keys.push_back(key);
            groups.push_back({i + 1});
        } else {
            groups[found->second].push_back(i + 1);
        }
    }
    std::vector<std::size_t> order;
    for (std::size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].size() > 1) order.push_back(g);
    }
    // Only groups of two or more are in order, so index 1 exists. A record belongs to one group,
    // so no two groups compare equal and the order is fully determined.
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return groups[a][1] < groups[b][1]; });
    std::string expected = "veskaro.dat: " + std::to_string(total) + " records\n";
    for (const std::size_t g : order) {
        // The report spells the name as the group's first record does, so it is taken from the raw
        // bytes rather than the folded key. Record 3, for example, starts at byte (3 - 1) * 45 =
        // 90, and its name fills the first 30 bytes.
        const std::string firstName = directory.substr((groups[g][0] - 1) * 45, 30);
        std::string shown = firstName.substr(0, firstName.find_last_not_of(' ') + 1);
        expected += "duplicate record " + shown + "," + keys[g].substr(keys[g].find(',') + 1) + ": records";
        for (std::size_t i = 0; i < groups[g].size(); ++i) expected += (i == 0 ? " " : ", ") + std::to_string(groups[g][i]);
        expected += "\n";
    }
    // Guards the test itself: with few duplicates the comparison would prove little about their
    // order.
    ASSERT_GT(order.size(), 1000u);
    expected += std::to_string(order.size()) + " problems found\n";
    writeFile(folder / "veskaro.dat", directory);
    const testsupport::RunResult run = runDirTool({"check"});
    EXPECT_EQ(run.status, 1);
    // The repair advice follows the count and is checked elsewhere, so the output is compared only
    // up to it.
    EXPECT_EQ(run.out.substr(0, run.out.rfind("to repair")), expected);
}

TEST_F(CheckTest, ACsvListGivenAsADirectorySaysSo) {
    // Every case fails the check; what differs is whether the report suggests CSV. The first file
    // is 23 bytes, less than one record, and the second shows that semicolons, CRLF and an empty
    // line do not hide a list. A single line with a comma is not enough to be called CSV.
    const struct {
        std::string name;
        std::string text;
        bool csv;
    } cases[] = {
        {"list.csv", "name,number\nAnn,1\nBo,2\n", true},
        {"semicolons.csv", "Name;Phone\r\nAnn;1\r\n\r\nBo;2\r\n", true},
        // A record whose name holds a comma and a line end is a damaged directory, not CSV.
        {"record.dat", record("Lee, Cid", "3") + record("Bo\n", "2") + record("Ek, Al", "4\n"), false},
        {"one-line.csv", "Ann,1\n", false},
    };
    for (const auto& c : cases) {
        writeFile(folder / c.name, c.text);
        const testsupport::RunResult run = runDirTool({"check", c.name});
        EXPECT_EQ(run.status, 1) << c.name;
        const bool saysCsv = run.out.find("it looks like CSV text") != std::string::npos;
        EXPECT_EQ(saysCsv, c.csv) << run.out;
        if (c.csv) {
            // The import advice has to follow the count directly, so no repair advice may stand
            // between them.
            EXPECT_NE(run.out.find("\n1 problem found\nto make a directory file of it: tolvar-dir import " + c.name +
                                   " -o FILE\n"),
                      std::string::npos)
                << run.out;
        }
    }
}

TEST_F(CheckTest, StandardInputFromAPipeIsRefused) {
    // A shell makes the pipe because runProgram feeds standard input from an ordinary file. A
    // pipeline ends with the status of its last command, so the status seen here is that of check.
    const testsupport::RunResult run = testsupport::runProgram(
        "/bin/sh", {"-c", std::string("printf x | ") + TOLVAR_DIR_BINARY + " check -"}, folder);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: -: not an ordinary file: check reads the records of a directory file twice\n");
}

TEST_F(CheckTest, AMissingFileFailsAndIsNotCreated) {
    const testsupport::RunResult run = runDirTool({"check"});
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "tolvar-dir: veskaro.dat: No such file or directory\n");
    // Looking for a missing directory must not create it, as opening it for writing might.
    EXPECT_TRUE(folderEntries(folder).empty());
}

}  // namespace
}  // namespace dirtool
