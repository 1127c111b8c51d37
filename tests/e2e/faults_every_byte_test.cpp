// SPDX-License-Identifier: GPL-2.0-or-later
// Every byte value in the records: each search byte lists exactly the names
// that hold it, redirected output sends each byte as stored, and the
// terminal shows every byte as the console model does.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/screen.h"
#include "platform/terminal.h"
#include "faults.h"

namespace e2e {
namespace {

std::string upper(std::string text) {
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Record v holds byte v in its name and 255 - v in its number; its number
// starts with its id, which stands in the output whatever the other bytes do.
std::vector<Record> byteRecords() {
    std::vector<Record> records;
    for (int v = 0; v <= 255; ++v) {
        char id[16];
        std::snprintf(id, sizeof id, "ID-%03d ", v);
        records.push_back({std::string("Byte ") + static_cast<char>(v) + " of 256", id + std::string(1, static_cast<char>(255 - v))});
    }
    return records;
}

// The ids of the listed records, in order.
std::vector<int> listedIds(const std::string& out) {
    std::vector<int> ids;
    for (std::size_t at = out.find("  ID-"); at != std::string::npos; at = out.find("  ID-", at + 1)) {
        ids.push_back(std::atoi(out.substr(at + 5, 3).c_str()));
    }
    return ids;
}

TEST(EveryByteValue, EachSearchByteListsExactlyTheNamesThatHoldItIgnoringTheCaseOfAToZ) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = byteRecords();
    writeRecords(dir, records);
    // Every byte that a redirected input enters as a character and the item
    // rules keep as it is (a blank alone is an empty item, which lists all).
    std::vector<int> searchBytes = {1, 4, 15, 16, 17, 19, 22, 23, 24, 25, 26};
    for (int b = 32; b <= 255; ++b) {
        if (b != '"' && b != ',') searchBytes.push_back(b);
    }
    for (const int b : searchBytes) {
        SCOPED_TRACE("search byte " + std::to_string(b));
        const std::string item = b == ' ' ? std::string() : std::string(1, static_cast<char>(b));
        std::vector<int> expected;
        for (int v = 0; v <= 255; ++v) {
            const std::string name = recordBytes(records[static_cast<std::size_t>(v)]).substr(0, recordNameWidth);
            if (upper(name).find(upper(item)) != std::string::npos) expected.push_back(v);
        }
        // A key for every page stop.
        const PipedRun run = runPiped(dir.path, std::string(1, static_cast<char>(b)) + "\r" + std::string(20, ' '));
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(listedIds(run.out), expected);
        EXPECT_EQ(run.out.find(fixed::reportLocation), std::string::npos);
    }
}

TEST(EveryByteValue, RedirectedOutputSendsEachByteAsStoredExceptZeroAndLineEnds) {
    const Directory dir = makeTempDir();
    const std::vector<Record> records = byteRecords();
    writeRecords(dir, records);
    const PipedRun run = runPiped(dir.path, "\r" + std::string(20, ' '));
    ASSERT_EQ(run.status, 0);
    ASSERT_EQ(listedIds(run.out).size(), 256u);
    for (int v = 0; v <= 255; ++v) {
        SCOPED_TRACE("record " + std::to_string(v));
        auto sent = [](int byte) {
            if (byte == 0) return std::string();
            if (byte == 10 || byte == 13) return std::string("\r\n");
            return std::string(1, static_cast<char>(byte));
        };
        char id[16];
        std::snprintf(id, sizeof id, "ID-%03d ", v);
        const std::string line = "Byte " + sent(v) + " of 256" + std::string(recordNameWidth - 13, ' ') + "  " + id +
                                 sent(255 - v) + std::string(recordNumberWidth - 8, ' ') + "\r\n";
        EXPECT_NE(run.out.find(line), std::string::npos);
    }
}

// Replays the flow on the in-process console model: an empty search, then
// records listed, the page prompt after every sixteenth, stopping at the
// page stop number stop (0: run to the end).
void replayFlow(const std::vector<Record>& records, int stop) {
    platform::describeTerminal({.inputIsTerminal = true, .outputIsTerminal = true});
    console::initConsoleModel(80, 25, 1, 1);
    auto drawBanner = [] {
        console::clearScreen();
        const char* rows[] = {fixed::title, fixed::noticeLine1, fixed::noticeLine2, fixed::noticeLine3};
        for (int r = 1; r <= 4; ++r) {
            console::setCursorRow(r);
            console::printLine(rows[r - 1]);
        }
    };
    auto drawSearchLine = [] {
        console::setCursorRow(5);
        console::printLine(std::string(79, ' '));
        console::setCursorRow(5);
        console::printText(fixed::searchLabel);
        console::printLine("");
        console::setCursorRow(6);
        console::printLine("");
    };
    drawBanner();
    console::setCursorRow(5);
    for (const char byte : std::string(fixed::searchPrompt)) console::putChar(static_cast<std::uint8_t>(byte));
    console::putChar(13);
    drawSearchLine();
    int listed = 0;
    int stops = 0;
    for (const Record& record : records) {
        const std::string bytes = recordBytes(record);
        console::printText(bytes.substr(0, recordNameWidth));
        console::printText("  ");
        console::printLine(bytes.substr(recordNameWidth));
        if (++listed == pageSize) {
            listed = 0;
            console::setCursorRow(fixed::pagePromptRow);
            console::printLine(pagePromptText);
            if (++stops == stop) return;
            drawBanner();
            drawSearchLine();
        }
    }
}

class EveryByteOnScreen : public ScreenTest {};

// The terminal shows every byte value of names and numbers as the console
// model does: control bytes act, every other byte is its code page 437 glyph.
TEST_F(EveryByteOnScreen, PagesMatchTheConsoleModel) {
    // Names run through all 256 values, 30 at a time; numbers through all
    // values from 128 on, 15 at a time.
    std::vector<Record> records;
    for (int k = 0; k < 18; ++k) {
        std::string name;
        std::string number;
        for (int i = 0; i < recordNameWidth; ++i) name.push_back(static_cast<char>((k * recordNameWidth + i) % 256));
        for (int j = 0; j < recordNumberWidth; ++j) {
            number.push_back(static_cast<char>((128 + k * recordNumberWidth + j) % 256));
        }
        records.push_back({name, number});
    }
    const Directory dir = makeTempDir();
    writeRecords(dir, records);
    Session session = startTool(dir);
    ASSERT_TRUE(waitForText(session, "Search for -"));
    sendKeys(session, {"Enter"});

    replayFlow(records, 1);
    const std::vector<std::string> firstPage = modelScreen();
    EXPECT_TRUE(waitUntil(
        session, [&](const std::vector<std::string>& rows) { return screenDifferences(rows, firstPage).empty(); },
        defaultTimeout, "the first page as the model shows it"))
        << screenDifferences(screen(session), firstPage);

    sendKeys(session, {"Space"});
    ASSERT_TRUE(waitForExit(session).has_value());
    replayFlow(records, 0);
    const std::vector<std::string> lastPage = modelScreen();
    EXPECT_EQ(screenDifferences(screen(session), lastPage), "");
}

}  // namespace
}  // namespace e2e
