// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir's command line: what was asked for, read from the arguments,
// and the run of the whole program.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <vector>

namespace dirtool {

constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

enum class Command {
    none,
    version,
    importList,
    exportList,
    checkDirectory,
    editDirectory,
    addRecord,
    removeRecords,
    sortDirectory,
    findRecords,
};

// exportForm: the list as export writes it (edit's): a first line
// "name,number" is the header, every other line a record; nothing is guessed.
enum class HeaderMode { automatic, present, absent, exportForm };

// The form of a list: import guesses it from the first line; export writes CSV unless told.
enum class ListFormat { guess, csv, vcard };

// A column of the input list: a 1-based position, or the header name.
struct ColumnChoice {
    std::size_t position = 0;  // 0: by name
    std::string name;
};

struct CommandLine {
    Command command = Command::none;
    bool help = false;
    std::vector<std::string> operands;
    std::string output;  // empty: the command's default
    bool force = false;
    bool truncate = false;
    int replacementByte = -1;
    bool transliterate = false;  // characters code page 437 lacks stored as their nearest forms
    ListFormat format = ListFormat::guess;
    char delimiter = ',';
    bool columnsGiven = false;  // --name-column or --number-column: other columns are ignored
    // In the order given; empty: column 1 for the name, column 2 for the number.
    std::vector<ColumnChoice> nameColumns;
    std::vector<ColumnChoice> numberColumns;
    HeaderMode header = HeaderMode::automatic;
    bool matching = false;  // remove --matching: operands[0] is the text
    bool yes = false;
};

struct ParsedCommandLine {
    CommandLine line;
    bool ok = false;
    std::string error;  // the usage error when not ok
};

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments);

// The whole program: arguments without the program name.
int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);
// The end of every run, out being standard output: the run fails with a
// message when out could not be written, whatever the command did; the
// status is then at least 1 (find keeps its 2 for any trouble).
int finishStandardOutput(int status, std::ostream& out, std::ostream& err);

}  // namespace dirtool
