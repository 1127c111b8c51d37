// SPDX-License-Identifier: GPL-2.0-or-later
// Random streams of key sequences between noise: decoded completely, each
// sequence as one unit, the same in one read as in pieces.
#include "platform/keys.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "key_families.h"
#include "key_test_support.h"

namespace {

using namespace keytest;

std::string randomNoise(std::mt19937& rng) {
    static const std::string alphabet = std::string("\x1b\x1b\x1b[[OO0123456789;;:~u$^@?<AaZz \r\t\x7f\x08") +
                                        std::string(1, '\0') + "\xc3\xbc\xe2\x94\x82\x80\xff";
    std::uniform_int_distribution<std::size_t> length(0, 8);
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> anyByte(0, 255);
    std::string noise;
    for (std::size_t n = length(rng); n > 0; --n) {
        noise += rng() % 4 == 0 ? static_cast<char>(anyByte(rng)) : alphabet[pick(rng)];
    }
    return noise;
}

std::string randomToken(std::mt19937& rng, const std::vector<std::string>& known) {
    switch (rng() % 4) {
    case 0:
    case 1:
        return known[rng() % known.size()];
    case 2: {
        // some CSI with numbers and a final byte
        std::string body;
        const int params = static_cast<int>(rng() % 4);
        for (int p = 0; p < params; ++p) {
            if (p > 0) body += ';';
            body += std::to_string(rng() % 300);
        }
        char finalByte;
        do {
            finalByte = static_cast<char>(0x40 + rng() % 0x3F);
            // CSI [, CSI M and CSI O alone begin longer forms (the Linux
            // console's F-keys, a mouse report, terminology's F-keys).
        } while (finalByte == '[' || (body.empty() && (finalByte == 'M' || finalByte == 'O')));
        return csi(body + finalByte);
    }
    default: {
        const char* privateForms[] = {"?1;2$y", "?62;22c", "?15u", "<0;12;7M", ">1;10;0c"};
        if (rng() % 2 == 0) return csi(privateForms[rng() % 5]);
        std::string body = rng() % 2 == 0 ? std::to_string(rng() % 9) : std::string();
        return ss3(body + static_cast<char>(0x40 + rng() % 0x3F));
    }
    }
}

TEST(KeyDecoderProperty, RandomStreamsDecodeCompletelyAndKeepSequencesWhole) {
    std::vector<std::string> known;
    for (const auto* table : {&xtermKeys, &vt220Keys, &linuxConsoleKeys, &rxvtKeys, &kittyKeys}) {
        for (const KeyCase& c : *table) known.push_back(c.bytes);
    }
    std::mt19937 rng(20240611);
    for (int iteration = 0; iteration < 3000; ++iteration) {
        std::string stream;
        std::vector<std::pair<std::size_t, std::size_t>> tokens;  // start, length
        const bool noiseOnly = iteration % 5 == 0;
        const int tokenCount = noiseOnly ? 0 : 1 + static_cast<int>(rng() % 8);
        stream += randomNoise(rng);
        for (int t = 0; t < tokenCount; ++t) {
            const std::string token = randomToken(rng, known);
            tokens.push_back({stream.size(), token.size()});
            stream += token;
            stream += randomNoise(rng);
        }
        if (noiseOnly) {
            for (int k = 0; k < 6; ++k) stream += randomNoise(rng);
        }
        SCOPED_TRACE(shown(stream));

        const std::vector<Event> whole = decodeWhole(stream);
        std::size_t covered = 0;
        for (const Event& e : whole) covered += e.result.consumed;
        ASSERT_EQ(covered, stream.size());

        // A sequence is decoded as one unit: its bytes never leak as keys.
        // (Noise may open a string, which rightly swallows what follows.)
        for (const auto& [start, length] : tokens) {
            bool found = false;
            for (const Event& e : whole) {
                if (e.start == start) found = e.result.consumed == length;
                const bool isString = stream[e.start] == '\x1b' && e.result.consumed > 2 &&
                                      std::string_view("P]_^X").find(stream[e.start + 1]) != std::string_view::npos;
                if (isString && e.start < start && e.start + e.result.consumed >= start + length) found = true;
                // An ESC of the noise just before a key sequence makes it that key with Alt.
                if (e.start + 1 == start && stream[e.start] == '\x1b' && e.result.consumed == length + 1) found = true;
            }
            EXPECT_TRUE(found) << "sequence " << shown(stream.substr(start, length)) << " at "
                               << start << " not decoded as a unit";
        }

        // Split reads give the same keys as one read.
        const std::vector<Event> chunked = decodeInChunks(stream, rng);
        ASSERT_EQ(chunked.size(), whole.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            EXPECT_TRUE(sameEvent(chunked[i], whole[i]))
                << "at " << whole[i].start << ": chunked " << describe(chunked[i].result)
                << ", whole " << describe(whole[i].result);
        }
        if (HasFailure()) break;
    }
}


}  // namespace
