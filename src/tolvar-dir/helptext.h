// The texts that --help shows.
#pragma once

#include <string_view>

namespace dirtool {

constexpr std::string_view programHelp = R"(Usage: tolvar-dir COMMAND [ARGUMENTS]
Makes, exports and checks veskaro.dat, the telephone directory that tolvar
searches.

Commands:
  import FILE.csv [-o veskaro.dat]    make a directory file from a CSV list
  export [veskaro.dat] [-o FILE.csv]  write a directory file's records as CSV
  check [veskaro.dat]                 report damaged records and duplicate names

Run 'tolvar-dir COMMAND --help' for the options of a command.
)";

constexpr std::string_view importHelp = R"(Usage: tolvar-dir import FILE.csv [-o FILE] [--force] [--truncate]
                         [--replace-with C]
Makes a directory file from a CSV list of names and numbers.

FILE.csv holds one entry a line: a name, a comma and a number. A field that
holds a comma, a quote or a line break is put in double quotes, and a quote
inside it is doubled. A first line "name,number" is a header and is skipped,
and so are empty lines. The text is UTF-8, a byte order mark is allowed, and
FILE.csv "-" reads standard input.

Each entry becomes a 45-byte record: the name padded with blanks to 30
characters and the number to 15, each character stored as its code page 437
byte. The screen glyphs of the control bytes stand for those bytes (U+263A
for byte 1, U+2302 for byte 127) and U+2400 (SYMBOL FOR NULL) stands for
byte 0; a warning names each field that gets such a byte. Control characters
themselves, tabs and line breaks among them, are refused like any character
that code page 437 lacks.

A field that is too long, a character that code page 437 lacks, or text that
is not UTF-8 stops the import with a message naming the line and the field,
and nothing is written.

Options:
  -o, --output FILE   the directory file to write (default: veskaro.dat)
  --force             replace FILE if it exists
  --truncate          cut names to 30 and numbers to 15 characters
  --replace-with C    store the character C in place of each character that
                      code page 437 lacks, e.g. --replace-with '?'
  -h, --help          show this help

FILE is written under a temporary name in its own folder and renamed into
place when complete: a failed import leaves an existing FILE as it was.

Exit status: 0 written, 1 the import failed, 2 bad usage.
)";

constexpr std::string_view exportHelp = R"(Usage: tolvar-dir export [FILE] [-o FILE.csv] [--force]
Writes the records of a directory file (default: veskaro.dat) as CSV.

The output is UTF-8 text: the header line "name,number", then one line per
record, each line ending in LF. The trailing blanks of each field are left
out; every other byte is written as the character that code page 437 shows:
bytes 32 to 126 as ASCII, 128 to 255 as their letters and signs (255 as the
no-break space U+00A0), the control bytes 1 to 31 and 127 as their screen
glyphs (U+263A for byte 1, U+2302 for byte 127), and byte 0 as U+2400
(SYMBOL FOR NULL). Import reads all of these back, so an export imported
again gives the same bytes.

A partial record at the end of the file, shorter than 45 bytes, is not
exported: it is reported, and the exit status is 1.

Options:
  -o, --output FILE.csv  write to FILE.csv (default: standard output)
  --force                replace FILE.csv if it exists
  -h, --help             show this help

FILE.csv is written under a temporary name in its own folder and renamed
into place when complete.

Exit status: 0 exported, 1 the file cannot be read or written or ends in a
partial record, 2 bad usage.
)";

constexpr std::string_view checkHelp = R"(Usage: tolvar-dir check [FILE]
Checks a directory file (default: veskaro.dat) and reports
  - the number of records,
  - a partial record at the end, shorter than 45 bytes,
  - each name or number that holds control bytes (1 to 31, 127) or zero bytes,
  - names that occur more than once, letters a to z in either case being the
    same, as the search takes them,
  - more records than the search reads (16777215).

Options:
  -h, --help   show this help

Exit status: 0 no problem found, 1 problems found or the file cannot be read,
2 bad usage.
)";

}  // namespace dirtool
