// SPDX-License-Identifier: GPL-2.0-or-later
// The key decoder against the sequences a terminal engine (libvterm) sends:
// every key it encodes, with every combination of Shift, Ctrl and Alt, in
// normal and application cursor and keypad modes, decodes to the PC key of
// the PC keyboard's table, or to no key where that table has none (or the
// terminal's bytes cannot tell the key), and never to text taken from the
// sequence.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <vterm.h>

#include "platform/keys.h"

namespace {

using platform::DecodedKey;
using platform::DecodeKind;

// What a key must decode to.
enum class Want {
    pcKey,       // exactly one key: charCode (and scanCode where it is given)
    noKey,       // a key press with no PC key (or no press at all): the PC has
                 // no pair for it, or the bytes cannot say
    unmapped,    // a character code page 437 lacks (the editor rings the bell)
    twoEscapes,  // Alt+Esc arrives as ESC ESC, the same bytes as Esc typed twice
};

struct Expected {
    Want want;
    std::uint8_t charCode = 0;
    std::uint8_t scanCode = 0;  // 0: not checked (typed characters carry none)
};

constexpr Expected noKey{Want::noKey};
constexpr Expected pcKey(std::uint8_t charCode, std::uint8_t scanCode = 0) { return {Want::pcKey, charCode, scanCode}; }
constexpr Expected extended(std::uint8_t scanCode) { return {Want::pcKey, 0, scanCode}; }

constexpr int shift = VTERM_MOD_SHIFT;
constexpr int alt = VTERM_MOD_ALT;
constexpr int ctrl = VTERM_MOD_CTRL;

// The PC keyboard's extended keys: plain, Shift, Ctrl, Alt. When several
// modifiers are held the PC reports one: Alt before Ctrl before Shift.
// The scan codes are the PC keyboard's own numbers, written out here, and
// the bytes come from the terminal engine: this table is the independent
// check of the decoder. Never fill it from the decoder's tables or the
// product's scan constants, which would agree with any mistake in them.
struct ExtendedScans {
    int key;  // a VTermKey; VTERM_KEY_FUNCTION gives an int
    const char* name;
    std::uint8_t plain, shifted, control, alternate;
};

constexpr ExtendedScans extendedKeys[] = {
    {VTERM_KEY_UP, "Up", 72, 72, 141, 152},
    {VTERM_KEY_DOWN, "Down", 80, 80, 145, 160},
    {VTERM_KEY_LEFT, "Left", 75, 75, 115, 155},
    {VTERM_KEY_RIGHT, "Right", 77, 77, 116, 157},
    {VTERM_KEY_HOME, "Home", 71, 71, 119, 151},
    {VTERM_KEY_END, "End", 79, 79, 117, 159},
    {VTERM_KEY_PAGEUP, "PgUp", 73, 73, 132, 153},
    {VTERM_KEY_PAGEDOWN, "PgDn", 81, 81, 118, 161},
    {VTERM_KEY_INS, "Ins", 82, 82, 146, 162},
    {VTERM_KEY_DEL, "Del", 83, 83, 147, 163},
    {VTERM_KEY_FUNCTION(1), "F1", 59, 84, 94, 104},
    {VTERM_KEY_FUNCTION(2), "F2", 60, 85, 95, 105},
    {VTERM_KEY_FUNCTION(3), "F3", 61, 86, 96, 106},
    {VTERM_KEY_FUNCTION(4), "F4", 62, 87, 97, 107},
    {VTERM_KEY_FUNCTION(5), "F5", 63, 88, 98, 108},
    {VTERM_KEY_FUNCTION(6), "F6", 64, 89, 99, 109},
    {VTERM_KEY_FUNCTION(7), "F7", 65, 90, 100, 110},
    {VTERM_KEY_FUNCTION(8), "F8", 66, 91, 101, 111},
    {VTERM_KEY_FUNCTION(9), "F9", 67, 92, 102, 112},
    {VTERM_KEY_FUNCTION(10), "F10", 68, 93, 103, 113},
    {VTERM_KEY_FUNCTION(11), "F11", 133, 135, 137, 139},
    {VTERM_KEY_FUNCTION(12), "F12", 134, 136, 138, 140},
};

Expected extendedExpected(const ExtendedScans& k, int mods) {
    if (mods & alt) return extended(k.alternate);
    if (mods & ctrl) return extended(k.control);
    if (mods & shift) return extended(k.shifted);
    return extended(k.plain);
}

// Scan codes of the letter keys: Q to P 16-25, A to L 30-38, Z to M 44-50.
std::uint8_t letterScan(char32_t letter) {
    const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
    const std::uint8_t firsts[] = {16, 30, 44};
    const char32_t lower = letter >= 'A' && letter <= 'Z' ? letter + 32 : letter;
    for (int row = 0; row < 3; ++row) {
        for (int i = 0; rows[row][i] != '\0'; ++i) {
            if (static_cast<char32_t>(rows[row][i]) == lower) return static_cast<std::uint8_t>(firsts[row] + i);
        }
    }
    return 0;
}

bool isLetter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// A typed character with modifiers, as the PC reports it.
Expected characterExpected(char32_t c, int mods) {
    if ((mods & alt) && (mods & ctrl)) {
        // Ctrl+h is the byte 8, Backspace (below): with Alt, ESC 8 is Alt+Backspace.
        if (c == 'h') return extended(0x0E);
        return noKey;
    }
    if (mods & alt) {
        if (isLetter(c)) return extended(letterScan(c));
        // Alt+1 to Alt+9, Alt+0, Alt+-, Alt+=: 120 to 131.
        if (c >= '1' && c <= '9') return extended(static_cast<std::uint8_t>(120 + (c - '1')));
        if (c == '0') return extended(129);
        if (c == '-') return extended(130);
        if (c == '=') return extended(131);
        return noKey;
    }
    if (mods & ctrl) {
        if (isLetter(c)) {
            const auto code = static_cast<std::uint8_t>(c & 0x1F);
            // Ctrl+h arrives as the plain byte 8, which is Backspace on every
            // terminal, as 127 is.
            if (c == 'h') return pcKey(8, 14);
            return pcKey(code);
        }
        switch (c) {
        case ' ':
        case '2': return extended(3);
        case '6':
        case '^': return pcKey(30);
        case '-':
        case '_': return pcKey(31);
        case '[': return pcKey(27);
        case '\\': return pcKey(28);
        case ']': return pcKey(29);
        default: return noKey;
        }
    }
    if (c < 0x80) return pcKey(static_cast<std::uint8_t>(c));
    switch (c) {
    case 0x00FC: return pcKey(0x81);  // u with diaeresis
    case 0x00E9: return pcKey(0x82);  // e with acute
    case 0x00DF: return pcKey(0xE1);  // sharp s
    case 0x00BD: return pcKey(0xAB);  // one half
    default: return {Want::unmapped};
    }
}

struct Modes {
    const char* name;
    const char* setup;  // fed to the terminal to switch its modes
};

constexpr Modes modes[] = {
    {"normal", "\x1b[?1l\x1b>"},
    {"application", "\x1b[?1h\x1b="},
};

struct Engine {
    VTerm* vt;
};

Engine openEngine(const Modes& m) {
    Engine e{vterm_new(25, 80)};
    vterm_set_utf8(e.vt, 1);
    vterm_obtain_state(e.vt);
    vterm_state_reset(vterm_obtain_state(e.vt), 1);
    vterm_input_write(e.vt, m.setup, std::char_traits<char>::length(m.setup));
    return e;
}

std::string takeOutput(Engine& e) {
    std::string bytes(vterm_output_get_buffer_current(e.vt), '\0');
    bytes.resize(vterm_output_read(e.vt, bytes.data(), bytes.size()));
    return bytes;
}

std::string shown(const std::string& bytes) {
    std::string out;
    for (const unsigned char c : bytes) {
        char text[8];
        if (c == 27) {
            out += "\\e";
        } else if (c >= 0x20 && c < 0x7F) {
            out.push_back(static_cast<char>(c));
        } else {
            std::snprintf(text, sizeof text, "\\x%02X", c);
            out += text;
        }
    }
    return out;
}

std::string modsName(int mods) {
    std::string name;
    if (mods & shift) name += "Shift+";
    if (mods & ctrl) name += "Ctrl+";
    if (mods & alt) name += "Alt+";
    return name;
}

// Decodes all of the bytes as the key reader does after its wait: the
// results that are not dropped, and whether every byte was taken.
// The pair of a decoded key, (0, 0) for every other kind.
platform::KeyPair pairOf(const platform::DecodedKey& result) {
    const platform::KeyPair* pair = result.key();
    return pair != nullptr ? *pair : platform::KeyPair{0, 0};
}

std::vector<DecodedKey> decodeAll(const std::string& bytes) {
    std::vector<DecodedKey> keys;
    const platform::DecodeOptions options{};  // the Backspace key sends 127
    std::size_t at = 0;
    while (at < bytes.size()) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.data()) + at;
        DecodedKey key = platform::decodeKey(data, bytes.size() - at, true, options);
        if (key.kind() == DecodeKind::incomplete) key = platform::decodeKey(data, bytes.size() - at, false, options);
        if (key.consumed == 0) break;  // checked below: the bytes are not all taken
        at += key.consumed;
        if (key.kind() != DecodeKind::ignored) keys.push_back(key);
    }
    if (at != bytes.size()) {
        keys.push_back(DecodedKey{0, platform::decoded::Incomplete{}});
    }
    return keys;
}

