// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder on any byte stream: every result is well formed, a key
// takes bytes only once the whole sequence is there (bytes arriving one at
// a time give exactly the keys of the whole stream read at once), and no
// partial sequence is held longer than a bounded number of bytes: a longer
// one is swallowed step by step.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/keys.h"

namespace {

// The decoder holds no longer sequence; past it the rest is skipped.
constexpr std::size_t heldBytesBound = 32;

void check(bool condition) {
    if (!condition) std::abort();
}

// The pair of a decoded key, (0, 0) for every other kind.
platform::KeyPair pairOf(const platform::DecodedKey& result) {
    const platform::KeyPair* pair = result.key();
    return pair != nullptr ? *pair : platform::KeyPair{0, 0};
}

bool sameResult(const platform::DecodedKey& a, const platform::DecodedKey& b) {
    return a.kind() == b.kind() && a.consumed == b.consumed && pairOf(a).charCode == pairOf(b).charCode &&
           pairOf(a).scanCode == pairOf(b).scanCode;
}

void checkWellFormed(const platform::DecodedKey& result, std::size_t length, bool moreMayCome) {
    if (result.kind() == platform::DecodeKind::incomplete) {
        check(result.consumed == 0);
        check(length == 0 || moreMayCome);
        check(length <= heldBytesBound);
    } else {
        check(result.consumed > 0 && result.consumed <= length);
    }
}

// One step as the keyboard takes it: the rest of a long sequence through
// continueSkip, else the next key through decodeKey.
platform::DecodedKey step(platform::SkipState& skip, const std::uint8_t* bytes, std::size_t length,
                          bool moreMayCome, const platform::DecodeOptions& options) {
    if (skip.kind != platform::SkipKind::none) {
        const platform::DecodedKey result = platform::continueSkip(skip, bytes, length, moreMayCome);
        check(result.consumed <= length);
        check(result.kind() == platform::DecodeKind::skipping || skip.kind == platform::SkipKind::none);
        check(moreMayCome || result.consumed > 0 || skip.kind == platform::SkipKind::none);
        return result;
    }
    const platform::DecodedKey result = platform::decodeKey(bytes, length, moreMayCome, options);
    checkWellFormed(result, length, moreMayCome);
    if (result.kind() == platform::DecodeKind::skipping) {
        check(result.consumed <= heldBytesBound);
        skip = *result.skip();
    }
    return result;
}

// The record of a step: the end of a long sequence counts by its kind
// only, since how many bytes its last step took depends on how they came.
platform::DecodedKey recorded(platform::DecodedKey result, bool wasSkipping) {
    if (wasSkipping) result.consumed = 0;
    return result;
}

// Whether a step waits for more bytes.
bool waits(const platform::DecodedKey& result) {
    return result.kind() == platform::DecodeKind::incomplete ||
           (result.kind() == platform::DecodeKind::skipping && result.consumed == 0);
}

// Decodes the whole stream as a keyboard does when every byte is there at
// once: more may come while bytes are left, and at the end nothing waits.
// The steps inside a long sequence are left out: only what it ends as counts.
std::vector<platform::DecodedKey> decodeAll(const std::uint8_t* bytes, std::size_t length,
                                            const platform::DecodeOptions& options) {
    std::vector<platform::DecodedKey> keys;
    platform::SkipState skip{platform::SkipKind::none, 0};
    std::size_t at = 0;
    while (at < length) {
        const bool skipping = skip.kind != platform::SkipKind::none;
        platform::DecodedKey result = step(skip, bytes + at, length - at, true, options);
        if (waits(result)) {
            // The stream ends here: the head is decided without waiting.
            result = step(skip, bytes + at, length - at, false, options);
            check(!waits(result));
        } else if (!skipping) {
            // No shorter head decides: it waited for exactly these bytes.
            for (std::size_t shorter = 1; shorter < result.consumed; ++shorter) {
                const platform::DecodedKey early = platform::decodeKey(bytes + at, shorter, true, options);
                check(early.kind() == platform::DecodeKind::incomplete);
            }
        }
        if (result.kind() != platform::DecodeKind::skipping) keys.push_back(recorded(result, skipping));
        at += result.consumed;
    }
    return keys;
}

// The same stream arriving one byte at a time, decoded after each byte.
std::vector<platform::DecodedKey> decodeByteByByte(const std::uint8_t* bytes, std::size_t length,
                                                   const platform::DecodeOptions& options) {
    std::vector<platform::DecodedKey> keys;
    platform::SkipState skip{platform::SkipKind::none, 0};
    std::size_t head = 0;
    for (std::size_t arrived = 1; arrived <= length; ++arrived) {
        while (head < arrived) {
            const bool skipping = skip.kind != platform::SkipKind::none;
            const platform::DecodedKey result = step(skip, bytes + head, arrived - head, true, options);
            if (waits(result)) break;
            if (result.kind() != platform::DecodeKind::skipping) keys.push_back(recorded(result, skipping));
            head += result.consumed;
        }
    }
    while (head < length) {
        const bool skipping = skip.kind != platform::SkipKind::none;
        const platform::DecodedKey result = step(skip, bytes + head, length - head, false, options);
        check(!waits(result));
        if (result.kind() != platform::DecodeKind::skipping) keys.push_back(recorded(result, skipping));
        head += result.consumed;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::DecodeOptions options;
    options.cursorReportOutstanding = (data[0] & 1) != 0;
    options.kittyKeyboard = (data[0] & 2) != 0;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    const std::vector<platform::DecodedKey> whole = decodeAll(bytes, length, options);
    const std::vector<platform::DecodedKey> arriving = decodeByteByByte(bytes, length, options);
    check(whole.size() == arriving.size());
    for (std::size_t i = 0; i < whole.size(); ++i) check(sameResult(whole[i], arriving[i]));
    return 0;
}
