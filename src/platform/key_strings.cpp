// SPDX-License-Identifier: GPL-2.0-or-later
// Strings (DCS, OSC, APC, PM, SOS) from their introducer through ST, or BEL
// for OSC, and the rest of a sequence or string too long to hold.
#include <cstddef>
#include <cstdint>

#include "platform/key_decoding.h"

namespace platform {
namespace decoding {
namespace {

// Whether ESC, introducer and the byte after it open a string. The same
// two bytes are also Alt with a shifted key (Alt+Shift+P is ESC P), so a
// string is taken only where a terminal's reply begins: DCS, PM and SOS
// with a parameter or intermediate byte, OSC with its number, APC with a
// parameter byte or kitty's G. DCS with a letter is decided by what follows
// (decodeTextString).
bool opensString(std::uint8_t introducer, std::uint8_t next) {
    const bool parameterLike = isParameterByte(next) || isIntermediateByte(next);
    switch (introducer) {
    case dcsIntroducer:
    case pmIntroducer:
    case sosIntroducer: return parameterLike;
    case oscIntroducer: return next >= '0' && next <= '9';
    case apcIntroducer: return parameterLike || next == 'G';
    default: return false;
    }
}

// A string from its introducer (bytes[1]) through ST, or BEL for OSC.
DecodedKey decodeString(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                        const DecodeOptions& options) {
    const bool bellEnds = bytes[1] == oscIntroducer;
    const SkipKind kind = bellEnds ? SkipKind::commandString : SkipKind::string;
    for (std::size_t i = 2;; ++i) {
        if (i == maxSequenceLength) {
            // A trailing ESC is left for the next step, which sees what follows it.
            const std::size_t held = bytes[i - 1] == escByte ? i - 1 : i;
            return skippingResult(held, kind, 0);
        }
        if (i == length) {
            if (moreMayCome) return incompleteResult();
            const std::size_t held = bytes[i - 1] == escByte ? i - 1 : i;
            return skippingResult(held, kind, 0);
        }
        const std::uint8_t c = bytes[i];
        if (bellEnds && c == bellByte) return ignoredResult(i + 1);
        if (c != escByte) continue;
        if (i + 1 == length) {
            if (moreMayCome) return incompleteResult();
            return ignoredResult(i);  // the string is cut; the ESC is a key of its own
        }
        if (bytes[i + 1] != stringTerminatorEnd) return ignoredResult(i);  // ESC starts over
        const TerminalAnswer answer = parseAnswer(bytes, i + 2, options.cursorReportOutstanding);
        if (answer.kind != AnswerKind::none) return answerResult(i + 2, answer);
        return ignoredResult(i + 2);
    }
}

// ESC P followed by a letter: a device control string such as tmux's
// passthrough (ESC P tmux; ... ST) when printable bytes and ST follow, else
// Alt+P (Alt+Shift+P) and keys typed after it. A byte that no such string
// holds, or nothing more within the Escape timeout, makes it the key.
DecodedKey decodeTextString(const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    const DecodedKey altP = keyResult(2, 0, letterScan('p'));
    for (std::size_t i = 2;; ++i) {
        if (i == maxSequenceLength) return skippingResult(i, SkipKind::string, 0);
        if (i == length) return moreMayCome ? incompleteResult() : altP;
        const std::uint8_t c = bytes[i];
        if (c == escByte) {
            if (i + 1 == length) return moreMayCome ? incompleteResult() : altP;
            return bytes[i + 1] == stringTerminatorEnd ? ignoredResult(i + 2) : altP;
        }
        if (c < 0x20 || c > 0x7E) return altP;
    }
}

}  // namespace

DecodedKey decodeStringOrAltKey(const std::uint8_t* bytes, std::size_t length, bool moreMayCome,
                                const DecodeOptions& options) {
    const std::uint8_t introducer = bytes[1];
    if (length == 2 && moreMayCome) return incompleteResult();
    if (length > 2 && opensString(introducer, bytes[2])) return decodeString(bytes, length, moreMayCome, options);
    if (length > 2 && introducer == dcsIntroducer && isFinalByte(bytes[2])) {
        return decodeTextString(bytes, length, moreMayCome);
    }
    return altCharacterResult(bytes, length, moreMayCome);
}

}  // namespace decoding

using namespace decoding;

DecodedKey continueSkip(SkipState& skip, const std::uint8_t* bytes, std::size_t length, bool moreMayCome) {
    const SkipKind kind = skip.kind;
    if (kind == SkipKind::controlSequence) {
        for (std::size_t i = 0; i < length; ++i) {
            const std::uint8_t c = bytes[i];
            if (isParameterByte(c) || isIntermediateByte(c)) continue;
            const std::uint8_t marker = skip.marker;
            skip = noSkip;
            if (!isFinalByte(c)) return ignoredResult(i);
            // Its parameters are gone; its marker and final byte still tell
            // a long device attributes reply.
            if (marker != 0) {
                const std::uint8_t shortForm[] = {escByte, csiIntroducer, marker, c};
                const TerminalAnswer answer = parseAnswer(shortForm, sizeof shortForm, false);
                if (answer.kind == AnswerKind::deviceAttributes) return answerResult(i + 1, answer);
            }
            return ignoredResult(i + 1);
        }
        return skippingResult(length, kind, skip.marker);
    }
    for (std::size_t i = 0; i < length; ++i) {
        const std::uint8_t c = bytes[i];
        if (kind == SkipKind::commandString && c == bellByte) {
            skip = noSkip;
            return ignoredResult(i + 1);
        }
        if (c != escByte) continue;
        if (i + 1 == length) {
            if (moreMayCome) return skippingResult(i, kind, 0);
            skip = noSkip;
            return ignoredResult(i);
        }
        skip = noSkip;
        return ignoredResult(bytes[i + 1] == stringTerminatorEnd ? i + 2 : i);
    }
    return skippingResult(length, kind, 0);
}

}  // namespace platform
