// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder's test helpers: bytes written readably, decoding from
// exact copies, the checks of a decoded head, and decoding whole streams as
// the keyboard does (in one read or in pieces).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/keys.h"

namespace keytest {

using platform::DecodedKey;
using platform::DecodeKind;
using platform::DecodeOptions;
using platform::decodeKey;
namespace scan = platform::scan;

inline std::string csi(std::string_view rest) { return std::string("\x1b[") + std::string(rest); }
inline std::string ss3(std::string_view rest) { return std::string("\x1bO") + std::string(rest); }
inline std::string esc(std::string_view rest) { return std::string("\x1b").append(rest); }

// Shows bytes readably in failure messages: ESC as \e, others escaped.
inline std::string shown(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) {
        if (c == 27) {
            out += "\\e";
        } else if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        }
    }
    return out;
}

// The pair of a decoded key, (0, 0) for every other kind.
inline platform::KeyPair pairOf(const platform::DecodedKey& result) {
    const platform::KeyPair* pair = result.key();
    return pair != nullptr ? *pair : platform::KeyPair{0, 0};
}

inline const char* kindName(DecodeKind kind) {
    switch (kind) {
    case DecodeKind::key: return "key";
    case DecodeKind::incomplete: return "incomplete";
    case DecodeKind::ignored: return "ignored";
    case DecodeKind::unmapped: return "unmapped";
    case DecodeKind::unknown: return "unknown";
    case DecodeKind::answer: return "answer";
    case DecodeKind::skipping: return "skipping";
    }
    return "?";
}

inline std::string describe(const DecodedKey& r) {
    return std::string(kindName(r.kind())) + " consumed " + std::to_string(r.consumed) + " (" +
           std::to_string(pairOf(r).charCode) + ", " + std::to_string(pairOf(r).scanCode) + ")";
}

// Decodes from an exactly sized copy, so that a read past length is caught
// by the sanitizers.
inline DecodedKey decode(std::string_view bytes, bool moreMayCome = false, bool cursorReportOutstanding = false) {
    const std::vector<std::uint8_t> copy(bytes.begin(), bytes.end());
    DecodeOptions options;
    options.cursorReportOutstanding = cursorReportOutstanding;
    return decodeKey(copy.data(), copy.size(), moreMayCome, options);
}

inline testing::AssertionResult isKey(const DecodedKey& r, std::size_t consumed, std::uint8_t charCode,
                               std::uint8_t scanCode) {
    if (r.kind() == DecodeKind::key && r.consumed == consumed && pairOf(r).charCode == charCode &&
        pairOf(r).scanCode == scanCode) {
        return testing::AssertionSuccess();
    }
    return testing::AssertionFailure()
           << "got " << describe(r) << ", want key consumed " << consumed << " ("
           << int(charCode) << ", " << int(scanCode) << ")";
}

inline testing::AssertionResult isKind(const DecodedKey& r, DecodeKind kind, std::size_t consumed) {
    if (r.kind() == kind && r.consumed == consumed) return testing::AssertionSuccess();
    return testing::AssertionFailure() << "got " << describe(r) << ", want " << kindName(kind)
                                       << " consumed " << consumed;
}

struct KeyCase {
    std::string bytes;
    std::uint8_t charCode;
    std::uint8_t scanCode;
};

// Each sequence is one whole key, with or without more bytes to come.
inline void expectWholeKeys(const std::vector<KeyCase>& cases) {
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(shown(c.bytes));
        EXPECT_TRUE(isKey(decode(c.bytes, false), c.bytes.size(), c.charCode, c.scanCode));
        EXPECT_TRUE(isKey(decode(c.bytes, true), c.bytes.size(), c.charCode, c.scanCode));
    }
}

// Decodes a whole buffer as the console layer does, key after key.
inline std::vector<DecodedKey> decodeStream(std::string_view bytes) {
    std::vector<DecodedKey> results;
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        const DecodedKey r = decode(bytes.substr(pos), false);
        if (r.consumed == 0) {
            ADD_FAILURE() << "no progress at " << pos << ": " << describe(r);
            break;
        }
        results.push_back(r);
        pos += r.consumed;
    }
    return results;
}

