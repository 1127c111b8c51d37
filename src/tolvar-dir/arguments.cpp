/*
 * Turns the argument list into a checked command line and calls the one run function that fits it.
 * The first argument picks a row of a constant table, whose option bits and operand limits steer
 * the rest of the parse. The remaining arguments fill the line one by one, and what depends on
 * several of them is checked only after the last, since options and operands may come in any
 * order. The helpers hand errors up as texts, where an empty text means success, and nothing is
 * printed until the parse has ended.
 */
#include <new>
#include <ostream>
#include <string_view>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/commands.h"
#include "tolvar-dir/helptext.h"

#ifndef TOLVAR_VERSION
#error "TOLVAR_VERSION comes from the top CMakeLists.txt"
#endif

namespace dirtool {

namespace {

// The literals are joined at compile time, so TOLVAR_VERSION has to be a quoted string; a bare
// number would not compile.
constexpr std::string_view versionText = "tolvar-dir " TOLVAR_VERSION "\n";
constexpr std::string_view outOfMemoryText = "out of memory";

// The options a command takes, as bits.
enum OptionSet : unsigned {
    // A bit missing from a command's row sends the option to the last branch of readOption, which
    // calls it unknown for that command.
    takesOutput = 1u << 0,
    takesForce = 1u << 1,
    takesFieldRules = 1u << 2,  // --truncate, --replace-with
    takesListRules = 1u << 3,   // --delimiter, the columns, the header
    takesRemoval = 1u << 4,     // --matching, --yes
};

struct CommandName {
    std::string_view name;
    Command command;
    unsigned options;
    std::size_t leastOperands;
    std::size_t mostOperands;
    // May be empty only where leastOperands is 0: checkOperands returns this text as its result,
    // and an empty one would pass for success.
    std::string_view missingOperands;
};

constexpr CommandName commandNames[] = {
    {"import", Command::importList, takesOutput | takesForce | takesFieldRules | takesListRules, 1, 1,
     "import needs a CSV file"},
    {"export", Command::exportList, takesOutput | takesForce, 0, 1, ""},
    {"check", Command::checkDirectory, 0, 0, 1, ""},
    {"edit", Command::editDirectory, takesForce, 0, 1, ""},
    {"add", Command::addRecord, takesForce | takesFieldRules, 2, 3, "add needs a NAME and a NUMBER"},
    {"remove", Command::removeRecords, takesForce | takesRemoval, 1, 2, "remove needs a NAME (or --matching TEXT)"},
    {"sort", Command::sortDirectory, takesForce, 0, 1, ""},
};

// Null for Command::none and Command::version, which have no row; the usage hint then names the
// program alone.
const CommandName* findCommand(Command command) {
    for (const CommandName& entry : commandNames) {
        if (entry.command == command) return &entry;
    }
    return nullptr;
}

std::string_view helpFor(Command command) {
    switch (command) {
        case Command::importList: return importHelp;
        case Command::exportList: return exportHelp;
        case Command::checkDirectory: return checkHelp;
        case Command::editDirectory: return editHelp;
        case Command::addRecord: return addHelp;
        case Command::removeRecords: return removeHelp;
        case Command::sortDirectory: return sortHelp;
        case Command::none:
        case Command::version: break;
    }
    return programHelp;
}

// The byte for the one character of text, or -1 when text is not one
// character that code page 437 has and shows as a character.
int replacementByteFor(std::string_view text) {
    const FieldRules refuse;
    const EncodedField field = encodeField(text, 1, refuse);
    // An empty text is refused whatever encodeField makes of it, since it has no character to take
    // a byte from.
    if (field.fault != FieldFault::none || field.firstControlByte >= 0 || text.empty()) return -1;
    // The cast keeps bytes from 0x80 up positive: é is 0x82 in code page 437 and gives 130, where
    // a signed char would give -126 and look like a refusal.
    return static_cast<std::uint8_t>(field.bytes[0]);
}

// One ASCII character that cannot be mistaken for a quote or a line end.
bool isDelimiter(std::string_view text) {
    // The size counts bytes, so a character outside ASCII, which takes two or more in UTF-8, fails
    // here.
    if (text.size() != 1) return false;
    const unsigned char c = static_cast<unsigned char>(text[0]);
    return (c == '\t' || (c >= 0x20 && c < 0x7F)) && c != '"';
}

// Digits alone are a position counted from 1, anything else is a header name: 3 gives position 3,
// 3rd gives a name, and 0 is refused. A header made only of digits can therefore be chosen only by
// its position.
bool parseColumn(const std::string& value, ColumnChoice& column) {
    if (value.empty()) return false;
    // Starts afresh, so that when the option is given twice nothing of the first value stays
    // beside the second.
    column = {};
    if (value.find_first_not_of("0123456789") != std::string::npos) {
        column.name = value;
        return true;
    }
    // Nine digits make at most 999999999, which fits even a 32-bit unsigned long, so std::stoul
    // cannot throw out_of_range. Leading zeros count towards the nine.
    if (value.size() > 9) return false;
    column.position = std::stoul(value);
    return column.position > 0;
}

// Keeps the line as far as it was read, because runDirTool takes the command from it for the hint.
ParsedCommandLine usageError(ParsedCommandLine parsed, std::string message) {
    parsed.ok = false;
    parsed.error = std::move(message);
    return parsed;
}

struct OptionReader {
    const std::vector<std::string>& arguments;
    // The loop counter of readArguments itself: moving it on here makes the loop pass over an
    // argument that was used as a value.
    std::size_t& index;
    std::string option;
    std::string value;
    bool hasValue = false;
};

// The option's value: after '=', or the next argument.
bool takeValue(OptionReader& reader) {
    // A value after '=' counts even when it is empty; the option's own branch decides whether that
    // will do.
    if (reader.hasValue) return true;
    if (reader.index + 1 >= reader.arguments.size()) return false;
    // The next argument is taken as it stands, even with a dash in front: --output --force names a
    // file called --force.
    reader.value = reader.arguments[++reader.index];
    reader.hasValue = true;
    return true;
}

// One option; an empty result, or the usage error.
std::string readOption(OptionReader& reader, const CommandName& command, CommandLine& line) {
    const std::string& option = reader.option;
    const unsigned allowed = command.options;
    // Read before takeValue can change hasValue. An option that takes no value but was given one,
    // such as --force=1, matches no branch that tests flag and ends as unknown.
    const bool flag = !reader.hasValue;
    if (option == "-h" || option == "--help") {
        line.help = true;
    } else if ((option == "-o" || option == "--output") && (allowed & takesOutput)) {
        if (!takeValue(reader) || reader.value.empty()) return option + " needs a file name";
        line.output = reader.value;
    } else if (option == "--force" && (allowed & takesForce) && flag) {
        line.force = true;
    } else if (option == "--truncate" && (allowed & takesFieldRules) && flag) {
        line.truncate = true;
    } else if (option == "--replace-with" && (allowed & takesFieldRules)) {
        if (!takeValue(reader)) return "--replace-with needs a character";
        line.replacementByte = replacementByteFor(reader.value);
        if (line.replacementByte < 0) {
            return "--replace-with takes one character that code page 437 shows, not '" + reader.value + "'";
        }
    } else if (option == "--delimiter" && (allowed & takesListRules)) {
        if (!takeValue(reader)) return "--delimiter needs a character";
        if (!isDelimiter(reader.value)) {
            return "--delimiter takes one ASCII character other than a quote, not '" + reader.value + "'";
        }
        line.delimiter = reader.value[0];
    } else if ((option == "--name-column" || option == "--number-column") && (allowed & takesListRules)) {
        if (!takeValue(reader)) return option + " needs a column name or number";
        ColumnChoice& column = option == "--name-column" ? line.nameColumn : line.numberColumn;
        if (!parseColumn(reader.value, column)) {
            return option + " takes a header name or a column number from 1, not '" + reader.value + "'";
        }
        line.columnsGiven = true;
    } else if ((option == "--header" || option == "--no-header") && (allowed & takesListRules) && flag) {
        const HeaderMode mode = option == "--header" ? HeaderMode::present : HeaderMode::absent;
        // Giving the same option twice passes; its opposite is an error in either order.
        if (line.header != HeaderMode::automatic && line.header != mode) {
            return "--header and --no-header exclude each other";
        }
        line.header = mode;
    } else if (option == "--matching" && (allowed & takesRemoval)) {
        if (!takeValue(reader)) return "--matching needs a text";
        line.matching = true;
        // Put in front so that the order typed does not matter: remove FILE --matching TEXT and
        // remove --matching TEXT FILE both leave TEXT, then FILE.
        line.operands.insert(line.operands.begin(), reader.value);
    } else if (option == "--yes" && (allowed & takesRemoval) && flag) {
        line.yes = true;
    } else {
        // No value has been taken on this branch, so index still stands at the option, and the
        // message quotes the argument whole, with anything after '='.
        return "unknown option '" + reader.arguments[reader.index] + "' for " + std::string(command.name);
    }
    return {};
}

// Has to wait until all arguments are read, as --no-header may stand before or after the column
// options.
std::string checkCombination(const CommandLine& line) {
    if (line.header != HeaderMode::absent) return {};
    for (const auto& [option, column] : {std::pair{"--name-column", &line.nameColumn},
                                         std::pair{"--number-column", &line.numberColumn}}) {
        // Position 0 marks a column chosen by name, since parseColumn refuses 0 as a number.
        if (column->position == 0) {
            return std::string(option) + " '" + column->name +
                   "' names a header column, but --no-header says there is none";
        }
    }
    return {};
}

const CommandName* commandNamed(const std::string& name) {
    for (const CommandName& entry : commandNames) {
        if (name == entry.name) return &entry;
    }
    return nullptr;
}

// The arguments after the command: options and operands in any order, all
// operands after "--". An empty result, or the usage error.
std::string readArguments(const std::vector<std::string>& arguments, const CommandName& command,
                          CommandLine& line) {
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        // A lone dash is an operand, not an option. After "--" everything passes through here, a
        // second "--" included.
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A value comes after '=' in the same argument or as the next argument.
        OptionReader reader{arguments, i, argument, {}, false};
        const std::size_t equals = argument.find('=');
        // Only long options are split, so -o=list.csv stays whole and is reported as unknown. The
        // first '=' ends the name: --delimiter== gives the value =.
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            reader.option = argument.substr(0, equals);
            reader.value = argument.substr(equals + 1);
            reader.hasValue = true;
        }
        std::string error = readOption(reader, command, line);
        if (!error.empty()) return error;
    }
    return {};
}

