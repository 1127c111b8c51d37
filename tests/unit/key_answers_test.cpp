// SPDX-License-Identifier: GPL-2.0-or-later
// The terminal's answers to the tool, long sequences swallowed however
// they arrive, and the answers taken apart from typed keys at start-up.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "key_test_support.h"

namespace {

using namespace keytest;

// One reply and the answer expected from it. Row and column are 0 for kinds that carry no
// position, and a cursorStyle of -1 means that the reply reported no style.
struct AnswerCase {
    std::string bytes;
    // Decides how CSI row;column R is read: as a cursor report while one is awaited, otherwise as
    // a function key with modifiers.
    bool cursorReportOutstanding;
    platform::AnswerKind kind;
    int row, column, cursorStyle;
};

TEST(TerminalAnswers, RepliesToTheToolsQueriesAreAnswersWheneverTheyCome) {
    using platform::AnswerKind;
    // ST, the string terminator (ESC and a backslash), which closes the DCS replies below.
    const std::string st = esc("\\");
    // A style reply without a number, P1$r q, counts as style 0. One that starts with P0 reports
    // failure and gives -1, even when a style such as 2 follows it.
    const std::vector<AnswerCase> cases = {
        {csi("12;40R"), true, AnswerKind::cursorPosition, 12, 40, 0},
        {csi("1;2R"), true, AnswerKind::cursorPosition, 1, 2, 0},
        {csi("?62;22c"), false, AnswerKind::deviceAttributes, 0, 0, 0},
        {csi("?1u"), false, AnswerKind::kittyFlags, 0, 0, 0},
        {csi("?0u"), true, AnswerKind::kittyFlags, 0, 0, 0},
        {esc("P1$r2 q") + st, false, AnswerKind::cursorStyle, 0, 0, 2},
        {esc("P1$r4 q") + st, false, AnswerKind::cursorStyle, 0, 0, 4},
        {esc("P1$r6 q") + st, true, AnswerKind::cursorStyle, 0, 0, 6},
        {esc("P1$r q") + st, false, AnswerKind::cursorStyle, 0, 0, 0},
        {esc("P0$r") + st, false, AnswerKind::cursorStyle, 0, 0, -1},
        {esc("P0$r2 q") + st, false, AnswerKind::cursorStyle, 0, 0, -1},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        const DecodedKey r = decode(c.bytes, true, c.cursorReportOutstanding);
        // The answer must span the whole reply, terminator included. The assertion also stops the
        // test before answer() is used on a result of another kind.
        ASSERT_TRUE(isKind(r, DecodeKind::answer, c.bytes.size()));
        EXPECT_EQ(r.answer()->kind, c.kind);
        EXPECT_EQ(r.answer()->row, c.row);
        EXPECT_EQ(r.answer()->column, c.column);
        if (c.kind == AnswerKind::cursorStyle) {
            EXPECT_EQ(r.answer()->cursorStyle, c.cursorStyle);
        }
    }
    // Once the report has come, CSI 1;2 R is Shift+F3 again.
    EXPECT_TRUE(isKey(decode(csi("1;2R"), true, false), 6, 0, 86));
    // The modifier 5 stands for Ctrl, so the same six-byte form now gives Ctrl+F3, scan code 96.
    EXPECT_TRUE(isKey(decode(csi("1;5R"), true, false), 6, 0, 96));
    // Replies to other style queries, and malformed ones, are no answers.
    for (const std::string& other : {esc("P1$r0m") + st, esc("P1$rx q") + st, esc("P1$r2q") + st,
                                     esc("P2$r2 q") + st, esc("P1$r1234 q") + st}) {
        SCOPED_TRACE(shown(other));
        // Ignored still means consumed to the last byte; otherwise the rest of the reply would
        // turn up as typed characters.
        EXPECT_TRUE(isKind(decode(other, true), DecodeKind::ignored, other.size()));
    }
}


struct LongCase {
    std::string name;
    std::string bytes;  // between the typed a and b
    int answers;
};

// The typed a and b enclose each sequence. Getting exactly "ab" back shows that the decoder
// neither leaks bytes of the sequence nor swallows the key behind it.
TEST(KeyDecoderLongSequences, AreSwallowedWholeHoweverLongAndHowEverTheyArrive) {
    const std::string st = esc("\\");
    // BEL ends an OSC string but not a DCS string: the forty BEL bytes in the last case are
    // content, and only ST closes it.
    const std::vector<LongCase> cases = {
        {"xterm's device attributes", csi("?64;1;2;6;9;15;16;17;18;21;22;28c"), 1},
        {"forty digits", csi(std::string(40, '9') + "~"), 0},
        {"a megabyte of parameters", csi(std::string(1 << 20, '1') + "A"), 0},
        {"long SS3", ss3(std::string(50, '5') + "P"), 0},
        {"long OSC ended by BEL", esc("]11;") + std::string(200, 'x') + "\x07", 0},
        {"long OSC ended by ST", esc("]2;") + std::string(100, 'y') + st, 0},
        {"long DCS", esc("P1$r") + std::string(300, 'z') + st, 0},
        {"long APC", esc("_Gi=31;") + std::string(64, 'A') + st, 0},
        {"DCS with BEL inside", esc("P1+r") + std::string(40, '\x07') + st, 0},
    };
    // A fixed seed keeps the random splits the same from run to run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (const LongCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string stream = "a" + c.bytes + "b";
        for (const std::vector<Event>& events : {decodeWhole(stream), decodeInChunks(stream, rng, 3),
                                                 decodeInChunks(stream, rng, 40)}) {
            const StreamOutcome outcome = outcomeOf(events);
            EXPECT_EQ(outcome.typed, "ab");
            EXPECT_EQ(outcome.answers, c.answers);
            // A swallowed sequence must not count as a key press without a PC key either.
            EXPECT_EQ(outcome.pressesWithoutKey, 0);
        }
    }
}

