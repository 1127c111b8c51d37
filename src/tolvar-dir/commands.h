// The commands of tolvar-dir: import a CSV list, export it again, check a
// directory file.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace dirtool {

constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

enum class Command { none, importList, exportList, checkDirectory };

struct CommandLine {
    Command command = Command::none;
    bool help = false;
    std::vector<std::string> operands;
    std::string output;  // empty: the command's default
    bool force = false;
    bool truncate = false;
    int replacementByte = -1;
};

struct ParsedCommandLine {
    CommandLine line;
    bool ok = false;
    std::string error;  // the usage error when not ok
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// Each writes results to out and messages to err, and returns the exit status.
int runImport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runExport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err);

// The whole program: arguments without the program name.
int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

}  // namespace dirtool