// The number of operands the command takes; --matching's text stands first
// among them. An empty result, or the usage error.
std::string checkOperands(const CommandLine& line, const CommandName& command) {
    const std::size_t least = line.matching ? 1 : command.leastOperands;
    const std::size_t operands = line.operands.size();
    if (operands < least) return std::string(command.missingOperands);
    // Quotes the first operand too many: add takes at most 3, so with four given it shows
    // operands[3].
    if (operands > command.mostOperands) {
        return "too many arguments for " + std::string(command.name) + ": '" +
               line.operands[command.mostOperands] + "'";
    }
    return {};
}

ParsedCommandLine accepted(ParsedCommandLine parsed) {
    parsed.ok = true;
    return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    if (arguments.empty()) return usageError(parsed, "no command given");
    const std::string& first = arguments.front();
    // Help in first place wins at once, and whatever follows is not looked at.
    if (first == "-h" || first == "--help") {
        parsed.line.help = true;
        return accepted(parsed);
    }
    // With further arguments this does not match, and --version is then reported as an unknown
    // command.
    if (first == "--version" && arguments.size() == 1) {
        parsed.line.command = Command::version;
        return accepted(parsed);
    }
    const CommandName* command = commandNamed(first);
    if (command == nullptr) return usageError(parsed, "unknown command '" + first + "'");
    // Set before the other arguments are read, so that an error in them can still point to this
    // command's help.
    parsed.line.command = command->command;
    // Comes before the test for help, so an unknown option is an error even beside --help, while
    // missing operands are not.
    if (std::string error = readArguments(arguments, *command, parsed.line); !error.empty()) {
        return usageError(parsed, std::move(error));
    }
    // With --help nothing else needs to fit.
    if (parsed.line.help) return accepted(parsed);
    if (std::string error = checkCombination(parsed.line); !error.empty()) return usageError(parsed, error);
    if (std::string error = checkOperands(parsed.line, *command); !error.empty()) return usageError(parsed, error);
    return accepted(parsed);
}

