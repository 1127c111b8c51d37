// SPDX-License-Identifier: GPL-2.0-or-later
// The texts that --help shows.
#pragma once

#include <string_view>

namespace dirtool {

// Holds one UTF-8 text for each command, plus the general one, as compile-time constants. Each
// text starts right after the opening parenthesis and ends with a line break, so it can be written
// to a stream as it stands, without a blank first line. Because the literals are raw, a closing
// parenthesis directly followed by a double quote would end a text early. The texts depend on one
// another: the 45-byte record, the 30 and 15 character fields and the limit of 16777215 records
// recur in several of them, so a changed value has to be changed in each.
constexpr std::string_view programHelp = R"(Usage: tolvar-dir COMMAND [ARGUMENTS]
Makes, exports, checks and keeps up to date veskaro.dat, the telephone
directory that tolvar searches.

Commands:
  import LIST [-o FILE]      make a directory file from a CSV list or vCards
                             (a file, or a folder of .vcf files)
  export [FILE] [-o FILE.csv]  write a directory file's records as CSV or
                             vCards (one card a name; -o DIR/: a file each)
  check [FILE]               report damaged records and duplicate records
  edit [FILE]                edit the records as CSV in $VISUAL or $EDITOR
  add NAME NUMBER [FILE]     add one record at the end
  remove NAME [FILE]         remove the records with this name
  remove NAME NUMBER [FILE]  remove the one record with this name and number
  remove --matching TEXT [FILE]  remove the records whose name holds TEXT
  sort [FILE]                order the records by name
  find TEXT [FILE]           list the records whose name (or, --number,
                             whose number) holds TEXT

FILE is the directory file. Without it, each command uses the one tolvar
uses: veskaro.dat in the working directory, else the one file of that name
in other letter case (VESKARO.DAT), else veskaro.dat, which import, edit
and add create. Only one writer at a time changes the files of a folder:
a second is refused, told which process holds the lock; export, check and
find are never held up. Each symbolic link on a path is followed by
tolvar-dir itself: another user's link in a sticky folder that others may
write (/tmp) is refused, and so is a file to write whose link names no path.

A command that writes a file replaces it whole and refuses one it may not:
its own input (import p.csv -o p.csv, even with --force), a file with
other names (hard links, which would keep the old records), a file the
caller may not write, and a file of another owner or group that a new file
could not keep (only root keeps those).

Run 'tolvar-dir COMMAND --help' for the options of a command, and
'tolvar-dir --version' for the version and the licence. An option that
takes a value is given once (but --name-column and --number-column, which
may be repeated); an option without one takes no '=VALUE'.

Exit status: 0 done, 1 refused or failed, 2 bad usage; find's are grep's
(0 listed, 1 nothing matched, 2 trouble). Every command fails (find with
status 2, the others with 1) with "tolvar-dir: write error: ..." when
standard output cannot be written.
)";

// The order in which formatting is left out decides what is stored, so the examples hold only
// while the steps keep their order. "+1 (212) 204-34456" has 18 characters; without blanks 16,
// without '-' 15, which fits, so the parentheses stay. "0049/30/1234-5678" has 17; without '-' 16,
// and then both slashes go at once, since a kind is left out whole, giving 14. The backslashes
// that end lines of the column example reach the reader as typed, because a raw literal keeps them
// and their line breaks; an ordinary literal would join the lines.
constexpr std::string_view importHelp = R"(Usage: tolvar-dir import LIST [-o FILE] [--force | --append] [--skip-bad]
                         [--truncate] [--replace-with C] [--transliterate]
                         [--format csv|vcard] [--delimiter C]
                         [--name-column C]... [--number-column C]...
                         [--header | --no-header]
Makes a directory file from a CSV list, a vCard file or a folder of vCard
files of names and numbers.