// A PC key pair as "(char, scan)".
std::string pairText(int charCode, int scanCode) {
    return std::string("(").append(std::to_string(charCode)).append(", ").append(std::to_string(scanCode)).append(")");
}

std::string keyText(const DecodedKey& key) {
    if (key.kind() == DecodeKind::unmapped) return "unmapped";
    if (key.kind() == DecodeKind::unknown) return "no PC key";
    if (key.kind() == DecodeKind::incomplete) return "bytes left over";
    return pairText(pairOf(key).charCode, pairOf(key).scanCode);
}

bool matches(const DecodedKey& key, const Expected& e) {
    if (key.kind() != DecodeKind::key) return false;
    if (pairOf(key).charCode != e.charCode) return false;
    return e.scanCode == 0 || pairOf(key).scanCode == e.scanCode;
}

// Empty when the bytes decode as expected, else what went wrong.
std::string verdict(const std::string& bytes, const Expected& e) {
    const std::vector<DecodedKey> keys = decodeAll(bytes);
    std::string got;
    for (const DecodedKey& key : keys) got += keyText(key) + " ";
    bool ok = false;
    switch (e.want) {
    case Want::pcKey: ok = keys.size() == 1 && matches(keys[0], e); break;
    case Want::noKey:
        ok = keys.empty() || (keys.size() == 1 && keys[0].kind() == DecodeKind::unknown);
        break;
    case Want::unmapped: ok = keys.size() == 1 && keys[0].kind() == DecodeKind::unmapped; break;
    case Want::twoEscapes:
        ok = keys.size() == 2 && matches(keys[0], pcKey(27, 1)) && matches(keys[1], pcKey(27, 1));
        break;
    }
    if (ok) return "";
    std::string wanted = e.want == Want::noKey      ? "no key"
                         : e.want == Want::unmapped ? "unmapped"
                         : e.want == Want::twoEscapes ? "Esc twice"
                             : pairText(e.charCode, e.scanCode);
    return shown(bytes) + " gave " + (got.empty() ? "nothing" : got) + "instead of " + wanted;
}

