// SPDX-License-Identifier: GPL-2.0-or-later
#include "lookup/search.h"

#include <cmath>

#include "console/input.h"
#include "console/screen.h"
#include "frame/run.h"
#include "lookup/directory.h"
#include "lookup/text.h"

namespace lookup {

namespace {

// Where a report says the run failed. Every call in the main flow that can
// fail has its own pair, shown as "SSSS:OOOO": SSSS is the step of the flow,
// OOOO the call within that step. Each pair is written at its call and
// fixed there: it does not move from build to build, nor when a call is
// added elsewhere.
namespace where {
constexpr std::uint16_t openingStep = 0x0001;
constexpr std::uint16_t firstBannerStep = 0x0002;
constexpr std::uint16_t promptStep = 0x0003;
constexpr std::uint16_t firstSearchLineStep = 0x0004;
constexpr std::uint16_t scanSetupStep = 0x0005;
constexpr std::uint16_t scanStep = 0x0006;
constexpr std::uint16_t pageStopStep = 0x0007;
constexpr std::uint16_t pageBannerStep = 0x0008;
constexpr std::uint16_t pageSearchLineStep = 0x0009;
constexpr std::uint16_t endStep = 0x000A;
}  // namespace where

using frame::call;

// While a page is listed the keyboard is read after every listed record
// and every this many records, so that each key typed meanwhile keeps the
// time it came (a fraction of a millisecond of scanning apart, far below
// the Escape timeout) for one system call in a thousand reads.
constexpr std::uint32_t keyReadRecords = 1024;

// The flow's variables, once for the run.
struct SearchState {
    DirectoryRecord record;
    TextValue searchText;  // as typed: what the search line shows
    // The scan's own copy of searchText, taken once before the scan at a
    // step with its own place in a report; neither text changes after it.
    // Two values, since every text variable of the flow holds its own copy
    // and no step reads another step's variable.
    TextValue matchText;
    TextValue keyText;
    float recordCount;
    float recordIndex;
    float pageLineCount;
};

SearchState flow;

// The banner's rows, each with the calls that place and print it.
struct BannerRow {
    const char* text;
    std::uint16_t rowCall;
    std::uint16_t printCall;
};

constexpr BannerRow bannerRows[] = {
    {titleText, 2, 3}, {noticeLine1, 4, 5}, {noticeLine2, 6, 7}, {noticeLine3, 8, 9}};

void drawBanner(std::uint16_t step) {
    call({step, 1}, [] { console::clearScreen(); });
    int row = 1;
    for (const BannerRow& banner : bannerRows) {
        call({step, banner.rowCall}, [&] { console::setCursorRow(row); });
        call({step, banner.printCall}, [&] { console::printLine(banner.text); });
        ++row;
    }
}

void drawSearchLine(std::uint16_t step) {
    call({step, 1}, [] { console::setCursorRow(promptRow); });
    const std::string blankLine = call({step, 2}, [] { return console::blanks(searchLineBlanks); });
    call({step, 3}, [&] { console::printLine(blankLine); });
    call({step, 4}, [] { console::setCursorRow(promptRow); });
    call({step, 5}, [] { console::printText(searchLabel); });
    call({step, 6}, [] { console::printLine(flow.searchText); });
    call({step, 7}, [] { console::setCursorRow(promptRow + 1); });
    call({step, 8}, [] { console::printLine(""); });
    // The search line shows before the first record is read.
    console::flushOutput();
}

void pageStop() {
    call({where::pageStopStep, 1}, [] { console::setCursorRow(pagePromptRow); });
    call({where::pageStopStep, 2}, [] { console::printLine(pagePrompt); });
    flow.pageLineCount = 0.0f;
    for (;;) {
        call({where::pageStopStep, 3}, [] { assignText(console::pollKey(), flow.keyText); });
        if (call({where::pageStopStep, 4}, [] { return sameText(charText(escapeKey), flow.keyText); })) {
            frame::endRunAt({where::pageStopStep, 5});
        }
        if (!sameText(flow.keyText, TextValue())) break;
        // Nothing typed yet: sleep in the kernel until a key may be there.
        console::waitForKey();
    }
    drawBanner(where::pageBannerStep);
    drawSearchLine(where::pageSearchLineStep);
}

// One record of the scan: read, matched, and listed when it matches.
void scanRecord(const UpperText& upperMatch) {
    call({where::scanStep, 1}, [] { readRecord(static_cast<std::int32_t>(std::lrintf(flow.recordIndex)), flow.record); });
    if (!call({where::scanStep, 2}, [&] { return nameMatches(flow.record.name, platform::recordNameWidth, upperMatch); })) {
        return;
    }
    call({where::scanStep, 3}, [] { console::printText(fieldText(flow.record.name, platform::recordNameWidth)); });
    call({where::scanStep, 4}, [] { console::printText(fieldSeparator); });
    call({where::scanStep, 5}, [] { console::printLine(fieldText(flow.record.number, platform::recordNumberWidth)); });
    flow.pageLineCount = flow.pageLineCount + 1.0f;
    // A listed record shows before the next one is read; the page stop's
    // key wait sends the sixteenth with the page prompt.
    if (flow.pageLineCount != static_cast<float>(pageSize)) {
        console::flushOutput();
        console::noteTypedKeys();
    }
}

}  // namespace

void runSearch() {
    call({where::openingStep, 1}, [] { openDirectory(); });
    drawBanner(where::firstBannerStep);
    call({where::promptStep, 1}, [] { console::setCursorRow(promptRow); });
    call({where::promptStep, 2}, [] { assignText(console::inputItem(searchPrompt), flow.searchText); });
    drawSearchLine(where::firstSearchLineStep);
    flow.pageLineCount = 0.0f;
    call({where::scanSetupStep, 1}, [] { assignText(flow.searchText, flow.matchText); });
    flow.recordCount = call({where::scanSetupStep, 2}, [] { return recordCountOf(directorySize()); });
    flow.recordIndex = 1.0f;
    // The search text never changes during the scan, so its upper-case form
    // is the same for every record and is made once.
    const UpperText upperMatch = upperSearchText(flow.matchText);
    std::uint32_t recordsSinceKeyRead = 0;
    while (!(flow.recordIndex > flow.recordCount)) {
        scanRecord(upperMatch);
        if (++recordsSinceKeyRead == keyReadRecords) {
            recordsSinceKeyRead = 0;
            console::noteTypedKeys();
        }
        if (flow.pageLineCount == static_cast<float>(pageSize)) pageStop();
        flow.recordIndex = flow.recordIndex + 1.0f;
        if (flow.recordIndex > static_cast<float>(platform::maxRecords) && !(flow.recordIndex > flow.recordCount)) {
            // Single precision counts no further than the limit: the records
            // beyond it cannot be told apart, and saying so beats scanning
            // forever or listing one of them.
            call({where::scanStep, 6}, [] { frame::reportRunError(frame::badRecordNumber); });
        }
    }
    frame::endRunAt({where::endStep, 1});
}

}  // namespace lookup