LIST is a vCard file when its first line that is not blank is BEGIN:VCARD
(in any letter case), whatever its name; else it is a CSV list. --format
says which where that guess is wrong. The text is UTF-8, a byte order mark
is allowed; UTF-16 text, told by its byte order mark (as spreadsheets save
"Unicode text"), is read as the UTF-8 it stands for. LIST "-" reads
standard input.

A vCard file (.vcf), as phones and mail programs export contacts, versions
2.1, 3.0 and 4.0, gives a record for each number (TEL) of each card, in the
order of the file: the name is the card's FN, else Given Additional Family
from its N (prefixes and suffixes left out), the number as written, without
a tel: scheme. A card without a number is skipped and counted; a card with
a number but no name is a problem. Folded lines, quoted-printable values,
CHARSET (UTF-8 when absent, any other through iconv), escapes, groups
(item1.TEL) and photos of any length are read as programs write them.
A card without FN and N takes its name from ORG (its parts joined by
blanks), else from its first NICKNAME. A TEL with an empty value is no
number, but in a card that export wrote (PRODID:-//tolvar//NONSGML
tolvar-dir//EN), where it is a record without a number. A problem names
the line of the property it comes from (the FN line for the name) and
quotes the value.
  tolvar-dir import contacts.vcf

LIST may be a folder, as programs that sync contacts keep them, one card a
file: every file in it whose name ends in .vcf (in any letter case, not
starting with a dot) is read, in the byte order of the names, as one list.
Problems name the file and the line.
  tolvar-dir import ~/.contacts/personal/

A CSV list holds one entry a line: a name, a comma and a number. A field that
holds a comma, a quote or a line break is put in double quotes, and a quote
inside it is doubled. Blanks at the start of a field are left out, also
before a quote, so "Anna Svensson, 555-1234" stores 555-1234; quote a field
to keep them (with --delimiter ' ' none are left out). Empty lines, and
lines whose fields are all empty, are skipped.

A list with more columns, as spreadsheets and contact programs export it, is
read with --name-column and --number-column: each takes a header name
(letters a to z in either case) or a column number from 1; the other
columns are ignored. Either may be given more than once: the name is the
fields of the name columns joined by one blank, empty ones left out; each
number column that is not empty gives a record of its own, and a field that
holds several numbers joined by " ::: " (as Google Contacts writes them)
one record per number. In a list read with column options, or with a header
other than "name,number", a line with a name and no number is skipped with
a warning, and a number without a name is a problem.
  tolvar-dir import contacts.csv --name-column "Last Name" \
      --name-column "First Name" --number-column "Mobile Phone" \
      --number-column "Business Phone"
Without column options a line holds exactly 2 fields. The first line is a
header when --header says so, when a column is given by name, when the
chosen columns hold "name" and "number", or when its number field holds no
number while the next line's does (this is said on standard error); a
number holds digits, more of them than letters, so "Phone 1 - Value" is
none. --no-header reads the first line as an entry. In a list read with
column options or with a header other than "name,number", a number that
holds no digit ("n/a", "front desk") is skipped with a warning; a plain
two-column list keeps every line.

Without --delimiter, a list whose first line, read outside quotes, holds no
comma but semicolons or tabs, with the next lines holding as many, is read
as separated by them, as spreadsheets save lists in much of Europe
(LibreOffice quotes every text cell) and as "Unicode text" (UTF-16 with
tabs); standard error says so: "read as a list separated by semicolons;
--delimiter reads it otherwise".
  tolvar-dir import contacts.csv      # "Name";"Phone" / "Anna";"08-123 45"
A spreadsheet file itself (.ods, .xlsx, .xls, told by its bytes) is refused
with the line that makes a CSV list of it:
  soffice --headless --convert-to csv contacts.ods

A number is never cut. One that fits its 15 characters is stored as
written; a tel: URI's extension (;ext=102) is written after the number as
x102. One that does not fit is made to fit by leaving out only what formats
it, one kind at a time, stopping as soon as it fits: first an extension
written after the number as "ext.", "ext" or "x" is shortened to x and its
digits, then blanks go, then '-', then '.', then '/', then '(' and ')'.
Digits, a leading '+', '*', '#', letters and the pauses ',' and ';' are
always kept. A warning names what is stored:
  line 4, number: warning: "+46 70 555 01 02" stored as "+46705550102"
So "+1 (212) 204-34456" is stored as "+1(212)20434456" and "0049/30/1234-5678"
as "00493012345678". A number that still does not fit is a problem naming
its shortest form and the characters it needs. The same holds for add and
edit.

Each entry becomes a 45-byte record: the name padded with blanks to 30
characters and the number to 15, each character stored as its code page 437
byte. The screen glyphs of the control bytes stand for those bytes (U+263A
for byte 1, U+2302 for byte 127) and U+2400 (SYMBOL FOR NULL) stands for
byte 0. A warning names each field that gets such a byte and says what the
search does with it: bytes 7, 9 to 13 and 28 to 31 act on the screen when
listed (they ring the bell, move the cursor, clear the screen), the others
show their glyphs, and byte 0 shows blank. Control characters themselves,
tabs and line breaks among them, are refused like any character that code
page 437 lacks.

Every problem of the list is reported in one run, naming its line and field
(the first 20, then a count): a field that is too long, a character that
code page 437 lacks, text that is not UTF-8, a line with the wrong number of
fields (with the columns of the first line, and --delimiter when a line
holds semicolons or tabs and no commas), a malformed quote. Text that is
not UTF-8 is named with its likely encoding and the iconv command that
converts it. If there is any problem, nothing is written, and the last line
says so ("1 problem, nothing was written"), unless --skip-bad is given:
then each line or card with a problem is left out whole, the rest written,
and the summary says how many were left out:
  veskaro.dat: 290 records written; 3 cards left out
Warnings are shown up to 100, then counted. A field keeps at most 4096
bytes (a longer name is cut only by --truncate, a longer number is always
a problem), a line at most 1024 fields (a column past them is a problem), a
card at most 100 numbers, and the list at most 16777215 records, the most
the search reads.

Options:
  -o, --output FILE   the directory file to write (default: as tolvar finds it)
  --force             replace FILE when it holds records already; an empty
                      FILE (0 bytes) is replaced without it
  --append            add the list's records after those of FILE, which
                      must exist, in one safe replace; not with --force:
                        tolvar-dir import phone.vcf --append
                      says "veskaro.dat: 40 records added, the directory
                      now holds 330 records"
  --skip-bad          leave out each line or card with a problem (each is
                      still reported) and write the rest
  --truncate          cut names to 30 characters; a number's digits are
                      never cut: where a number with an extension still
                      does not fit, the extension is left out (the number
                      compacted only as far as it needs); each with a
                      warning naming what is stored and what was left out
  --replace-with C    store the character C in place of each character that
                      code page 437 lacks, e.g. --replace-with '?', with a
                      warning naming each field changed
  --transliterate     store each character that code page 437 lacks as its
                      nearest form: Lukasz for Łukasz, Dvorák for
                      Dvořák, OEuvre for Œuvre; with a warning naming each
                      field changed (a character without one is still a
                      problem, unless --replace-with is given too)
  --format F          csv or vcard, whatever the first line shows; with
                      vcard, the CSV options below are bad usage
  --delimiter C       fields are separated by C instead of a comma, e.g.
                      --delimiter ';' for the lists that spreadsheets write
                      in much of Europe; one ASCII character (a blank to ~),
                      not a quote, or a tab: --delimiter tab
  --name-column C     a column of the names: a header name or a number;
                      again for a name in several columns
  --number-column C   a column of the numbers: a header name or a number;
                      again for several numbers
  --header            the first line is a header
  --no-header         the first line is an entry
  -h, --help          show this help

FILE is written to a new file in its own folder, then renamed into place:
an import that fails or is interrupted leaves an existing FILE as it was.
A link is followed, and the file it names replaced; anything else that is
not an ordinary file (a folder, a FIFO, a device) is refused. Only one
writer at a time changes the files of a folder: a second is refused.
Even with --force, FILE is refused when it is FILE.csv itself (by any name
or link), when it has other names (hard links), when you may not write it,
and when it belongs to another owner or group that a new file could not
keep (only root keeps those).

Exit status: 0 written, 1 the import failed (with --skip-bad: no record
could be written), 2 bad usage.
)";