const char* literalName(VTermKey key) {
    switch (key) {
    case VTERM_KEY_ENTER: return "Enter";
    case VTERM_KEY_TAB: return "Tab";
    case VTERM_KEY_BACKSPACE: return "Backspace";
    default: return "Esc";
    }
}

// Enter, Tab, Backspace and Escape as the PC reports them with modifiers.
Expected literalExpected(VTermKey key, int mods) {
    switch (key) {
    case VTERM_KEY_ENTER:
        if (mods & alt) return extended(0x1C);    // Alt+Enter, Alt winning as on the PC
        if (mods & ctrl) return pcKey(10, 28);    // Ctrl+Enter: line feed
        return pcKey(13, 28);
    case VTERM_KEY_TAB:
        if (mods & alt) return extended(0xA5);    // Alt+Tab
        if (mods & ctrl) return noKey;            // Ctrl+Tab: no pair here
        if (mods & shift) return extended(15);
        return pcKey(9, 15);
    case VTERM_KEY_BACKSPACE:
        if (mods & alt) return extended(0x0E);    // Alt+Backspace
        if (mods & ctrl) return pcKey(127, 14);
        return pcKey(8, 14);
    default:  // VTERM_KEY_ESCAPE
        // Alt alone: ESC ESC. With Shift or Ctrl too the engine sends
        // CSI 27;m u, which is Alt+Esc, an enhanced keyboard's key only.
        if (mods == alt) return {Want::twoEscapes};
        if (mods & alt) return noKey;
        if (mods & ctrl) return noKey;            // Ctrl+Esc: no pair
        return pcKey(27, 1);
    }
}