TEST(KeyDecoderLongSequences, AStringIsCutByAnEscapeThatStartsAKey) {
    // A string whose terminator was lost ends at the next sequence, which
    // is decoded as itself.
    std::mt19937 rng(11);
    // Neither BEL nor ST follows the sixty x's. The next ESC is followed by [ and not by a
    // backslash, so it starts the Up key.
    const std::string stream = esc("]11;") + std::string(60, 'x') + csi("A") + "b";
    for (const std::vector<Event>& events : {decodeWhole(stream), decodeInChunks(stream, rng, 5)}) {
        // Guards the index size() - 2 below. The keys are looked up from the end, so the number of
        // events the cut string produces is left open.
        ASSERT_GE(events.size(), 3u);
        EXPECT_TRUE(isKey(events[events.size() - 2].result, 3, 0, scan::up));
        EXPECT_TRUE(isKey(events.back().result, 1, 'b', 0));
    }
}

// The values are positional and must follow the field order of StartupAnswers. Every test starts
// from a fresh copy, because takeAnswers updates it from read to read.
platform::StartupAnswers noAnswersYet() {
    return {false, 1, 1, false, false, -1, false, {platform::SkipKind::none, 0}};
}

// Feeds reads to takeAnswers as the start-up wait does: what it leaves
// waits for the next read.
std::string typedAtStartup(const std::vector<std::string>& reads, platform::StartupAnswers& answers) {
    // Holds the bytes takeAnswers has not used yet. A report split as ESC [12;4 and 0R stays here
    // until the second read completes it.
    std::string pending;
    std::string typed;
    for (const std::string& read : reads) {
        pending += read;
        std::vector<std::uint8_t> bytes(pending.begin(), pending.end());
        // The extra byte keeps the buffer from being empty, so out.data() points to real storage
        // even when no bytes are pending.
        std::vector<std::uint8_t> out(bytes.size() + 1);
        std::size_t outLength = 0;
        const std::size_t used = platform::takeAnswers(bytes.data(), bytes.size(), true, answers,
                                                       out.data(), outLength);
        typed.append(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(outLength));
        pending.erase(0, used);
        // Reads after the finished wait are not fed in, so their bytes do not appear in the
        // result.
        if (answers.done) break;
    }
    // Bytes left over when the wait ends were typed as well, so they follow the keys already
    // passed on.
    return typed + pending;
}

TEST(StartupAnswers, AnswersAreTakenAndTypedKeysKeptInOrder) {
    const std::string st = esc("\\");
    platform::StartupAnswers answers = noAnswersYet();
    // The cursor report is split between the first two reads and the style reply between the next
    // two. The device attributes reply in the last read ends the wait, with keys typed on both
    // sides of it.
    const std::string typed = typedAtStartup(
        {"sm" + csi("12;4"), "0R" + csi("A") + "\r" + csi("?1u") + esc("P1$r"), "4 q" + st + "i",
         csi("?64;1;2;6;9;15;16;17;18;21;22;28c") + "th\r"},
        answers);
    // Typed keys come back as raw bytes in their order; the Up key is still its escape sequence,
    // not a decoded key.
    EXPECT_EQ(typed, "sm" + csi("A") + "\ri" + "th\r");
    EXPECT_TRUE(answers.done);
    EXPECT_TRUE(answers.cursorKnown);
    EXPECT_EQ(answers.cursorRow, 12);
    EXPECT_EQ(answers.cursorColumn, 40);
    EXPECT_TRUE(answers.kittyKeyboard);
    EXPECT_TRUE(answers.cursorStyleKnown);
    EXPECT_EQ(answers.cursorStyle, 4);
}

TEST(StartupAnswers, ShiftF3AfterTheCursorReportIsAKey) {
    platform::StartupAnswers answers = noAnswersYet();
    // Both sequences have the form of a cursor report, but the first one settles the wait for it.
    // Taking the second as a report too would leave row 1 and column 2.
    const std::string typed = typedAtStartup({csi("3;7R") + csi("1;2R"), csi("?6c")}, answers);
    EXPECT_EQ(typed, csi("1;2R"));
    EXPECT_EQ(answers.cursorRow, 3);
    EXPECT_EQ(answers.cursorColumn, 7);
    EXPECT_FALSE(answers.cursorStyleKnown);
    EXPECT_FALSE(answers.kittyKeyboard);
}

TEST(StartupAnswers, ALongDeviceAttributesReplyInPiecesEndsTheWait) {
    platform::StartupAnswers answers = noAnswersYet();
    const std::string reply = csi("?64;1;2;6;9;15;16;17;18;21;22;28c");
    // The reply is 35 bytes long, so the first two pieces complete it and substr(35) is empty,
    // which is allowed at exactly the string's length; a shorter reply would make it throw. The x
    // must stay unread, since the wait is over before it.
    const std::string typed =
        typedAtStartup({reply.substr(0, 20), reply.substr(20, 15), reply.substr(35), "x"}, answers);
    EXPECT_TRUE(answers.done);
    EXPECT_EQ(typed, "");
}


}  // namespace