// Several fixed values here are promises to files already written. A version 5 UUID is computed
// from namespace and name alone, so another namespace would give each card a new UID, and --force,
// which replaces by UID, would leave the former cards beside the new ones. The PRODID is what lets
// import take an empty TEL as a record without a number. A name with 250 numbers gives cards of
// 100, 100 and 50; the line end put before the 2 and 3 keeps their UIDs apart from those of other
// names, since control bytes in a name are written as glyphs.
constexpr std::string_view exportHelp = R"(Usage: tolvar-dir export [FILE] [-o FILE.csv] [--force]
                         [--format csv|vcard] [--bom]
       tolvar-dir export [FILE] --format vcard -o DIR/ [--force]
Writes the records of a directory file as CSV, or as vCard 3.0 cards.

The output is UTF-8 text: the header line "name,number", then one line per
record, each line ending in LF. The trailing blanks of each field are left
out; every other byte is written as the character that code page 437 shows:
bytes 32 to 126 as ASCII, 128 to 255 as their letters and signs (255 as the
no-break space U+00A0), the control bytes 1 to 31 and 127 as their screen
glyphs (U+263A for byte 1, U+2302 for byte 127), and byte 0 as U+2400
(SYMBOL FOR NULL). A field that starts with a blank is quoted. Import reads
all of these back, so an export imported again gives the same bytes.
--bom writes a UTF-8 byte order mark first, so that a spreadsheet reads
the letters beyond ASCII right; import reads such a list too.

