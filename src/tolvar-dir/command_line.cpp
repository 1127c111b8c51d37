// SPDX-License-Identifier: GPL-2.0-or-later
// The arguments read against the command table and the options table: one
// loop for every option, the operands counted, the usage errors worded.
#include <string_view>

#include "tolvar-dir/command_line.h"

#include "tolvar-dir/codepage.h"

namespace dirtool {

namespace {

constexpr std::string_view tabWord = "tab";



// The byte for the one character of text, or -1 when text is not one
// character that code page 437 has and shows as a character.
int replacementByteFor(std::string_view text) {
    const FieldRules refuse;
    const EncodedField field = encodeField(text, 1, refuse);
    if (field.fault != FieldFault::none || field.firstControlByte >= 0 || text.empty()) return -1;
    return static_cast<std::uint8_t>(field.bytes[0]);
}

// One ASCII character that cannot be mistaken for a quote or a line end.
bool isDelimiter(std::string_view text) {
    if (text.size() != 1) return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    return (c == '\t' || (c >= 0x20 && c < 0x7F)) && c != '"';
}

bool parseColumn(const std::string& value, ColumnChoice& column) {
    if (value.empty()) return false;
    column = {};
    if (value.find_first_not_of("0123456789") != std::string::npos) {
        column.name = value;
        return true;
    }
    if (value.size() > 9) return false;
    column.position = std::stoul(value);
    return column.position > 0;
}

ParsedCommandLine usageError(ParsedCommandLine parsed, std::string message) {
    parsed.ok = false;
    parsed.error = std::move(message);
    return parsed;
}

// What an option sets; one switch in applyOption gives each its effect.
enum class OptionEffect {
    help,
    output,
    force,
    truncate,
    transliterate,
    format,
    replaceWith,
    delimiter,
    nameColumn,
    numberColumn,
    header,
    noHeader,
    matching,
    yes,
};

// One option: its names, whether it takes a value, which commands take it,
// and whether it may be given more than once. One loop reads them all.
struct OptionRow {
    std::string_view shortName;  // empty: none
    std::string_view longName;
    bool takesValue;
    std::string_view missingValue;  // what "needs ..." names when the value is missing
    unsigned commands;              // the OptionSet bits of the commands that take it
    bool repeatable;                // false: a second one is refused
    OptionEffect effect;
};

constexpr OptionRow optionRows[] = {
    {"-h", "--help", false, "", takesHelp, true, OptionEffect::help},
    {"-o", "--output", true, "a file name", takesOutput, false, OptionEffect::output},
    {"", "--force", false, "", takesForce, true, OptionEffect::force},
    {"", "--truncate", false, "", takesFieldRules, true, OptionEffect::truncate},
    {"", "--replace-with", true, "a character", takesFieldRules, false, OptionEffect::replaceWith},
    {"", "--transliterate", false, "", takesTransliterate, true, OptionEffect::transliterate},
    {"", "--format", true, "csv or vcard", takesFormat, false, OptionEffect::format},
    {"", "--delimiter", true, "a character", takesListRules, false, OptionEffect::delimiter},
    {"", "--name-column", true, "a column name or number", takesListRules, true, OptionEffect::nameColumn},
    {"", "--number-column", true, "a column name or number", takesListRules, true, OptionEffect::numberColumn},
    {"", "--header", false, "", takesListRules, true, OptionEffect::header},
    {"", "--no-header", false, "", takesListRules, true, OptionEffect::noHeader},
    {"", "--matching", true, "a text", takesRemoval, false, OptionEffect::matching},
    {"", "--yes", false, "", takesRemoval, true, OptionEffect::yes},
};

constexpr std::size_t optionCount = sizeof optionRows / sizeof optionRows[0];

const OptionRow* optionNamed(std::string_view name, const CommandRow& command) {
    for (const OptionRow& row : optionRows) {
        if ((name == row.longName || (!row.shortName.empty() && name == row.shortName)) &&
            (row.commands & (command.options | takesHelp)) != 0) {
            return &row;
        }
    }
    return nullptr;
}

// Each --name-column and --number-column adds a column to its list.
std::string addColumn(const std::string& option, const std::string& value, std::vector<ColumnChoice>& columns,
                      CommandLine& line) {
    ColumnChoice column;
    if (!parseColumn(value, column)) {
        return option + " takes a header name or a column number from 1, not '" + value + "'";
    }
    columns.push_back(std::move(column));
    line.columnsGiven = true;
    return {};
}

std::string setHeader(HeaderMode mode, CommandLine& line) {
    if (line.header != HeaderMode::automatic && line.header != mode) {
        return "--header and --no-header exclude each other";
    }
    line.header = mode;
    return {};
}

// The option's effect on line; an empty result, or the usage error.
std::string applyOption(OptionEffect effect, const std::string& option, const std::string& value,
                        CommandLine& line) {
    switch (effect) {
        case OptionEffect::help: line.help = true; break;
        case OptionEffect::output:
            if (value.empty()) return option + " needs a file name";
            line.output = value;
            break;
        case OptionEffect::force: line.force = true; break;
        case OptionEffect::truncate: line.truncate = true; break;
        case OptionEffect::transliterate: line.transliterate = true; break;
        case OptionEffect::format:
            if (value != "csv" && value != "vcard") return "--format takes csv or vcard, not '" + value + "'";
            line.format = value == "csv" ? ListFormat::csv : ListFormat::vcard;
            break;
        case OptionEffect::replaceWith:
            line.replacementByte = replacementByteFor(value);
            if (line.replacementByte < 0) {
                return "--replace-with takes one character that code page 437 shows, not '" + value + "'";
            }
            break;
        case OptionEffect::delimiter:
            // A tab is hard to type as itself: the word stands for it.
            if (value == tabWord) {
                line.delimiter = '\t';
                break;
            }
            if (!isDelimiter(value)) {
                return "--delimiter takes one ASCII character other than a quote, not '" + value + "'";
            }
            line.delimiter = value[0];
            break;
        case OptionEffect::nameColumn: return addColumn(option, value, line.nameColumns, line);
        case OptionEffect::numberColumn: return addColumn(option, value, line.numberColumns, line);
        case OptionEffect::header: return setHeader(HeaderMode::present, line);
        case OptionEffect::noHeader: return setHeader(HeaderMode::absent, line);
        case OptionEffect::matching:
            line.matching = true;
            line.operands.insert(line.operands.begin(), value);
            break;
        case OptionEffect::yes: line.yes = true; break;
    }
    return {};
}

// The options seen so far, by their row, to tell a repeated one.
struct SeenOptions {
    bool seen[optionCount] = {};
};

// One option argument at arguments[index], with the value after '=' in the
// same argument or as the next argument; index moves past a value taken.
// An empty result, or the usage error.
std::string readOption(const std::vector<std::string>& arguments, std::size_t& index, const CommandRow& command,
                       SeenOptions& seen, CommandLine& line) {
    const std::string& argument = arguments[index];
    std::string option = argument;
    std::string value;
    bool hasValue = false;
    const std::size_t equals = argument.find('=');
    if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
        option = argument.substr(0, equals);
        value = argument.substr(equals + 1);
        hasValue = true;
    }
    const OptionRow* row = optionNamed(option, command);
    if (row == nullptr) return "unknown option '" + argument + "' for " + std::string(command.name);
    if (!row->takesValue && hasValue) return option + " takes no value";
    if (row->takesValue && !hasValue) {
        if (index + 1 >= arguments.size()) return option + " needs " + std::string(row->missingValue);
        value = arguments[++index];
    }
    bool& given = seen.seen[static_cast<std::size_t>(row - optionRows)];
    const bool again = given;
    given = true;
    if (again && !row->repeatable) return option + " given twice";
    return applyOption(row->effect, option, value, line);
}

std::string checkCombination(const CommandLine& line) {
    if (line.header != HeaderMode::absent) return {};
    for (const auto& [option, columns] : {std::pair{"--name-column", &line.nameColumns},
                                          std::pair{"--number-column", &line.numberColumns}}) {
        for (const ColumnChoice& column : *columns) {
            if (column.position != 0) continue;
            return std::string(option) + " '" + column.name +
                   "' names a header column, but --no-header says there is none";
        }
    }
    return {};
}

const CommandRow* commandNamed(const std::string& name, std::span<const CommandRow> commands) {
    for (const CommandRow& entry : commands) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// The arguments after the command: options and operands in any order, all
// operands after "--". An empty result, or the usage error.
std::string readArguments(const std::vector<std::string>& arguments, const CommandRow& command,
                          CommandLine& line) {
    bool optionsEnded = false;
    SeenOptions seen;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        std::string error = readOption(arguments, i, command, seen, line);
        if (!error.empty()) return error;
    }
    return {};
}

// The number of operands the command takes; --matching's text stands first
// among them. An empty result, or the usage error.
std::string checkOperands(const CommandLine& line, const CommandRow& command) {
    const std::size_t least = line.matching ? 1 : command.leastOperands;
    // --matching TEXT [FILE] takes no NUMBER.
    const std::size_t most = line.matching ? 2 : command.mostOperands;
    const std::size_t operands = line.operands.size();
    if (operands < least) return std::string(command.missingOperands);
    if (operands > most) {
        return "too many arguments for " + std::string(command.name) + ": '" + line.operands[most] + "'";
    }
    return {};
}

ParsedCommandLine accepted(ParsedCommandLine parsed) {
    parsed.ok = true;
    return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments, std::span<const CommandRow> commands) {
    ParsedCommandLine parsed;
    if (arguments.empty()) return usageError(parsed, "no command given");
    const std::string& first = arguments.front();
    if (first == "-h" || first == "--help") {
        parsed.line.help = true;
        return accepted(parsed);
    }
    if (first == "--version" && arguments.size() == 1) {
        parsed.line.version = true;
        return accepted(parsed);
    }
    const CommandRow* command = commandNamed(first, commands);
    if (command == nullptr) return usageError(parsed, "unknown command '" + first + "'");
    parsed.line.command = command;
    if (std::string error = readArguments(arguments, *command, parsed.line); !error.empty()) {
        return usageError(parsed, std::move(error));
    }
    // With --help nothing else needs to fit.
    if (parsed.line.help) return accepted(parsed);
    if (std::string error = checkCombination(parsed.line); !error.empty()) return usageError(parsed, error);
    if (std::string error = checkOperands(parsed.line, *command); !error.empty()) return usageError(parsed, error);
    return accepted(parsed);
}

}  // namespace dirtool
