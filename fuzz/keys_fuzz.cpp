// The key decoder on any byte stream: every result is well formed, a key
// takes bytes only once the whole sequence is there (bytes arriving one at
// a time give exactly the keys of the whole stream read at once), and no
// partial sequence is held longer than a bounded number of bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/keys.h"

namespace {

// The decoder gives up on a sequence this long; an incomplete head is
// never longer.
constexpr std::size_t heldBytesBound = 32;

void check(bool condition) {
    if (!condition) std::abort();
}

bool sameResult(const platform::DecodedKey& a, const platform::DecodedKey& b) {
    return a.kind == b.kind && a.consumed == b.consumed && a.key.charCode == b.key.charCode &&
           a.key.scanCode == b.key.scanCode;
}

void checkWellFormed(const platform::DecodedKey& result, std::size_t length, bool moreMayCome) {
    if (result.kind == platform::DecodeKind::incomplete) {
        check(result.consumed == 0);
        check(length == 0 || moreMayCome);
        check(length <= heldBytesBound);
    } else {
        check(result.consumed > 0 && result.consumed <= length);
    }
}

// Decodes the whole stream as a keyboard does when every byte is there at
// once: more may come while bytes are left, and at the end nothing waits.
std::vector<platform::DecodedKey> decodeAll(const std::uint8_t* bytes, std::size_t length,
                                            const platform::DecodeOptions& options) {
    std::vector<platform::DecodedKey> keys;
    std::size_t at = 0;
    while (at < length) {
        platform::DecodedKey result = platform::decodeKey(bytes + at, length - at, true, options);
        checkWellFormed(result, length - at, true);
        if (result.kind == platform::DecodeKind::incomplete) {
            // The stream ends here: the head is decided without waiting.
            result = platform::decodeKey(bytes + at, length - at, false, options);
            checkWellFormed(result, length - at, false);
            check(result.kind != platform::DecodeKind::incomplete);
        } else {
            // No shorter head decides: it waited for exactly these bytes.
            for (std::size_t shorter = 1; shorter < result.consumed; ++shorter) {
                const platform::DecodedKey early = platform::decodeKey(bytes + at, shorter, true, options);
                check(early.kind == platform::DecodeKind::incomplete);
            }
        }
        keys.push_back(result);
        at += result.consumed;
    }
    return keys;
}

// The same stream arriving one byte at a time, decoded after each byte.
std::vector<platform::DecodedKey> decodeByteByByte(const std::uint8_t* bytes, std::size_t length,
                                                   const platform::DecodeOptions& options) {
    std::vector<platform::DecodedKey> keys;
    std::size_t head = 0;
    for (std::size_t arrived = 1; arrived <= length; ++arrived) {
        while (head < arrived) {
            const platform::DecodedKey result = platform::decodeKey(bytes + head, arrived - head, true, options);
            if (result.kind == platform::DecodeKind::incomplete) break;
            keys.push_back(result);
            head += result.consumed;
        }
    }
    while (head < length) {
        const platform::DecodedKey result = platform::decodeKey(bytes + head, length - head, false, options);
        check(result.kind != platform::DecodeKind::incomplete);
        keys.push_back(result);
        head += result.consumed;
    }
    return keys;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    platform::DecodeOptions options;
    options.eraseByte = (data[0] & 1) != 0 ? 8 : 127;
    const std::uint8_t* bytes = data + 1;
    const std::size_t length = size - 1;
    const std::vector<platform::DecodedKey> whole = decodeAll(bytes, length, options);
    const std::vector<platform::DecodedKey> arriving = decodeByteByByte(bytes, length, options);
    check(whole.size() == arriving.size());
    for (std::size_t i = 0; i < whole.size(); ++i) check(sameResult(whole[i], arriving[i]));
    return 0;
}