With --format vcard each name is one card: the records whose names are
the same bytes, wherever they stand, give one card with all their numbers
in the order of the file, and the cards come in the order of each name's
first record. A card has the PRODID -//tolvar//NONSGML tolvar-dir//EN, a
UID, FN the name, N the name (split at its comma when it is "Family,
Given", else all of it as the family name), and a TEL for each number, an
empty TEL for a record without one; UTF-8 with CR LF line ends, the
characters , ; and \ escaped, lines folded at 75 octets, as phones and mail
programs import them. The UID is the version 5 UUID of the name (in
UTF-8, as FN shows it) in tolvar-dir's namespace
70f28034-6d41-4959-9064-a83180f489e2, so a name keeps its UID from one
export to the next. A name with more than 100
numbers, more than a card that import reads may hold, goes on in further
cards, whose UIDs are those of the name, a line end and 2, 3, ...
Import of the cards gives back every record: the same records, grouped by
name, a record without a number in its place among the name's (import
knows the empty TEL of tolvar-dir's cards by their PRODID), but for a
record without a name, which a card cannot be without.
  tolvar-dir export --format vcard -o contacts.vcf

-o DIR/, a folder that exists or a name that ends in '/' (made when
missing), gets one file per card named by its UID, UID.vcf, as programs
that sync contacts keep them and as import reads a folder. A folder that
holds cards (.vcf files) already is refused unless --force, which replaces
the cards of the same UID and leaves every other file.
  tolvar-dir export --format vcard -o ~/.contacts/phones/

A partial record at the end of the file, shorter than 45 bytes, is not
exported: it is reported, and the exit status is 1.

Options:
  -o, --output FILE.csv  write to FILE.csv ("-" or default: standard output)
  -o, --output DIR/      with --format vcard: one UID.vcf a card in DIR
  --format F             csv (the default) or vcard
  --bom                  a UTF-8 byte order mark first (CSV only)
  --force                replace FILE.csv if it exists, even when empty,
                         or the cards of the same UID in DIR
  -h, --help             show this help

FILE.csv is written to a new file in its own folder and renamed into place
when complete; an existing FILE.csv that is not an ordinary file is refused,
and so, even with --force, is the directory file itself (by any name or
link), a file with other names (hard links), one you may not write, and
one of another owner or group that a new file could not keep. Each card of
a folder is written under a hidden name and renamed when complete.

Exit status: 0 exported, 1 the file cannot be read or written or ends in a
partial record, 2 bad usage (also --bom with --format vcard).
)";