// Random streams: well-formed sequences ("tokens") between random noise.
struct Event {
    std::size_t start;
    DecodedKey result;
};

inline bool sameEvent(const Event& a, const Event& b) {
    return a.start == b.start && a.result.kind() == b.result.kind() &&
           a.result.consumed == b.result.consumed && pairOf(a.result).charCode == pairOf(b.result).charCode &&
           pairOf(a.result).scanCode == pairOf(b.result).scanCode;
}

// Decodes stream[pos .. available) as the keyboard does, a long sequence
// or string through continueSkip and counted as one event with the rest of
// it. False when it needs more bytes; events and pos then stay for the next call.
inline bool decodeNext(const std::string& stream, std::size_t& pos, std::size_t available, bool moreMayCome,
                platform::SkipState& skip, std::vector<Event>& events) {
    const std::string_view rest = std::string_view(stream).substr(pos, available - pos);
    const std::vector<std::uint8_t> copy(rest.begin(), rest.end());
    DecodedKey r{0, platform::decoded::Incomplete{}};
    if (skip.kind != platform::SkipKind::none) {
        r = platform::continueSkip(skip, copy.data(), copy.size(), moreMayCome);
        if (r.kind() == DecodeKind::skipping && r.consumed == 0) return false;
        EXPECT_FALSE(events.empty());
        if (events.empty()) return false;
        Event& open = events.back();
        open.result.consumed += r.consumed;
        if (r.kind() != DecodeKind::skipping) open.result.value = r.value;
        pos += r.consumed;
        return true;
    }
    r = decode(rest, moreMayCome);
    if (r.kind() == DecodeKind::incomplete) {
        EXPECT_TRUE(moreMayCome) << "incomplete at the end, at " << pos;
        EXPECT_EQ(r.consumed, 0u);
        return false;
    }
    if (r.consumed == 0 || r.consumed > rest.size()) {
        ADD_FAILURE() << "bad result at " << pos << ": " << describe(r);
        pos = available;
        return false;
    }
    if (r.kind() == DecodeKind::skipping) skip = *r.skip();
    events.push_back({pos, r});
    pos += r.consumed;
    return true;
}

inline std::vector<Event> decodeWhole(const std::string& stream) {
    std::vector<Event> events;
    platform::SkipState skip{platform::SkipKind::none, 0};
    std::size_t pos = 0;
    while (pos < stream.size() && decodeNext(stream, pos, stream.size(), false, skip, events)) {
    }
    EXPECT_EQ(pos, stream.size()) << "stream not decoded to its end";
    return events;
}

// Feeds the stream in chunks, as reads from the terminal come, waiting
// whenever the decoder asks for more.
inline std::vector<Event> decodeInChunks(const std::string& stream, std::mt19937& rng,
                                  std::size_t largestChunk = 7) {
    std::vector<Event> events;
    platform::SkipState skip{platform::SkipKind::none, 0};
    std::uniform_int_distribution<std::size_t> chunkSize(1, largestChunk);
    std::size_t pos = 0;
    std::size_t available = 0;
    while (available < stream.size()) {
        available = std::min(stream.size(), available + chunkSize(rng));
        const bool moreMayCome = available < stream.size();
        while (pos < available && decodeNext(stream, pos, available, moreMayCome, skip, events)) {
        }
    }
    return events;
}

// What a stream gives the keyboard, after long sequences are skipped.
struct StreamOutcome {
    std::string typed;  // the character codes of the keys
    int answers = 0;
    int pressesWithoutKey = 0;  // unknown and unmapped
};

inline StreamOutcome outcomeOf(const std::vector<Event>& events) {
    StreamOutcome outcome;
    for (const Event& e : events) {
        if (e.result.kind() == DecodeKind::key) outcome.typed += static_cast<char>(pairOf(e.result).charCode);
        if (e.result.kind() == DecodeKind::answer) ++outcome.answers;
        if (e.result.kind() == DecodeKind::unknown || e.result.kind() == DecodeKind::unmapped) {
            ++outcome.pressesWithoutKey;
        }
    }
    return outcome;
}

}  // namespace keytest
