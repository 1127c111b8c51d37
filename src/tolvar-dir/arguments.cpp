#include <ostream>
#include <string_view>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/commands.h"
#include "tolvar-dir/helptext.h"

namespace dirtool {

namespace {

constexpr std::string_view programName = "tolvar-dir";

struct CommandName {
    std::string_view name;
    Command command;
    bool takesOutput;
    bool takesImportRules;
    std::size_t leastOperands;
    std::size_t mostOperands;
};

constexpr CommandName commandNames[] = {
    {"import", Command::importList, true, true, 1, 1},
    {"export", Command::exportList, true, false, 0, 1},
    {"check", Command::checkDirectory, false, false, 0, 1},
};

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
        case Command::none: break;
    }
    return programHelp;
}

// The byte for the one character of text, or -1 when text is not one
// character that code page 437 has and shows as a character.
int replacementByteFor(std::string_view text) {
    const FieldRules refuse;
    const EncodedField field = encodeField(text, 1, refuse);
    if (field.fault != FieldFault::none || field.firstControlByte >= 0 || text.empty()) return -1;
    return static_cast<std::uint8_t>(field.bytes[0]);
}

ParsedCommandLine usageError(ParsedCommandLine parsed, std::string message) {
    parsed.ok = false;
    parsed.error = std::move(message);
    return parsed;
}

}  // namespace

ParsedCommandLine parseCommandLine(const std::vector<std::string>& arguments) {
    ParsedCommandLine parsed;
    if (arguments.empty()) return usageError(parsed, "no command given");
    const std::string& first = arguments.front();
    if (first == "-h" || first == "--help") {
        parsed.line.help = true;
        parsed.ok = true;
        return parsed;
    }
    const CommandName* command = nullptr;
    for (const CommandName& entry : commandNames) {
        if (first == entry.name) command = &entry;
    }
    if (command == nullptr) return usageError(parsed, "unknown command '" + first + "'");
    parsed.line.command = command->command;

    const std::string commandName(command->name);
    bool optionsEnded = false;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        const std::string& argument = arguments[i];
        if (optionsEnded || argument == "-" || argument.empty() || argument[0] != '-') {
            parsed.line.operands.push_back(argument);
            continue;
        }
        if (argument == "--") {
            optionsEnded = true;
            continue;
        }
        // A value comes after '=' in the same argument or as the next argument.
        std::string option = argument;
        std::string value;
        bool hasValue = false;
        const std::size_t equals = argument.find('=');
        if (argument.rfind("--", 0) == 0 && equals != std::string::npos) {
            option = argument.substr(0, equals);
            value = argument.substr(equals + 1);
            hasValue = true;
        }
        auto takeValue = [&]() {
            if (hasValue) return true;
            if (i + 1 >= arguments.size()) return false;
            value = arguments[++i];
            return true;
        };
        if (option == "-h" || option == "--help") {
            parsed.line.help = true;
        } else if ((option == "-o" || option == "--output") && command->takesOutput) {
            if (!takeValue()) return usageError(parsed, option + " needs a file name");
            if (value.empty()) return usageError(parsed, option + " needs a file name");
            parsed.line.output = value;
        } else if (option == "--force" && command->takesOutput && !hasValue) {
            parsed.line.force = true;
        } else if (option == "--truncate" && command->takesImportRules && !hasValue) {
            parsed.line.truncate = true;
        } else if (option == "--replace-with" && command->takesImportRules) {
            if (!takeValue()) return usageError(parsed, "--replace-with needs a character");
            parsed.line.replacementByte = replacementByteFor(value);
            if (parsed.line.replacementByte < 0) {
                return usageError(parsed, "--replace-with takes one character that code page 437 shows, not '" +
                                              value + "'");
            }
        } else {
            return usageError(parsed, "unknown option '" + argument + "' for " + commandName);
        }
    }
    if (parsed.line.help) {
        parsed.ok = true;
        return parsed;
    }
    const std::size_t operands = parsed.line.operands.size();
    if (operands < command->leastOperands) return usageError(parsed, commandName + " needs a CSV file");
    if (operands > command->mostOperands) {
        return usageError(parsed, "too many arguments for " + commandName + ": '" +
                                      parsed.line.operands[command->mostOperands] + "'");
    }
    parsed.ok = true;
    return parsed;
}

int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(arguments);
    if (!parsed.ok) {
        err << programName << ": " << parsed.error << '\n';
        const CommandName* command = findCommand(parsed.line.command);
        err << "Try '" << programName << (command ? " " + std::string(command->name) : std::string())
            << " --help'.\n";
        return exitUsage;
    }
    const CommandLine& line = parsed.line;
    if (line.help) {
        out << helpFor(line.command);
        return exitDone;
    }
    switch (line.command) {
        case Command::importList: return runImport(line, out, err);
        case Command::exportList: return runExport(line, out, err);
        case Command::checkDirectory: return runCheck(line, out, err);
        case Command::none: break;
    }
    return exitUsage;
}

}  // namespace dirtool