// A partial record is what is left after whole records of 45 bytes: a file of 100 bytes holds 2
// records and a rest of 10. The 16 bytes kept for a record cannot hold its 45, so a match in
// memory only suggests a duplicate, and the records are read again to settle it. That second read
// is why FILE has to be an ordinary file: a pipe cannot be read twice. At the limit of 16777215
// records the memory named comes to 268435440 bytes, just under 256 MiB.
constexpr std::string_view checkHelp = R"(Usage: tolvar-dir check [FILE]
Checks a directory file and reports
  - the number of records,
  - a partial record at the end, shorter than 45 bytes,
  - each name or number that holds control bytes (1 to 31, 127) or zero
    bytes, naming each byte, its column and what the search does with it,
  - duplicate records: records the same in name (letters a to z in either
    case being the same, as the search takes them) and number, with their
    record numbers; a name with different numbers is no problem,
  - more records than the search reads (16777215),
  - a CSV list given in place of a directory file (lines with field
    separators), which tolvar-dir import turns into one,
and how to repair what it found (tolvar-dir edit, tolvar-dir remove NAME
NUMBER for one copy of a duplicate). FILE must be an ordinary file: the
records of a duplicate are read again to confirm it. Memory: 16 bytes a
record.

Options:
  -h, --help   show this help

Exit status: 0 no problem found, 1 problems found or the file cannot be read,
2 bad usage.
)";

// The list is read more strictly than import reads one because each line stands for a record that
// exists: import's skipping of a name without a number would silently drop such a record on save.
// The header line goes out first, so a record that itself reads name,number stands on the second
// line and is kept as long as the header is. The inode is compared as well as size and time
// because each write by tolvar-dir renames a new file into place. The folder lock cannot replace
// that comparison: flock is advisory and does not stop a program that never asks for it.
constexpr std::string_view editHelp = R"(Usage: tolvar-dir edit [FILE] [--truncate] [--replace-with C] [--force]
                       [--transliterate]
Edits the records of a directory file as a CSV list.

The records are exported (as tolvar-dir export writes them) to a private
temporary file, $TMPDIR/tolvar-dir-edit-XXXXXX.csv (else in /tmp), mode
0600, which opens in $VISUAL, else $EDITOR, else editor when it is on the
PATH, else vi. The editor's value may carry arguments; it is run by
/bin/sh with the file as its argument. When the editor ends with status 0,
the list is read as export wrote it: a comma, two fields a line, every line
a record (an empty number included), a first line name,number the header
whether or not it was kept, nothing guessed or skipped; the fields go by
import's rules and its --truncate, --replace-with and --transliterate.
The list is written, compared and read a chunk at a time: memory stays
flat. If it is refused, each problem is shown and
you are asked on the terminal (/dev/tty, else standard error and standard
input) to edit again (e) or to quit without saving (q). A list left
unchanged leaves FILE untouched. A list left without records removes every
record only when you answer y. A missing FILE starts as an empty list and
is created on save.

