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
// OOOO the call within that step, counted from 1 in the order they are
// made. The pairs are fixed here and do not move from build to build.
namespace where {
constexpr std::uint16_t openingStep = 0x0001;
constexpr std::uint16_t firstBannerStep = 0x0002;   // drawBanner: 1 clear, then row r: 2r setCursorRow, 2r+1 printLine
constexpr std::uint16_t promptStep = 0x0003;
constexpr std::uint16_t firstSearchLineStep = 0x0004;  // drawSearchLine: calls 1 to 8 in order
constexpr std::uint16_t scanSetupStep = 0x0005;
constexpr std::uint16_t scanStep = 0x0006;
constexpr std::uint16_t pageStopStep = 0x0007;
constexpr std::uint16_t pageBannerStep = 0x0008;
constexpr std::uint16_t pageSearchLineStep = 0x0009;
constexpr std::uint16_t endStep = 0x000A;

constexpr frame::Location openDirectoryCall{openingStep, 1};
constexpr frame::Location promptRowCall{promptStep, 1};
constexpr frame::Location inputItemCall{promptStep, 2};
constexpr frame::Location assignMatchCall{scanSetupStep, 1};
constexpr frame::Location directorySizeCall{scanSetupStep, 2};
constexpr frame::Location readRecordCall{scanStep, 1};
constexpr frame::Location matchCall{scanStep, 2};
constexpr frame::Location printNameCall{scanStep, 3};
constexpr frame::Location printSeparatorCall{scanStep, 4};
constexpr frame::Location printNumberCall{scanStep, 5};
constexpr frame::Location nextRecordCall{scanStep, 6};
constexpr frame::Location pagePromptRowCall{pageStopStep, 1};
constexpr frame::Location pagePromptCall{pageStopStep, 2};
constexpr frame::Location pollKeyCall{pageStopStep, 3};
constexpr frame::Location escapeTestCall{pageStopStep, 4};
constexpr frame::Location escapeEndCall{pageStopStep, 5};
constexpr frame::Location lastRecordEndCall{endStep, 1};
}  // namespace where

// The flow's variables, once for the run.
struct SearchState {
    DirectoryRecord record;
    TextValue searchText;  // as typed: what the search line shows
    // The scan's own copy of searchText, taken once before the scan at a
    // step with its own place in a report (assignMatchCall); neither text
    // changes after it. Two values, since every text variable of the flow
    // holds its own copy and no step reads another step's variable.
    TextValue matchText;
    TextValue keyText;
    float recordCount;
    float recordIndex;
    float pageLineCount;
};

SearchState flow;

void drawBanner(std::uint16_t step) {
    static constexpr const char* bannerRows[] = {titleText, noticeLine1, noticeLine2, noticeLine3};
    frame::at({step, 1});
    console::clearScreen();
    for (int row = 1; row <= 4; ++row) {
        frame::at({step, static_cast<std::uint16_t>(2 * row)});
        console::setCursorRow(row);
        frame::at({step, static_cast<std::uint16_t>(2 * row + 1)});
        console::printLine(bannerRows[row - 1]);
    }
}

void drawSearchLine(std::uint16_t step) {
    frame::at({step, 1});
    console::setCursorRow(promptRow);
    frame::at({step, 2});
    const std::string blankLine = console::blanks(searchLineBlanks);
    frame::at({step, 3});
    console::printLine(blankLine);
    frame::at({step, 4});
    console::setCursorRow(promptRow);
    frame::at({step, 5});
    console::printText(searchLabel);
    frame::at({step, 6});
    console::printLine(flow.searchText);
    frame::at({step, 7});
    console::setCursorRow(promptRow + 1);
    frame::at({step, 8});
    console::printLine("");
    // The search line shows before the first record is read.
    console::flushOutput();
}

void pageStop() {
    frame::at(where::pagePromptRowCall);
    console::setCursorRow(pagePromptRow);
    frame::at(where::pagePromptCall);
    console::printLine(pagePrompt);
    flow.pageLineCount = 0.0f;
    for (;;) {
        frame::at(where::pollKeyCall);
        assignText(console::pollKey(), flow.keyText);
        frame::at(where::escapeTestCall);
        if (sameText(charText(escapeKey), flow.keyText)) {
            frame::at(where::escapeEndCall);
            frame::endRun();
        }
        if (!sameText(flow.keyText, TextValue())) break;
        // Nothing typed yet: sleep in the kernel until a key may be there.
        console::waitForKey();
    }
    drawBanner(where::pageBannerStep);
    drawSearchLine(where::pageSearchLineStep);
}

}  // namespace

void runSearch() {
    frame::at(where::openDirectoryCall);
    openDirectory();
    drawBanner(where::firstBannerStep);
    frame::at(where::promptRowCall);
    console::setCursorRow(promptRow);
    frame::at(where::inputItemCall);
    assignText(console::inputItem(searchPrompt), flow.searchText);
    drawSearchLine(where::firstSearchLineStep);
    flow.pageLineCount = 0.0f;
    frame::at(where::assignMatchCall);
    assignText(flow.searchText, flow.matchText);
    frame::at(where::directorySizeCall);
    flow.recordCount = recordCountOf(directorySize());
    flow.recordIndex = 1.0f;
    // The search text never changes during the scan, so its upper-case form
    // is the same for every record and is made once.
    const UpperText upperMatch = upperSearchText(flow.matchText);
    while (!(flow.recordIndex > flow.recordCount)) {
        frame::at(where::readRecordCall);
        readRecord(static_cast<std::int32_t>(std::lrintf(flow.recordIndex)), flow.record);
        frame::at(where::matchCall);
        if (nameMatches(flow.record.name, platform::recordNameWidth, upperMatch)) {
            frame::at(where::printNameCall);
            console::printText(fieldText(flow.record.name, platform::recordNameWidth));
            frame::at(where::printSeparatorCall);
            console::printText(fieldSeparator);
            frame::at(where::printNumberCall);
            console::printLine(fieldText(flow.record.number, platform::recordNumberWidth));
            flow.pageLineCount = flow.pageLineCount + 1.0f;
            // A listed record shows before the next one is read; the page
            // stop's key wait sends the sixteenth with the page prompt.
            if (flow.pageLineCount != static_cast<float>(pageSize)) console::flushOutput();
        }
        if (flow.pageLineCount == static_cast<float>(pageSize)) pageStop();
        flow.recordIndex = flow.recordIndex + 1.0f;
        if (flow.recordIndex > static_cast<float>(platform::maxRecords) && !(flow.recordIndex > flow.recordCount)) {
            // Single precision counts no further than the limit: the records
            // beyond it cannot be told apart, and saying so beats scanning
            // forever or listing one of them.
            frame::at(where::nextRecordCall);
            frame::reportRunError(frame::badRecordNumber);
        }
    }
    frame::at(where::lastRecordEndCall);
    frame::endRun();
}

}  // namespace lookup
