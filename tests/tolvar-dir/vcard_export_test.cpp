// SPDX-License-Identifier: GPL-2.0-or-later
// export --format vcard: cards that import reads back as the same records,
// and that a vCard reader of another make reads as the same names and numbers.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace dirtool {
namespace {

using testsupport::record;
using testsupport::readFile;
using testsupport::writeFile;

struct TrickyRecord {
    std::string name;    // code page 437 bytes
    std::string number;
    std::string shownName;    // as UTF-8, by the code page's glyphs, trailing blanks left out
    std::string shownNumber;
};

const std::vector<TrickyRecord> trickyRecords = {
    {"Svensson, Anna", "555-1234", "Svensson, Anna", "555-1234"},
    {"A;B\\C,D;", "1;2,3\\", "A;B\\C,D;", "1;2,3\\"},
    {"Bell\x07 Tab\x09 LF\x0A CR\x0D", std::string("\x01\x00x", 3), "Bell\u2022 Tab\u25cb LF\u25d9 CR\u266a",
     "\u263a\u2400x"},
    {std::string(30, '\xCD'), std::string(15, '\xB3'),
     [] {
         std::string s;
         for (int i = 0; i < 30; ++i) s += "\u2550";
         return s;
     }(),
     [] {
         std::string s;
         for (int i = 0; i < 15; ++i) s += "\u2502";
         return s;
     }()},
    {"  Indented", " 42", "  Indented", " 42"},
    {"M\x81ller, J\x81rgen\xFF", "+49 30 555 0000", "M\u00fcller, J\u00fcrgen\u00a0", "+49 30 555 0000"},
    {"abcdefghijklmnopqrstuvwxyz:;,.", "", "abcdefghijklmnopqrstuvwxyz:;,.", ""},
};

class VcardExportTest : public testsupport::FolderTest {
protected:
    void SetUp() override {
        FolderTest::SetUp();
        std::string directory;
        for (const TrickyRecord& r : trickyRecords) directory += record(r.name, r.number);
        writeFile(folder / "tricky.dat", directory);
        const testsupport::RunResult exported = runDirTool({"export", "tricky.dat", "--format", "vcard", "-o", "out.vcf"});
        ASSERT_EQ(exported.status, 0) << exported.err;
        cards = readFile(folder / "out.vcf");
    }
    std::string cards;
};

TEST_F(VcardExportTest, ImportOfTheExportGivesTheSameRecords) {
    const testsupport::RunResult imported = runDirTool({"import", "out.vcf", "-o", "again.dat"});
    ASSERT_EQ(imported.status, 0) << imported.err;
    EXPECT_EQ(imported.out, "again.dat: " + std::to_string(trickyRecords.size()) + " records written\n");
    EXPECT_EQ(readFile(folder / "again.dat"), readFile(folder / "tricky.dat"));
}

TEST_F(VcardExportTest, LinesEndInCrLfAndFoldAt75Octets) {
    std::size_t start = 0;
    std::size_t cardsSeen = 0;
    while (start < cards.size()) {
        const std::size_t end = cards.find("\r\n", start);
        ASSERT_NE(end, std::string::npos) << "the last line has no CR LF";
        const std::string line = cards.substr(start, end - start);
        EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
        EXPECT_LE(line.size(), 75u) << line;
        if (line == "VERSION:3.0") ++cardsSeen;
        start = end + 2;
    }
    EXPECT_EQ(cardsSeen, trickyRecords.size());
    EXPECT_EQ(cards.substr(0, 30), "BEGIN:VCARD\r\nVERSION:3.0\r\nUID:");
}

// The Debian python3 comes with the packaged vobject; another python on the PATH may not.
std::string pythonWithVobject(const std::filesystem::path& folder) {
    for (const char* python : {"/usr/bin/python3", "/usr/local/bin/python3"}) {
        if (!std::filesystem::exists(python)) continue;
        const testsupport::RunResult probe =
            testsupport::runProgram(python, {"-c", "import vobject"}, folder);
        if (probe.status == 0) return python;
    }
    return {};
}

TEST_F(VcardExportTest, AnotherVcardReaderReadsEveryNameAndNumber) {
    const std::string python = pythonWithVobject(folder);
#if defined(TOLVAR_REQUIRE_TESTS)
    ASSERT_FALSE(python.empty()) << "python3 with vobject is missing, which the test command installs";
#else
    if (python.empty()) GTEST_SKIP() << "python3 with vobject is missing (apt-get install python3-vobject)";
#endif
    const std::string script = R"(import sys, vobject
text = open(sys.argv[1], encoding="utf-8", newline="").read()
for card in vobject.readComponents(text):
    tels = [t.value for t in card.contents.get("tel", [])]
    sys.stdout.buffer.write((card.fn.value + "\x1f" + "\x1e".join(tels) + "\n").encode("utf-8"))
)";
    writeFile(folder / "read.py", script);
    const testsupport::RunResult read = testsupport::runProgram(python, {"read.py", "out.vcf"}, folder);
    ASSERT_EQ(read.status, 0) << read.err;
    std::string expected;
    for (const TrickyRecord& r : trickyRecords) expected += r.shownName + "\x1f" + r.shownNumber + "\n";
    EXPECT_EQ(read.out, expected);
}

}  // namespace
}  // namespace dirtool