FILE is not saved, and the edited list is kept (its place is shown), when
the editor ends with another status, when you quit, when FILE cannot be
written (a full disk), when a signal ends the run, or when FILE was changed
(inode, size or modification time) at any moment since edit started.
Anything but an ordinary file where the list was (a FIFO, say) is not read.
Another tolvar-dir that tries to change a file in the same folder meanwhile
is refused.

Options:
  --truncate          cut names to 30 and numbers to 15 characters
  --replace-with C    store C in place of each character code page 437 lacks
  --transliterate     store each character code page 437 lacks as its nearest
                      form (Lukasz for Łukasz), as import does
  --force             drop a partial record at the end of FILE (else refused)
  -h, --help          show this help

Exit status: 0 saved or unchanged, 1 not saved, 2 bad usage.
)";

// Records have no separators, so a record's place is its number times 45, and this is why a
// partial record at the end matters here. In a file of 100 bytes the whole records end at byte 90;
// 45 bytes added after byte 100 would be read out of step, the third record starting at byte 90
// with the 10 left over. With --force the rest is dropped first, the new record fills bytes 90 to
// 134 and the file is 135 bytes long. A file of 16777214 records still takes one more; the next
// add is refused.
constexpr std::string_view addHelp = R"(Usage: tolvar-dir add NAME NUMBER [FILE] [--truncate] [--replace-with C]
                      [--transliterate] [--force]
Adds one record, NAME and NUMBER, at the end of a directory file (created
when missing).

NAME and NUMBER follow import's rules: at most 30 and 15 characters, each
one that code page 437 has. A name that is in the file already (letters a
to z in either case being the same, as the search takes them) is added all
the same, with a warning. A FILE that holds 16777215 records, the most
the search reads, is refused.

Options:
  --truncate          cut NAME to 30 and NUMBER to 15 characters
  --replace-with C    store C in place of each character code page 437 lacks
  --transliterate     store each character code page 437 lacks as its nearest
                      form (Lukasz for Łukasz), as import does
  --force             drop a partial record at the end of FILE (else refused)
  -h, --help          show this help

Exit status: 0 added, 1 refused or failed, 2 bad usage.
)";

// The meaning of the second operand depends on the working directory, so the rule has to be told
// exactly. "remove Anna 112" takes 112 as the number, but where a file named 112 exists it takes
// that as the directory file and looks for every Anna in it. Three operands leave no such choice.
// With --matching the text belongs to the option, so a single operand is FILE. The question is
// asked for NAME or TEXT when more than one record would go; NAME NUMBER removes a single record,
// which is why its usage line has no --yes.
constexpr std::string_view removeHelp = R"(Usage: tolvar-dir remove NAME [FILE] [--yes] [--force]
       tolvar-dir remove NAME NUMBER [FILE] [--force]
       tolvar-dir remove --matching TEXT [FILE] [--yes] [--force]
Removes records from a directory file and prints each one removed.

With NAME, the records whose name is NAME go, trailing blanks and the case
of the letters a to z ignored. With NAME NUMBER, the one record with that
name and number goes (of records the same in both, the first). With
--matching, every record whose name holds TEXT goes, by the search's own
rule (letters a to z in either case). When NAME or TEXT would remove more
than one record, they are listed, and they go only with --yes or a "y"
typed on the terminal (/dev/tty, else standard input).

Of two operands after remove, the second is FILE when a file of that name
exists, else NUMBER; with three, they are NAME NUMBER FILE.

Options:
  --matching TEXT   remove the records whose name holds TEXT
  --yes             remove them without asking
  --force           drop a partial record at the end of FILE (else refused)
  -h, --help        show this help

Exit status: 0 removed, 1 nothing removed (no such record, or not
confirmed) or failed (FILE missing, say), 2 bad usage.
)";

