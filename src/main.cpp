// SPDX-License-Identifier: GPL-2.0-or-later
#include <cstring>
#include <string>
#include <string_view>

#include "frame/run.h"
#include "lookup/search.h"
#include "platform/files.h"
#include "platform/licence_notice.h"

#ifndef TOLVAR_VERSION
#error "TOLVAR_VERSION comes from the top CMakeLists.txt"
#endif

namespace {

// Answers a command line that has arguments, or hands a bare one to the interactive search. With
// arguments, the text goes out through one write whose result becomes the exit status, and
// problems go to standard error. Without them, control passes to the run frame and does not come
// back, so the exit status is then the run frame's to set.
constexpr std::string_view helpText =
    "Usage: tolvar [--help | --version]\n"
    "Look names up in the telephone directory veskaro.dat of the working\n"
    "directory (else the one file of that name in another letter case; an\n"
    "empty veskaro.dat is made when there is none), on an emulated 80x25 PC\n"
    "text screen. Type a search text and Enter: every entry whose name holds\n"
    "it, the letters a to z in either case, is listed, sixteen to a page.\n"
    "\n"
    "Keys at the prompt:\n"
    "  Enter          search for the line\n"
    "  Esc, Ctrl+U    erase the line\n"
    "  Ins            switch between overwrite and insert\n"
    "  Ctrl+T         show or hide the function-key labels\n"
    "  Ctrl+C         stop: *Break*, then any key ends the run\n"
    "At a page stop: Esc ends the run, any other key shows the next page.\n"
    "\n"
    "With standard input and output redirected, tolvar reads the search line\n"
    "(ended by byte 13) and the page keys as code page 437 bytes and writes\n"
    "the screen's text as plain bytes, for scripts; tolvar-dir find suits\n"
    "scripts better. tolvar-dir makes, checks and keeps directory files.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "      --version  show the version and the licence and exit\n"
    "\n"
    "Every key, message and rule: man tolvar; the directory files: man tolvar-dir.\n";

// The version macro must expand to a string literal, since it is joined to its neighbours at
// compile time.
constexpr std::string_view versionLine = "tolvar " TOLVAR_VERSION "\n";

constexpr int successStatus = 0;
// Kept apart from the usage status, so a caller can tell a lost answer from a wrong command line.
constexpr int writeFailedStatus = 1;
constexpr int usageStatus = 2;
constexpr int standardOutput = 1;
constexpr int standardError = 2;

void writeError(const std::string& message) {
    const std::string line = "tolvar: " + message + "\n";
    // Nothing is left to do when standard error cannot take it either.
    static_cast<void>(platform::writeAll(standardError, line.data(), line.size()));
}

// A failed write of the answer is said, as GNU programs say it.
int answer(const std::string& text) {
    // The error number comes back as the result, so the message below is built from it and not
    // from errno.
    const int error = platform::writeAll(standardOutput, text.data(), text.size());
    if (error == 0) return successStatus;
    writeError(std::string("write error: ") + std::strerror(error));
    return writeFailedStatus;
}

// The argument as one line of a message: a control byte shows as '?'.
std::string shown(std::string_view argument) {
    std::string text(argument);
    for (char& byte : text) {
        // The cast matters where char is signed: byte 0xC3 would compare as -61 and turn into '?'.
        // As 195 it stays, so UTF-8 letters survive, while "a\nb" becomes "a?b".
        if (static_cast<unsigned char>(byte) < 0x20 || byte == 0x7F) byte = '?';
    }
    return text;
}

// Any argument is answered here, before the run sets up anything: no file
// is opened or made, and the terminal's settings are never touched.
int answerArguments(int argc, char** argv) {
    // Needs argc above 1, which main checks before calling.
    const std::string_view first = argv[1];
    const bool help = first == "--help" || first == "-h";
    const bool version = first == "--version";
    // An extra argument makes even a known option a usage error: "--help x" skips both answers and
    // ends with status 2.
    if (argc == 2 && help) return answer(std::string(helpText));
    if (argc == 2 && version) return answer(std::string(versionLine) + std::string(platform::licenceNotice));
    // The condition is (help || version). In that branch the argument equals a known option, so it
    // needs no masking by shown.
    const std::string problem = help || version ? "'" + std::string(first) + "' takes no other argument"
                                                : "unknown argument '" + shown(first) + "'";
    writeError(problem + "; see 'tolvar --help'");
    return usageStatus;
}

}  // namespace

int main(int argc, char** argv) {
    // An argc of 0 also starts the run, so argv[1] is not read then.
    if (argc > 1) return answerArguments(argc, argv);
    frame::startRun(lookup::runSearch);
}
