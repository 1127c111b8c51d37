// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar's own arguments: --help and --version answer and end with status
// 0, any other argument is bad usage with one line on standard error and
// status 2. None of them makes a file or changes a setting of the terminal
// it is started on.
#include <filesystem>
#include <string>
#include <vector>

#include "harness.h"

namespace e2e {
namespace {

constexpr char endOfRunMarker[] = "\x1b]2;";  // the harness's title sequence after the tool ended
const std::string usageLine = "Usage: tolvar [--help | --version]";
const std::string versionLine = "tolvar " TOLVAR_PROJECT_VERSION;

std::vector<std::string> entriesOf(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

struct ArgumentCase {
    const char* name;
    std::string arguments;  // as written on the shell's command line
    int status;
    std::string firstLine;  // of standard output
    std::string shownArgument;  // the argument standard error names (bad usage only)
};

void PrintTo(const ArgumentCase& c, std::ostream* out) { *out << c.name; }

const ArgumentCase argumentCases[] = {
    {"Help", "--help", 0, usageLine, ""},
    {"ShortHelp", "-h", 0, usageLine, ""},
    {"Version", "--version", 0, versionLine, ""},
    {"UnknownOption", "--bogus", 2, "", "'--bogus'"},
    {"OperandNamingTheDirectory", "veskaro.dat", 2, "", "'veskaro.dat'"},
    {"EmptyArgument", "''", 2, "", "''"},
    {"DoubleDash", "--", 2, "", "'--'"},
    {"HelpWithMore", "--help extra", 2, "", "'--help'"},
    {"VersionWithHelp", "--version --help", 2, "", "'--version'"},
    // A line end in the argument must not break the message's one line.
    {"LineEndInArgument", "\"$(printf 'a\\nb')\"", 2, "", "'a?b'"},
};

struct ArgumentTest : ScreenTest, ::testing::WithParamInterface<ArgumentCase> {};

// Started from a shell on a terminal, in an empty folder, with standard
// output and error sent to files elsewhere: the answer is on the right
// stream, the folder stays empty and the terminal's settings are as before.
TEST_P(ArgumentTest, AnswersWithoutAFileOrATerminalChange) {
    const ArgumentCase& c = GetParam();
    const Directory dir = makeTempDir();
    const Directory streams = makeTempDir();
    const std::string out = pathIn(streams, "out");
    const std::string err = pathIn(streams, "err");
    Session session = startTool(dir, "\"$TOLVAR\" " + c.arguments + " >'" + out + "' 2>'" + err + "'");
    const std::optional<int> status = waitForExit(session);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, c.status);
    EXPECT_TRUE(entriesOf(dir.path).empty()) << "a file appeared in the working folder";
    EXPECT_FALSE(sttyBefore(session).empty());
    EXPECT_EQ(sttyAfter(session), sttyBefore(session)) << "the terminal's settings changed";
    const std::string output = readFile(out);
    const std::string errors = readFile(err);
    if (c.status == 0) {
        EXPECT_EQ(errors, "");
        ASSERT_FALSE(output.empty());
        EXPECT_EQ(linesOf(output).front(), c.firstLine) << output;
        EXPECT_EQ(output.back(), '\n');
    } else {
        EXPECT_EQ(output, "");
        // One line, that names the argument and --help.
        ASSERT_FALSE(errors.empty());
        EXPECT_EQ(errors.find('\n'), errors.size() - 1) << errors;
        EXPECT_EQ(errors.rfind("tolvar: ", 0), 0u) << errors;
        EXPECT_NE(errors.find(c.shownArgument), std::string::npos) << errors;
        EXPECT_NE(errors.find("'tolvar --help'"), std::string::npos) << errors;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, ArgumentTest, ::testing::ValuesIn(argumentCases),
                         [](const ::testing::TestParamInfo<ArgumentCase>& paramInfo) { return std::string(paramInfo.param.name); });

class ArgumentsOnTheTerminal : public ScreenTest {};

// With the terminal as standard output the answer is plain text: no
// control sequence goes out, the screen shows it and the settings stay.
TEST_F(ArgumentsOnTheTerminal, HelpIsPlainTextThatFitsTheScreen) {
    const Directory dir = makeTempDir();
    Session session = startTool(dir, "\"$TOLVAR\" --help");
    ASSERT_EQ(waitForExit(session), std::optional<int>(0));
    std::string written;
    ASSERT_TRUE(waitForCondition(session, [&] {
        written = terminalOutput(session);
        return written.find(endOfRunMarker) != std::string::npos;
    }));
    written.resize(written.find(endOfRunMarker));
    EXPECT_EQ(written.find('\x1b'), std::string::npos) << "a control sequence went out:\n" << written;
    // Every line fits 80 columns and the whole text one 25-row screen, the
    // shell's next prompt line included.
    const std::vector<std::string> lines = linesOf(written);
    EXPECT_LE(lines.size(), 24u);
    for (const std::string& line : lines) EXPECT_LE(line.size(), 81u) << line;  // the line's CR counts
    const std::vector<std::string> shown = screen(session);
    EXPECT_EQ(shown.front(), usageLine) << formatScreen(shown);
    EXPECT_NE(written.find("veskaro.dat"), std::string::npos) << "the help names the file it reads";
    EXPECT_NE(written.find("Esc"), std::string::npos) << "the help names the keys";
    EXPECT_NE(written.find("man tolvar"), std::string::npos) << "the help says where the manual is";
    EXPECT_EQ(sttyAfter(session), sttyBefore(session));
    EXPECT_TRUE(entriesOf(dir.path).empty());
}

// The version and its licence, as GNU programs give them.
TEST_F(ArgumentsOnTheTerminal, VersionNamesTheLicence) {
    const Directory dir = makeTempDir();
    Session session = startTool(dir, "\"$TOLVAR\" --version");
    ASSERT_EQ(waitForExit(session), std::optional<int>(0));
    const std::vector<std::string> shown = screen(session);
    EXPECT_EQ(shown[0], versionLine) << formatScreen(shown);
    EXPECT_EQ(shown[1], "Copyright (C) 2026-2027 the tolvar developers") << formatScreen(shown);
    EXPECT_EQ(shown[2], "License GPL-2.0-or-later: GNU GPL version 2 or later") << formatScreen(shown);
    EXPECT_EQ(sttyAfter(session), sttyBefore(session));
    EXPECT_TRUE(entriesOf(dir.path).empty());
}

// An answer that cannot be written is a failure, said on standard error.
TEST_F(ArgumentsOnTheTerminal, HelpToAFullDeviceFails) {
    const Directory dir = makeTempDir();
    const Directory streams = makeTempDir();
    const std::string err = pathIn(streams, "err");
    Session session = startTool(dir, "\"$TOLVAR\" --help >/dev/full 2>'" + err + "'");
    ASSERT_EQ(waitForExit(session), std::optional<int>(1));
    EXPECT_EQ(readFile(err), "tolvar: write error: No space left on device\n");
    EXPECT_TRUE(entriesOf(dir.path).empty());
}

}  // namespace
}  // namespace e2e
