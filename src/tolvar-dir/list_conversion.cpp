// SPDX-License-Identifier: GPL-2.0-or-later
#include "tolvar-dir/list_conversion.h"

#include <ostream>

#include "platform/cp437.h"
#include "tolvar-dir/codepage.h"
#include "tolvar-dir/csv.h"
#include "tolvar-dir/messages.h"

namespace dirtool {


namespace {

// For a character the code page lacks: how to store it all the same.
std::string missingCharacterFix(char32_t missing, const CommandLine& line) {
    // With --transliterate already on, a character still lacking has no nearest form that could be
    // used, so naming that option again would be no help. The test also fills nearest before the
    // second return reads it.
    std::string nearest;
    if (line.transliterate || !nearestCodePageForm(missing, nearest)) return "--replace-with C stores C in its place";
    return "--transliterate stores \"" + decodeField(nearest) + "\", --replace-with C stores C in its place";
}

// A cut field is judged first: text then holds only the start of what was typed, so a fault or
// length taken from it would describe the fragment and not the field.
std::string fieldFaultText(const EncodedField& field, const FieldShape& shape, bool cut, const CommandLine& line) {
    if (cut) {
        return "more than " + std::to_string(maxFieldBytes) + " bytes, but " + std::to_string(shape.width) +
               " characters fit (--truncate cuts it)";
    }
    switch (field.fault) {
        case FieldFault::badUtf8: return "not UTF-8 text (byte " + hexText(field.badByte) + ")";
        case FieldFault::missingCharacter:
            return characterName(field.missing) + " is not in code page 437 (" +
                   missingCharacterFix(field.missing, line) + ")";
        case FieldFault::tooLong:
            return std::to_string(field.length) + " characters, but " + std::to_string(shape.width) +
                   " fit (--truncate cuts it)";
        case FieldFault::none: break;
    }
    return {};
}

// Called once encodeOne has accepted the field. One field can bring several warnings, one for each
// kind of change, and each counts towards the limit on warnings.
void warnOfChanges(const EncodedField& field, const CommandLine& line, const std::string& where, Messages& messages) {
    if (field.truncated) {
        warning(messages, where,
                "cut to " + std::to_string(field.used) + " characters (--truncate), stored as \"" +
                    decodeField(field.bytes) + "\"");
    }
    if (field.replaced == 1) {
        warning(messages, where,
                characterName(field.firstReplaced) + ", which code page 437 lacks, stored as \"" +
                    utf8Text(platform::cp437ToUnicode[line.replacementByte]) + "\" (--replace-with)");
    } else if (field.replaced > 1) {
        warning(messages, where,
                std::to_string(field.replaced) + " characters that code page 437 lacks stored as \"" +
                    utf8Text(platform::cp437ToUnicode[line.replacementByte]) + "\" (--replace-with), the first " +
                    characterName(field.firstReplaced));
    }
    if (field.transliterated == 1) {
        warning(messages, where,
                characterName(field.firstTransliterated) + ", which code page 437 lacks, stored as \"" +
                    decodeField(field.firstNearestForm) + "\" (--transliterate)");
    } else if (field.transliterated > 1) {
        warning(messages, where,
                std::to_string(field.transliterated) +
                    " characters that code page 437 lacks stored as their nearest forms (--transliterate), the first " +
                    characterName(field.firstTransliterated) + " as \"" + decodeField(field.firstNearestForm) + "\"");
    }
    // Looks at the bytes as stored, not at the text given, so it reports what the record will
    // really hold.
    const std::string controls = controlBytesText(field.bytes);
    if (!controls.empty()) warning(messages, where, "holds " + controls);
}

// The character set that text which is not UTF-8 most likely is in, as
// iconv names it: code page 437 keeps its accented letters at 0x80 to 0xA5,
// Windows-1252 (as spreadsheets save lists in Western Europe) at 0xC0 to 0xFF.
std::string_view likelyEncoding(std::string_view text) {
    // Bytes from 0xA6 to 0xBF count for neither side, and a tie goes to WINDOWS-1252. A lone 0x81
    // gives 1 against 0, so CP437; a lone 0xFC gives 0 against 1, so WINDOWS-1252.
    std::size_t codePageLetters = 0;
    std::size_t windowsLetters = 0;
    for (const char c : text) {
        // Where char is signed, bytes from 0x80 up are negative and would fail both comparisons
        // without this cast.
        const auto byte = static_cast<std::uint8_t>(c);
        if (byte >= 0x80 && byte <= 0xA5) ++codePageLetters;
        if (byte >= 0xC0) ++windowsLetters;
    }
    return codePageLetters > windowsLetters ? "CP437" : "WINDOWS-1252";
}

// Said once a list: the conversion that makes it UTF-8.
void nameEncoding(std::string_view text, Messages& messages) {
    // Arguments of add have no source, and so no file to convert. The guess rests on the first
    // field that gets here, not on the whole list.
    if (messages.encodingNamed || messages.source.empty()) return;
    messages.encodingNamed = true;
    const std::string encoding(likelyEncoding(text));
    const std::string file = messages.source == standardInputName ? std::string("FILE") : messages.source;
    note(messages, "the list is not UTF-8 text; it looks like " + encoding + ", which this converts: iconv -f " +
                       encoding + " -t UTF-8 " + file + " > list-utf8.csv");
}

}  // namespace

bool encodeOne(std::string_view text, bool cut, const FieldShape& shape, const std::string& where,
               const CommandLine& line, Messages& messages, std::string& bytes) {
    const EncodedField field =
        encodeField(text, shape.width, FieldRules{line.truncate, line.replacementByte, line.transliterate});
    // A cut field is refused even when its kept start encodes without a fault. bytes is left as it
    // was on refusal, since it grows only after this test.
    if (cut || field.fault != FieldFault::none) {
        problem(messages, where + ": " + fieldFaultText(field, shape, cut, line));
        // The cut may fall inside a multi-byte character and make sound UTF-8 look bad, so a cut
        // field says nothing about the list's encoding.
        if (!cut && field.fault == FieldFault::badUtf8) nameEncoding(text, messages);
        return false;
    }
    warnOfChanges(field, line, where, messages);
    bytes += field.bytes;
    return true;
}

// records is the count before the new one: at maxRecords - 1 one more still fits, at maxRecords it
// is refused.
bool roomForRecord(std::size_t records, long sourceLine, Messages& messages) {
    if (records < maxRecords) return true;
    problem(messages, "line " + std::to_string(sourceLine) + ": more than " + std::to_string(maxRecords) +
                          " records, the most the search reads");
    return false;
}

// After a problem nothing will be written, so there is no need to.
bool storeRecord(const std::string& bytes, Messages& messages, Replacement& replacement, std::size_t& records) {
    // Counted before anything can return, so records includes those passed over after a problem
    // and one whose write fails.
    ++records;
    // True keeps the reader going, so that later faults in the list are reported in the same run.
    if (messages.problems > 0) return true;
    std::string error;
    if (!writeReplacement(replacement, bytes, error)) {
        // Said directly and not through problem(), because the fault belongs to the file being
        // written and problem() would name the list. Raising problems all the same keeps later
        // calls from writing.
        say(messages.err, replacement.target.shown, error);
        ++messages.problems;
        messages.writeFailed = true;
        return false;
    }
    return true;
}


bool encodeArgumentFields(std::string_view name, std::string_view number, const CommandLine& line,
                          std::string& bytes, std::ostream& err) {
    // Messages keeps a reference to its source, so this string must live as long as messages does.
    const std::string noSource;
    Messages messages{err, noSource};
    bytes.clear();
    // Both fields are encoded before the results are joined, so a bad name does not hide a bad
    // number. On false, bytes may still hold the one field that was sound and must not be used as
    // a record.
    const bool nameSound = encodeOne(name, false, nameShape, "name", line, messages, bytes);
    const bool numberSound = encodeOne(number, false, numberShape, "number", line, messages, bytes);
    return nameSound && numberSound;
}


}  // namespace dirtool
