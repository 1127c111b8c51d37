// SPDX-License-Identifier: GPL-2.0-or-later
// tolvar-dir's command line: what was asked for, read from the arguments
// against the table of commands.
#pragma once

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace dirtool {

constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

struct CommandLine;

// The options a command takes, as bits.
enum OptionSet : unsigned {
    takesOutput = 1u << 0,
    takesForce = 1u << 1,
    takesFieldRules = 1u << 2,  // --truncate, --replace-with
    takesListRules = 1u << 3,   // --delimiter, the columns, the header
    takesRemoval = 1u << 4,     // --matching, --yes
    takesHelp = 1u << 5,        // every command
    takesTransliterate = 1u << 6,
    takesFormat = 1u << 7,      // --format csv|vcard
    takesImportWays = 1u << 8,  // --append, --skip-bad
    takesBom = 1u << 9,         // export --bom
    takesSearchForms = 1u << 10, // find --any-case, --base-letters, --number
};


// What runs a command: results to out, messages to err; the exit status.
using CommandRunner = int (*)(const CommandLine& line, std::ostream& out, std::ostream& err);

// One command: its name, what runs it, its help, the options it takes and
// how many operands. One table holds a row for each.
struct CommandRow {
    std::string_view name;
    CommandRunner run;
    std::string_view help;
    unsigned options;  // the OptionSet bits of the options it takes
    std::size_t leastOperands;
    std::size_t mostOperands;
    std::string_view missingOperands;  // the usage error with fewer than leastOperands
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
    const CommandRow* command = nullptr;  // null: none given (--help, --version)
    bool version = false;
    bool help = false;
    std::vector<std::string> operands;
    std::string output;  // empty: the command's default
    bool force = false;
    bool append = false;   // import: the list's records after the directory's own
    bool skipBad = false;  // import: entries with a problem left out, the rest written
    bool truncate = false;
    int replacementByte = -1;
    bool transliterate = false;  // characters code page 437 lacks stored as their nearest forms
    ListFormat format = ListFormat::guess;
    char delimiter = ',';
    bool delimiterGiven = false;  // else import guesses semicolons or tabs from the first lines
    bool columnsGiven = false;  // --name-column or --number-column: other columns are ignored
    // In the order given; empty: column 1 for the name, column 2 for the number.
    std::vector<ColumnChoice> nameColumns;
    std::vector<ColumnChoice> numberColumns;
    HeaderMode header = HeaderMode::automatic;
    bool matching = false;  // remove --matching: operands[0] is the text
    bool yes = false;
    bool byteOrderMark = false;  // export --bom: a UTF-8 byte order mark first
    bool anyCase = false;        // find: the code page's letter pairs beyond a to z fold too
    bool baseLetters = false;    // find: names compared by their base letters, as sort orders them
    bool numberSearch = false;   // find: the text looked for in the numbers, formatting left out
    // Each option given, by its long name: the checks of what goes together name them.
    std::vector<std::string> listOptionsGiven;  // --delimiter, the columns, the header
};

struct ParsedCommandLine {
    CommandLine line;
    bool ok = false;
    std::string error;  // the usage error when not ok
};

// The arguments (without the program name) read for one of commands.
ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::span<const CommandRow> commands);

}  // namespace dirtool
