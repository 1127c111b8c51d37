// The commands of tolvar-dir: import a CSV list, export it again, check a
// directory file, and keep one up to date (edit, add, remove, sort).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/dirfile.h"

namespace dirtool {

constexpr int exitDone = 0;
constexpr int exitFailed = 1;
constexpr int exitUsage = 2;

constexpr std::string_view programName = "tolvar-dir";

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
};

enum class HeaderMode { automatic, present, absent };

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
    char delimiter = ',';
    bool columnsGiven = false;  // --name-column or --number-column: other columns are ignored
    ColumnChoice nameColumn{1, {}};
    ColumnChoice numberColumn{2, {}};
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

// Each writes results to out and messages to err, and returns the exit status.
int runImport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runExport(const CommandLine& line, std::ostream& out, std::ostream& err);
int runCheck(const CommandLine& line, std::ostream& out, std::ostream& err);
int runEdit(const CommandLine& line, std::ostream& out, std::ostream& err);
int runAdd(const CommandLine& line, std::ostream& out, std::ostream& err);
int runRemove(const CommandLine& line, std::ostream& out, std::ostream& err);
int runSort(const CommandLine& line, std::ostream& out, std::ostream& err);

// The whole program: arguments without the program name.
int runDirTool(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err);

// Shared by the commands.

// What becomes of one CSV list: the records written, and what was said.
struct ListOutcome {
    std::size_t records = 0;
    std::size_t problems = 0;  // lines or fields refused: nothing may be written
    bool stopped = false;      // reading stopped early (a read or write failure, the record limit)
    bool writeFailed = false;  // the records could not be written (a full disk): no fault of the list
};

// Reads the list, reporting each problem and warning on err as
// "tolvar-dir: SOURCE: ...", and writes the records to replacement.
ListOutcome convertList(CsvReader& reader, const CommandLine& line, const std::string& source,
                        Replacement& replacement, std::ostream& err);

// NAME and NUMBER of add as one record, with import's rules and messages.
bool encodeArgumentFields(std::string_view name, std::string_view number, const CommandLine& line,
                          std::string& bytes, std::ostream& err);

// The list's first line, as export writes it.
constexpr std::string_view csvHeader = "name,number\n";
// One record as an export line, without its line end.
std::string csvLine(std::string_view record);

// The name with letters a to z in capitals, as the search compares names.
std::string upperName(std::string_view name);

// Directory records read a chunk at a time.
struct RecordReader {
    InputFile input;
    std::string chunk;
    std::size_t position = 0;
    std::size_t partialBytes = 0;  // bytes after the last whole record, once the end is reached
    std::string error;
};

bool openRecords(const std::string& path, RecordReader& reader, std::string& error);
// The next whole record; false at the end or on a read error (error set).
bool nextRecord(RecordReader& reader, std::string_view& record);
void closeRecords(RecordReader& reader);

std::string countText(std::size_t count, std::string_view one, std::string_view many);
std::string partialRecordText(std::size_t bytes);

}  // namespace dirtool
