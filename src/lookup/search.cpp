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
// written once here, OOOO the call within that step, written at its call.
// Each pair is fixed: it does not move from build to build, nor when a call
// is added elsewhere.
namespace where {
constexpr frame::Step opening{0x0001};
constexpr frame::Step firstBanner{0x0002};
constexpr frame::Step prompt{0x0003};
constexpr frame::Step firstSearchLine{0x0004};
constexpr frame::Step scanSetup{0x0005};
constexpr frame::Step scan{0x0006};
constexpr frame::Step pageStop{0x0007};
constexpr frame::Step pageBanner{0x0008};
constexpr frame::Step pageSearchLine{0x0009};
constexpr frame::Step end{0x000A};
}  // namespace where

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

void drawBanner(frame::Step step) {
    step.call(1, [] { console::clearScreen(); });
    int row = 1;
    for (const BannerRow& banner : bannerRows) {
        step.call(banner.rowCall, [&] { console::setCursorRow(row); });
        step.call(banner.printCall, [&] { console::printLine(banner.text); });
        ++row;
    }
}

void drawSearchLine(frame::Step step) {
    step.call(1, [] { console::setCursorRow(promptRow); });
    const std::string blankLine = step.call(2, [] { return console::blanks(searchLineBlanks); });
    step.call(3, [&] { console::printLine(blankLine); });
    step.call(4, [] { console::setCursorRow(promptRow); });
    step.call(5, [] { console::printText(searchLabel); });
    step.call(6, [] { console::printLine(flow.searchText); });
    step.call(7, [] { console::setCursorRow(promptRow + 1); });
    step.call(8, [] { console::printLine(""); });
    // The search line shows before the first record is read.
    console::flushOutput();
}

void pageStop(frame::Step step) {
    step.call(1, [] { console::setCursorRow(pagePromptRow); });
    step.call(2, [] { console::printLine(pagePrompt); });
    flow.pageLineCount = 0.0f;
    for (;;) {
        step.call(3, [] { assignText(console::pollKey(), flow.keyText); });
        if (step.call(4, [] { return sameText(charText(escapeKey), flow.keyText); })) {
            frame::endRunAt(step.location(5));
        }
        if (!sameText(flow.keyText, TextValue())) break;
        // Nothing typed yet: sleep in the kernel until a key may be there.
        console::waitForKey();
    }
    drawBanner(where::pageBanner);
    drawSearchLine(where::pageSearchLine);
}

void askSearchText(frame::Step step) {
    step.call(1, [] { console::setCursorRow(promptRow); });
    step.call(2, [] { assignText(console::inputItem(searchPrompt), flow.searchText); });
}

void setUpScan(frame::Step step) {
    step.call(1, [] { assignText(flow.searchText, flow.matchText); });
    flow.recordCount = step.call(2, [] { return recordCountOf(directorySize()); });
    flow.recordIndex = 1.0f;
}

// One record of the scan: read, matched, and listed when it matches.
void scanRecord(frame::Step step, const UpperText& upperMatch) {
    step.call(1, [] { readRecord(static_cast<std::int32_t>(std::lrintf(flow.recordIndex)), flow.record); });
    if (!step.call(2, [&] { return nameMatches(flow.record.name, platform::recordNameWidth, upperMatch); })) {
        return;
    }
    step.call(3, [] { console::printText(fieldText(flow.record.name, platform::recordNameWidth)); });
    step.call(4, [] { console::printText(fieldSeparator); });
    step.call(5, [] { console::printLine(fieldText(flow.record.number, platform::recordNumberWidth)); });
    flow.pageLineCount = flow.pageLineCount + 1.0f;
    // A listed record shows before the next one is read; the page stop's
    // key wait sends the sixteenth with the page prompt.
    if (flow.pageLineCount != static_cast<float>(pageSize)) {
        console::flushOutput();
        console::noteTypedKeys();
    }
}

void scanRecords(frame::Step step) {
    // The search text never changes during the scan, so its upper-case form
    // is the same for every record and is made once.
    const UpperText upperMatch = upperSearchText(flow.matchText);
    std::uint32_t recordsSinceKeyRead = 0;
    while (!(flow.recordIndex > flow.recordCount)) {
        scanRecord(step, upperMatch);
        if (++recordsSinceKeyRead == keyReadRecords) {
            recordsSinceKeyRead = 0;
            console::noteTypedKeys();
        }
        if (flow.pageLineCount == static_cast<float>(pageSize)) pageStop(where::pageStop);
        flow.recordIndex = flow.recordIndex + 1.0f;
        if (flow.recordIndex > static_cast<float>(platform::maxRecords) && !(flow.recordIndex > flow.recordCount)) {
            // Single precision counts no further than the limit: the records
            // beyond it cannot be told apart, and saying so beats scanning
            // forever or listing one of them.
            step.call(6, [] { frame::reportRunError(frame::badRecordNumber); });
        }
    }
}

}  // namespace

void runSearch() {
    where::opening.call(1, [] { openDirectory(); });
    drawBanner(where::firstBanner);
    askSearchText(where::prompt);
    drawSearchLine(where::firstSearchLine);
    flow.pageLineCount = 0.0f;
    setUpScan(where::scanSetup);
    scanRecords(where::scan);
    frame::endRunAt(where::end.location(1));
}

}  // namespace lookup
