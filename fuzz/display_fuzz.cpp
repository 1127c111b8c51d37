// SPDX-License-Identifier: GPL-2.0-or-later
// The display renderer against a terminal engine: any run of the console
// model's operations, flushes, waits for keys, resizes and resumes, with
// every byte the display sends fed into libvterm; after each flush the
// terminal must show the model. The first difference aborts with the steps
// that led to it, written as entries for the unit test's table.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz_input.h"
#include "vterm_screen.h"

namespace {

using vterm_screen::Op;
using vterm_screen::Step;

constexpr std::size_t maxTextBytes = 200;

// Terminal sizes from tiny to larger than any model.
int rowsFrom(std::uint8_t byte) { return 1 + byte % 60; }
int columnsFrom(std::uint8_t byte) { return 10 + byte % 111; }

Step nextStep(fuzzing::FuzzInput& in, int height) {
    switch (in.byte() % 14) {
    case 0: return {Op::print, 0, 0, std::string(in.text())};
    case 1: return {Op::printLine, 0, 0, std::string(in.text())};
    case 2: return {Op::putChar, in.byte()};
    case 3: return {Op::glyph, in.byte()};
    case 4: return {Op::lineEnd};
    case 5: return {Op::advanceRow};
    case 6: return {Op::clear};
    case 7: return {Op::cursorRow, 1 + in.byte() % height};
    case 8: return {Op::labels};
    case 9: return {Op::bell};
    case 10: return {Op::flush};
    case 11: return {Op::awaitKey, in.byte() & 1};
    case 12: {
        const int rows = rowsFrom(in.byte());
        return {Op::resize, rows, columnsFrom(in.byte())};
    }
    default: return {Op::resume};
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzing::FuzzInput in{data, size, maxTextBytes};
    const std::uint8_t shape = in.byte();
    static constexpr int heights[] = {25, 43, 50, 25};
    const int width = (shape & 1) != 0 ? 40 : 80;
    const int height = heights[(shape >> 1) & 3];
    const int rows = rowsFrom(in.byte());
    const int columns = columnsFrom(in.byte());
    vterm_screen::Session session;
    vterm_screen::openSession(session, width, height, rows, columns);
    while (!in.empty() && session.difference.empty()) vterm_screen::runStep(session, nextStep(in, height));
    if (session.difference.empty()) vterm_screen::runStep(session, {Op::flush});
    if (session.difference.empty()) vterm_screen::runStep(session, {Op::end});
    if (!session.difference.empty()) {
        std::fprintf(stderr, "model %dx%d, terminal %d rows by %d columns: %s\nafter the steps\n%s", width, height,
                     rows, columns, session.difference.c_str(), vterm_screen::stepsText(session).c_str());
        std::abort();
    }
    vterm_screen::closeSession(session);
    return 0;
}