// Three keys are compared in turn, each only when the one before is equal. Åberg comes before Adam
// because the base letters ABERG and ADAM already differ at B and D, although the byte of Å is
// 143, above all ASCII letters. Aberg and Åberg share their base letters, so the folded bytes
// decide and the plain A comes first. ANN and Ann are equal in both, so the plain bytes decide: N
// is 78, n is 110. Records equal in all three keep their order, so sorting a sorted file changes
// nothing. At 16777215 records the memory comes to 822083535 bytes.
constexpr std::string_view sortHelp = R"(Usage: tolvar-dir sort [FILE] [--force]
Orders the records of a directory file by name, a letter with marks beside
its base letter (an A with a ring or dots among the A names), the base
letters taken from iconv's transliteration; letters a to z in either case
are the same. Names with the same base letters are ordered by their bytes
with a to z folded (plain letters before marked ones), then by their bytes
(ANN before Ann); records with equal names keep their order. Signs and
other bytes without a base letter come after the letters. A file
already in order is left untouched. Memory: 49 bytes a record.

Options:
  --force      drop a partial record at the end of FILE (else refused)
  -h, --help   show this help

Exit status: 0 sorted or in order, 1 failed, 2 bad usage.
)";

// The statuses at the end have to agree with exitFound, exitNotFound and exitTrouble in finding.h,
// and differ from the other commands, where 1 also covers failure. The cut -f2 example works
// because a control byte in a record is written as its glyph, so the only real tab in a line is
// the separator. For --number both sides lose the same characters: "(0)555.0199" becomes 05550199,
// which holds 5550199. The pairs under --any-case are those of which code page 437 has both
// letters; á, for one, has no capital there.
constexpr std::string_view findHelp = R"(Usage: tolvar-dir find TEXT [FILE] [--any-case | --base-letters | --number]
Lists every record whose name holds TEXT, in the order of the file, for
scripts.

A name holds TEXT as the search matches: the letters a to z in either
case, every other byte only itself (so "é" does not find "É"), at any place
in the name's 30 bytes. TEXT is taken exactly as given: blanks and commas
are part of it, and the empty text lists every record. TEXT is UTF-8 and
converted to code page 437 as import converts a name. A character the code
page lacks is looked for as import --transliterate stores it, with a note
on standard error naming the text looked for ("Dvořák" looks for "Dvorák",
as the code page has á but not ř); a character with no nearer form, or
text that is not UTF-8, is an error. A TEXT that starts with '-' follows
"--": tolvar-dir find -- -12.

Each record found is one line of UTF-8 text: the name, a tab, the number,
each without its trailing blanks, every byte written as export writes it
(the code page 437 character; byte 0 as U+2400). A partial record at the
end of the file is not searched: a warning says so.

FILE is the directory file ("-" reads standard input). Without it, find
uses the one tolvar uses: veskaro.dat in the working directory, else the
one file of that name in other letter case (VESKARO.DAT); when there is
none, that is an error, and no file is made.

  number=$(tolvar-dir find 'Svensson, Anna' | cut -f2)
  tolvar-dir find berg ~/phones/veskaro.dat || echo "no one" >&2
  tolvar-dir find --base-letters aberg      # finds Åberg
  tolvar-dir find --number 5550199          # finds 555-01 99

Options:
  --any-case      also fold the letter pairs code page 437 has beyond a
                  to z: Ä ä, Å å, Æ æ, Ç ç, É é, Ñ ñ, Ö ö, Ü ü
  --base-letters  compare names by their base letters, the ones sort
                  orders them by: Å is A, ß is SS, Æ is AE, and every
                  letter case folds ("aberg" finds "Åberg")
  --number        look for TEXT in the numbers instead of the names, the
                  characters blank - . / ( ) left out of both ("5550199"
                  finds "555-01 99" and "(0)555.0199"); a to z fold
  -h, --help      show this help

--number goes with neither of the others (bad usage).

Exit status: 0 a record was listed, 1 no name holds TEXT, 2 trouble (no
directory file, it cannot be read, TEXT cannot be converted, the output
cannot be written, bad usage).
)";

}  // namespace dirtool
