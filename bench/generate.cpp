// SPDX-License-Identifier: GPL-2.0-or-later
// Makes a directory file of made-up entries for the benchmarks: the same
// arguments give the same bytes. A chosen share of the names hold the marker
// "Xqj" (in one of three letter cases), which no other name can hold, so a
// search for "xqj" lists exactly that share.
//
//   tolvar-bench-generate FILE RECORDS MATCH_PERCENT [SEED]
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/record_layout.h"

namespace {

constexpr int nameWidth = platform::recordNameWidth;
constexpr int numberWidth = platform::recordNumberWidth;
constexpr int recordLength = platform::recordLength;
constexpr std::size_t recordsPerWrite = 1 << 14;

// Syllables without x, q or j: no made-up name can hold the marker by chance.
constexpr const char* syllables[] = {"ba", "ke", "lo", "mi", "nu", "ra", "se", "ti", "vo", "da", "fe",
                                     "gi", "ho", "lu", "me", "no", "pa", "ri", "so", "tu", "wa", "ye",
                                     "zo", "be", "ca", "du", "el", "an", "or", "in", "ul", "ste"};
constexpr int syllableCount = sizeof syllables / sizeof syllables[0];
constexpr const char* markers[] = {"Xqj", "xqj", "XQJ"};

struct Random {
    std::uint64_t state;
    std::uint32_t next() {
        // xorshift64*: small, fast and the same on every machine.
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return static_cast<std::uint32_t>((state * 2685821657736338717ull) >> 32);
    }
    int below(int limit) { return static_cast<int>(next() % static_cast<std::uint32_t>(limit)); }
};

std::string word(Random& random, int syllablesWanted) {
    std::string text;
    for (int i = 0; i < syllablesWanted; ++i) text += syllables[random.below(syllableCount)];
    text[0] = static_cast<char>(text[0] - 'a' + 'A');
    return text;
}

void makeRecord(Random& random, bool match, char* record) {
    std::string surname = word(random, 2 + random.below(3));
    if (match) {
        const std::size_t at = static_cast<std::size_t>(random.below(static_cast<int>(surname.size()) + 1));
        surname.insert(at, markers[random.below(3)]);
    }
    std::string name = surname + ", " + word(random, 1 + random.below(3));
    if (name.size() > static_cast<std::size_t>(nameWidth)) name.resize(nameWidth);
    std::memset(record, ' ', recordLength);
    std::memcpy(record, name.data(), name.size());
    char number[numberWidth + 1];
    std::snprintf(number, sizeof number, "555-%07u", random.next() % 10000000u);
    std::memcpy(record + nameWidth, number, std::strlen(number));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        std::fprintf(stderr, "usage: %s FILE RECORDS MATCH_PERCENT [SEED]\n", argv[0]);
        return 2;
    }
    const long long records = std::atoll(argv[2]);
    const double percent = std::atof(argv[3]);
    Random random{argc == 5 ? std::strtoull(argv[4], nullptr, 10) | 1 : 0x9E3779B97F4A7C15ull};
    if (records < 0 || percent < 0 || percent > 100) {
        std::fprintf(stderr, "RECORDS must be 0 or more, MATCH_PERCENT 0 to 100\n");
        return 2;
    }
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    // Matches spread evenly: record i matches when the running share passes
    // a whole number, so the count is exact and the pages come regularly.
    const double share = percent / 100.0;
    static char block[recordsPerWrite * recordLength];
    long long matches = 0;
    for (long long first = 0; first < records; first += recordsPerWrite) {
        const long long count = records - first < static_cast<long long>(recordsPerWrite)
                                    ? records - first
                                    : static_cast<long long>(recordsPerWrite);
        for (long long i = 0; i < count; ++i) {
            const long long index = first + i;
            const bool match = static_cast<long long>((index + 1) * share) > static_cast<long long>(index * share);
            matches += match;
            makeRecord(random, match, block + i * recordLength);
        }
        if (std::fwrite(block, recordLength, static_cast<std::size_t>(count), out) != static_cast<std::size_t>(count)) {
            std::perror(argv[1]);
            return 1;
        }
    }
    if (std::fclose(out) != 0) {
        std::perror(argv[1]);
        return 1;
    }
    std::printf("%lld records, %lld matching \"xqj\"\n", records, matches);
    return 0;
}
