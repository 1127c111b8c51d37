// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/commands.h"

#include <new>
#include <ostream>
#include <string_view>

#include "tolvar-dir/changing.h"
#include "tolvar-dir/checking.h"
#include "tolvar-dir/command_line.h"
#include "tolvar-dir/editing.h"
#include "tolvar-dir/finding.h"
#include "tolvar-dir/helptext.h"
#include "tolvar-dir/import_export.h"
#include "tolvar-dir/messages.h"
#include "tolvar-dir/sorting.h"

#ifndef TOLVAR_VERSION
#error "TOLVAR_VERSION comes from the top CMakeLists.txt"
#endif

namespace dirtool {

namespace {

// Holds the command table and runs one command line against it. runDirTool has parseCommandLine
// match the arguments to a row, answers usage errors, help and version itself, and otherwise calls
// the row's run function, whose result becomes the exit status. Help and version must be dealt
// with before that call, because the command may be null for them.
constexpr std::string_view versionText = "tolvar-dir " TOLVAR_VERSION "\n";
constexpr std::string_view outOfMemoryText = "out of memory";

// Every command, one row each: its name, what runs it, its help, its
// options and its operands.
constexpr CommandRow commandRows[] = {
    {"import", runImport, importHelp,
     takesOutput | takesForce | takesFieldRules | takesListRules | takesTransliterate | takesFormat, 1, 1,
     "import needs a list: a CSV or vCard file"},
    {"export", runExport, exportHelp, takesOutput | takesForce | takesFormat, 0, 1, ""},
    {"check", runCheck, checkHelp, 0, 0, 1, ""},
    {"edit", runEdit, editHelp, takesForce | takesFieldRules | takesTransliterate, 0, 1, ""},
    {"add", runAdd, addHelp, takesForce | takesFieldRules | takesTransliterate, 2, 3, "add needs a NAME and a NUMBER"},
    {"remove", runRemove, removeHelp, takesForce | takesRemoval, 1, 3, "remove needs a NAME (or --matching TEXT)"},
    {"sort", runSort, sortHelp, takesForce, 0, 1, ""},
    {"find", runFind, findHelp, 0, 1, 2, "find needs a TEXT"},
};

}  // namespace

int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
    const ParsedCommandLine parsed = parseCommandLine(arguments, commandRows);
    const CommandLine& line = parsed.line;
    if (!parsed.ok) {
        // The error and the hint as one message.
        std::string message = parsed.error;
        message.append("\nTry '").append(programName);
        // The command is known if the error came after its name was recognised, so the hint can
        // point to that command's own help; with no command or an unknown one it names the program
        // alone.
        if (line.command != nullptr) message.append(" ").append(line.command->name);
        message.append(" --help'.");
        sayLine(err, message);
        return exitUsage;
    }
    // Help accepted after a command skips the operand checks, so the command must not run with
    // this line.
    if (line.help) {
        out << (line.command != nullptr ? line.command->help : programHelp);
        return exitDone;
    }
    if (line.version) {
        out << versionText;
        return exitDone;
    }
    try {
        // The command is not null here: the parser accepts a line without one only for help or
        // version.
        return line.command->run(line, out, err);
    } catch (const std::bad_alloc&) {
        // The old file stands: a replacement under way was abandoned as the stack unwound.
        sayLine(err, outOfMemoryText);
        return exitFailed;
    }
}

}  // namespace dirtool