int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) {
        err << programName << ": " << parsed.error << '\n';
        const CommandName* command = findCommand(parsed.line.command);
        err << "Try '" << programName;
        if (command != nullptr) err << ' ' << command->name;
        err << " --help'.\n";
        return exitUsage;
    }
    const CommandLine& line = parsed.line;
    if (line.help) {
        // Help that was asked for goes to out and counts as success; the hint after a usage error
        // goes to err.
        out << helpFor(line.command);
        return exitDone;
    }
    try {
        switch (line.command) {
            case Command::version: out << versionText; return exitDone;
            case Command::importList: return runImport(line, out, err);
            case Command::exportList: return runExport(line, out, err);
            case Command::checkDirectory: return runCheck(line, out, err);
            case Command::editDirectory: return runEdit(line, out, err);
            case Command::addRecord: return runAdd(line, out, err);
            case Command::removeRecords: return runRemove(line, out, err);
            case Command::sortDirectory: return runSort(line, out, err);
            case Command::none: break;
        }
    } catch (const std::bad_alloc&) {
        // The old file stands; a new one under way must not be left behind.
        dropPendingTemporary();
        err << programName << ": " << outOfMemoryText << '\n';
        return exitFailed;
    }
    // Reached when no case returned. A line accepted without help holds version or a command from
    // the table, so a new table row needs its case above, or it ends here without a message.
    return exitUsage;
}

}  // namespace dirtool