struct KeypadKey {
    VTermKey key;
    char32_t character;
};

constexpr KeypadKey keypadKeys[] = {
    {VTERM_KEY_KP_0, '0'},     {VTERM_KEY_KP_1, '1'},      {VTERM_KEY_KP_2, '2'},     {VTERM_KEY_KP_3, '3'},
    {VTERM_KEY_KP_4, '4'},     {VTERM_KEY_KP_5, '5'},      {VTERM_KEY_KP_6, '6'},     {VTERM_KEY_KP_7, '7'},
    {VTERM_KEY_KP_8, '8'},     {VTERM_KEY_KP_9, '9'},      {VTERM_KEY_KP_MULT, '*'},  {VTERM_KEY_KP_PLUS, '+'},
    {VTERM_KEY_KP_COMMA, ','}, {VTERM_KEY_KP_MINUS, '-'},  {VTERM_KEY_KP_PERIOD, '.'}, {VTERM_KEY_KP_DIVIDE, '/'},
    {VTERM_KEY_KP_EQUAL, '='}, {VTERM_KEY_KP_ENTER, '\r'},
};

// A keypad key: with no modifier its character (Enter for the Enter key).
// Modified, it comes as the main keyboard's character in normal keypad mode,
// and as CSI 1;m with the keypad's final byte in application mode, a form no
// PC key has.
Expected keypadExpected(const KeypadKey& k, bool application, int mods) {
    if (k.character == '\r') {
        if (application) return mods == 0 ? pcKey(13, 28) : noKey;
        // libvterm 0.1.4 sends LF (10) for the keypad's Enter in numeric
        // keypad mode, where VT100 and xterm send CR: the bytes are
        // Ctrl+J, and modified they are CSI 10;m u, the code of no key.
        return mods == 0 ? pcKey(10) : noKey;
    }
    if (mods == 0) return pcKey(static_cast<std::uint8_t>(k.character));
    if (application) return noKey;
    return characterExpected(k.character, mods);
}

std::vector<char32_t> typedCharacters() {
    std::vector<char32_t> characters;
    for (char32_t c = 0x20; c < 0x7F; ++c) characters.push_back(c);
    for (const char32_t c : {0x00FC, 0x00E9, 0x00DF, 0x00BD, 0x20AC}) characters.push_back(c);
    return characters;
}

TEST(KeysFromTerminalEngine, EveryKeyWithEveryModifierDecodesToItsPcKey) {
    for (const Modes& m : modes) {
        SCOPED_TRACE(m.name);
        Engine engine = openEngine(m);
        const bool application = m.name[0] == 'a';
        for (int mods = 0; mods <= (shift | alt | ctrl); ++mods) {
            const auto mod = static_cast<VTermModifier>(mods);
            for (const ExtendedScans& k : extendedKeys) {
                vterm_keyboard_key(engine.vt, static_cast<VTermKey>(k.key), mod);
                EXPECT_EQ(verdict(takeOutput(engine), extendedExpected(k, mods)), "") << modsName(mods) << k.name;
            }
            for (const VTermKey key : {VTERM_KEY_ENTER, VTERM_KEY_TAB, VTERM_KEY_BACKSPACE, VTERM_KEY_ESCAPE}) {
                vterm_keyboard_key(engine.vt, key, mod);
                EXPECT_EQ(verdict(takeOutput(engine), literalExpected(key, mods)), "")
                    << modsName(mods) << literalName(key);
            }
            for (const KeypadKey& k : keypadKeys) {
                vterm_keyboard_key(engine.vt, k.key, mod);
                EXPECT_EQ(verdict(takeOutput(engine), keypadExpected(k, application, mods)), "")
                    << modsName(mods) << "keypad " << shown(std::string(1, static_cast<char>(k.character)));
            }
            for (const char32_t c : typedCharacters()) {
                vterm_keyboard_unichar(engine.vt, c, mod);
                EXPECT_EQ(verdict(takeOutput(engine), characterExpected(c, mods)), "")
                    << modsName(mods) << "U+" << std::hex << static_cast<unsigned>(c);
            }
        }
        vterm_free(engine.vt);
    }
}

}  // namespace
