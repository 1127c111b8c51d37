// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/charsets.h"

#include <cerrno>
#include <cwctype>
#include <iconv.h>
#include <locale.h>

namespace dirtool {

namespace {

constexpr std::string_view translitSuffix = "//TRANSLIT";
constexpr std::size_t conversionChunk = 256;
const iconv_t noConversion = reinterpret_cast<iconv_t>(-1);

// The transliteration tables belong to the locale of the thread at the
// time of the conversion; C.UTF-8 is always there and has them, a locale
// that is not installed has none. Made once: a locale is costly to make.
locale_t cLocale() {
    static const locale_t locale = newlocale(LC_ALL_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return locale;
}

struct ScopedCLocale {
    ScopedCLocale() {
        if (cLocale() != static_cast<locale_t>(nullptr)) previous = uselocale(cLocale());
    }
    ~ScopedCLocale() {
        if (previous != static_cast<locale_t>(nullptr)) uselocale(previous);
    }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;
    locale_t previous = static_cast<locale_t>(nullptr);
};

// The open transliteration, kept for the next call: opening one loads
// iconv's modules again, which costs far more than the conversion.
struct OpenTransliteration {
    std::string charset;
    iconv_t conversion = reinterpret_cast<iconv_t>(-1);
};

iconv_t transliterationTo(const char* charset) {
    static OpenTransliteration open;
    if (open.conversion != noConversion && open.charset == charset) {
        iconv(open.conversion, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
        return open.conversion;
    }
    if (open.conversion != noConversion) iconv_close(open.conversion);
    const std::string target = std::string(charset) + std::string(translitSuffix);
    open.conversion = iconv_open(target.c_str(), "UTF-8");
    open.charset = charset;
    return open.conversion;
}

// The whole of text through an open conversion; false on a byte sequence
// the source set does not have.
bool runConversion(iconv_t conversion, std::string_view text, std::string& converted) {
    converted.clear();
    char* in = const_cast<char*>(text.data());  // iconv's interface; it does not write the input
    std::size_t inLeft = text.size();
    char buffer[conversionChunk];
    for (;;) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(conversion, inLeft > 0 ? &in : nullptr, &inLeft, &out, &outLeft);
        converted.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1)) {
            if (inLeft == 0) break;
            continue;
        }
        if (errno != E2BIG) return false;
    }
    // The shift state back to its initial form, for sets that have one.
    char* out = buffer;
    std::size_t outLeft = sizeof buffer;
    if (iconv(conversion, nullptr, nullptr, &out, &outLeft) == static_cast<std::size_t>(-1)) return false;
    converted.append(buffer, static_cast<std::size_t>(out - buffer));
    return true;
}

}  // namespace

bool transliterate(std::string_view utf8, const char* charset, std::string& converted) {
    const ScopedCLocale inCLocale;
    const iconv_t conversion = transliterationTo(charset);
    return conversion != noConversion && runConversion(conversion, utf8, converted);
}

bool isLetter(char32_t character) {
    return cLocale() != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(character), cLocale()) != 0;
}

bool convertToUtf8(std::string_view text, const std::string& charset, std::string& utf8, std::string& error) {
    const iconv_t conversion = iconv_open("UTF-8", charset.c_str());
    if (conversion == noConversion) {
        error = "the character set '" + charset + "' is not known";
        return false;
    }
    const bool done = runConversion(conversion, text, utf8);
    iconv_close(conversion);
    if (!done) error = "not " + charset + " text";
    return done;
}

bool startUtf8Stream(Utf8Stream& stream, const std::string& charset, std::string& error) {
    const iconv_t conversion = iconv_open("UTF-8", charset.c_str());
    if (conversion == noConversion) {
        error = "the character set '" + charset + "' is not known";
        return false;
    }
    stream.conversion = conversion;
    stream.pending.clear();
    return true;
}

bool convertChunk(Utf8Stream& stream, std::string_view chunk, std::string& utf8) {
    stream.pending.append(chunk);
    char* in = stream.pending.data();
    std::size_t inLeft = stream.pending.size();
    char buffer[conversionChunk];
    bool sound = true;
    while (inLeft > 0) {
        char* out = buffer;
        std::size_t outLeft = sizeof buffer;
        const std::size_t result = iconv(static_cast<iconv_t>(stream.conversion), &in, &inLeft, &out, &outLeft);
        utf8.append(buffer, static_cast<std::size_t>(out - buffer));
        if (result != static_cast<std::size_t>(-1) || errno == E2BIG) continue;
        sound = errno == EINVAL;  // EINVAL: a character the next chunk finishes
        break;
    }
    stream.pending.erase(0, stream.pending.size() - inLeft);
    return sound;
}

bool endUtf8Stream(Utf8Stream& stream) {
    if (stream.conversion != nullptr) iconv_close(static_cast<iconv_t>(stream.conversion));
    stream.conversion = nullptr;
    return stream.pending.empty();
}

}  // namespace dirtool
