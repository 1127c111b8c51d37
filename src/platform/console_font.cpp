// SPDX-License-Identifier: GPL-2.0-or-later
#include "platform/console_font.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <zlib.h>

#include "platform/cp437.h"

namespace platform {

static_assert(sizeof(FontMapEntry) == sizeof(unipair), "a map goes to the kernel as it is");

namespace {

constexpr char variableName[] = "TOLVAR_CONSOLE_FONT";
constexpr char variableValue[] = "cp437";
constexpr char messagePrefix[] = "tolvar: TOLVAR_CONSOLE_FONT=cp437: the console's font was left as it is: ";
// The code page 437 screen fonts of the system, by cell height: console-data
// installs them (kbd's own folder on some systems).
constexpr const char* fontFolders[] = {"/usr/share/consolefonts/", "/usr/share/kbd/consolefonts/"};
constexpr const char* fontSuffixes[] = {".psf.gz", ".psf"};
// A font file larger than this is no console font.
constexpr std::size_t largestFontFile = 1U << 20;
constexpr unsigned largestGlyphCount = 512;
constexpr unsigned largestGlyphSide = 32;
constexpr unsigned virtualConsoleMajor = 4;
constexpr unsigned lastVirtualConsole = 63;

constexpr std::uint8_t psf1Magic[2] = {0x36, 0x04};
constexpr std::uint8_t psf1Mode512 = 0x01;
constexpr std::uint8_t psf1ModeHasTable = 0x02;
constexpr std::uint8_t psf1ModeHasSequences = 0x04;
constexpr std::uint16_t psf1Separator = 0xFFFF;
constexpr std::uint16_t psf1SequenceStart = 0xFFFE;
constexpr std::size_t psf1HeaderSize = 4;
constexpr std::uint8_t psf2Magic[4] = {0x72, 0xB5, 0x4A, 0x86};
constexpr std::uint32_t psf2HasTable = 0x01;
constexpr std::size_t psf2HeaderSize = 32;
constexpr std::uint8_t psf2Separator = 0xFF;
constexpr std::uint8_t psf2SequenceStart = 0xFE;

// A font and map as the kernel takes them, in fixed buffers, so that a
// signal handler loads them with nothing but ioctls.
struct PreparedFont {
    std::uint8_t glyphs[kernelFontCapacity];
    console_font_op op;
    // The kernel's font by name (the framebuffer console), in place of glyphs.
    char kernelName[16];
    FontMapEntry* map;
    unsigned short mapCount;
};

struct ConsoleFontState {
    int fd = -1;
    char path[16] = {};            // the console's device, reopened where fd was hung up
    char recoveryPath[4096] = {};  // empty while there is no recovery file
    volatile sig_atomic_t active = 0;   // a run font was loaded and the end has not come
    volatile sig_atomic_t runShown = 0; // the run's font is on the console
    char failure[512] = {};
    std::size_t failureLength = 0;
    volatile sig_atomic_t failureReported = 0;
};

PreparedFont userFont{};
PreparedFont runFont{};
std::vector<FontMapEntry> userMap;
std::vector<FontMapEntry> runMap;
ConsoleFontState state;

unsigned rowBytes(unsigned width) { return (width + 7) / 8; }

std::uint32_t read32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

// Glyphs of charSize bytes each, packed, into the kernel's 32-row layout.
void unpackGlyphs(const std::uint8_t* packed, ConsoleFont& font) {
    const unsigned row = rowBytes(font.width);
    const std::size_t charSize = static_cast<std::size_t>(row) * font.height;
    font.glyphs.assign(static_cast<std::size_t>(font.count) * row * kernelGlyphRows, 0);
    for (unsigned i = 0; i < font.count; ++i) {
        std::memcpy(font.glyphs.data() + static_cast<std::size_t>(i) * row * kernelGlyphRows, packed + i * charSize,
                    charSize);
    }
}

bool readPsf1(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font) {
    const std::uint8_t mode = bytes[2];
    font.width = 8;
    font.height = bytes[3];
    font.count = (mode & psf1Mode512) != 0 ? 512 : 256;
    if (font.height == 0 || font.height > largestGlyphSide) return false;
    const std::size_t glyphBytes = static_cast<std::size_t>(font.count) * font.height;
    if (length - psf1HeaderSize < glyphBytes) return false;
    unpackGlyphs(bytes + psf1HeaderSize, font);
    font.map.clear();
    if ((mode & (psf1ModeHasTable | psf1ModeHasSequences)) == 0) return true;
    std::size_t at = psf1HeaderSize + glyphBytes;
    for (unsigned position = 0; position < font.count; ++position) {
        bool inSequence = false;
        for (;;) {
            if (at + 2 > length) return false;
            const auto unicode = static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
            at += 2;
            if (unicode == psf1Separator) break;
            if (unicode == psf1SequenceStart) inSequence = true;
            if (!inSequence) font.map.push_back({unicode, static_cast<std::uint16_t>(position)});
        }
    }
    return true;
}

bool readPsf2(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font) {
    if (length < psf2HeaderSize) return false;
    const std::uint32_t headerSize = read32(bytes + 8);
    const std::uint32_t flags = read32(bytes + 12);
    const std::uint32_t count = read32(bytes + 16);
    const std::uint32_t charSize = read32(bytes + 20);
    const std::uint32_t height = read32(bytes + 24);
    const std::uint32_t width = read32(bytes + 28);
    if (count == 0 || count > largestGlyphCount || width == 0 || width > largestGlyphSide || height == 0 ||
        height > largestGlyphSide || charSize != rowBytes(width) * height || headerSize < psf2HeaderSize ||
        headerSize > length || length - headerSize < static_cast<std::size_t>(count) * charSize) {
        return false;
    }
    font.width = width;
    font.height = height;
    font.count = count;
    unpackGlyphs(bytes + headerSize, font);
    font.map.clear();
    if ((flags & psf2HasTable) == 0) return true;
    std::size_t at = headerSize + static_cast<std::size_t>(count) * charSize;
    for (unsigned position = 0; position < count; ++position) {
        bool inSequence = false;
        for (;;) {
            if (at >= length) return false;
            if (bytes[at] == psf2Separator) {
                ++at;
                break;
            }
            if (bytes[at] == psf2SequenceStart) {
                inSequence = true;
                ++at;
                continue;
            }
            char32_t codePoint = 0;
            const int used = decodeUtf8(bytes + at, length - at, codePoint);
            if (used <= 0) return false;
            at += static_cast<std::size_t>(used);
            if (!inSequence && codePoint <= 0xFFFF) {
                font.map.push_back({static_cast<std::uint16_t>(codePoint), static_cast<std::uint16_t>(position)});
            }
        }
    }
    return true;
}

// The whole of a file, through zlib, which reads a compressed file and a
// plain one alike; false where it cannot be read or is too large.
bool readFontFile(const char* path, std::vector<std::uint8_t>& bytes) {
    const int fd = open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) return false;
    gzFile file = gzdopen(fd, "rb");
    if (file == nullptr) {
        close(fd);
        return false;
    }
    bytes.assign(largestFontFile + 1, 0);
    const int got = gzread(file, bytes.data(), static_cast<unsigned>(bytes.size()));
    gzclose(file);
    if (got < 0 || static_cast<std::size_t>(got) > largestFontFile) return false;
    bytes.resize(static_cast<std::size_t>(got));
    return true;
}

void keepFailure(const char* why, const char* detail = nullptr) {
    if (state.failureLength != 0) return;
    std::string text = messagePrefix;
    text += why;
    if (detail != nullptr) {
        text += ": ";
        text += detail;
    }
    text += '\n';
    if (text.size() > sizeof state.failure) text.resize(sizeof state.failure);
    std::memcpy(state.failure, text.data(), text.size());
    state.failureLength = text.size();
}

// EPERM says what it takes: without privilege only the font of the run's
// own controlling terminal may be changed.
void keepErrno(const char* why, int error) {
    std::string detail = std::strerror(error);
    if (error == EPERM) detail += " (the console must be the run's controlling terminal)";
    keepFailure(why, detail.c_str());
}

// One ioctl on the console; where the descriptor was hung up, once more on
// the console reopened by its path. Async-signal-safe.
int consoleIoctl(unsigned long request, void* argument) {
    if (ioctl(state.fd, request, argument) == 0) return 0;
    if ((errno != EIO && errno != EBADF) || state.path[0] == '\0') return -1;
    const int fd = open(state.path, O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    state.fd = fd;
    return ioctl(state.fd, request, argument);
}

// Loads a prepared font and its map. Async-signal-safe. The run's font
// stops at a font the console refused, leaving its map as it was; the
// user's own goes on to give back at least the map.
int applyFont(PreparedFont& font) {
    console_font_op op = font.op;
    int result = consoleIoctl(KDFONTOP, &op);
    if (result != 0 && &font == &runFont) return result;
    unimapinit init{};
    if (consoleIoctl(PIO_UNIMAPCLR, &init) != 0) result = -1;
    if (font.mapCount != 0) {
        unimapdesc map{font.mapCount, reinterpret_cast<unipair*>(font.map)};
        if (consoleIoctl(PIO_UNIMAP, &map) != 0) result = -1;
    }
    return result;
}

void prepareGlyphs(PreparedFont& prepared, const ConsoleFont& font) {
    std::memcpy(prepared.glyphs, font.glyphs.data(), font.glyphs.size());
    prepared.op = console_font_op{KD_FONT_OP_SET, 0, font.width, font.height, font.count, prepared.glyphs};
}

void prepareMap(PreparedFont& prepared, std::vector<FontMapEntry>& storage, const std::vector<FontMapEntry>& map) {
    storage = map;
    prepared.map = storage.data();
    prepared.mapCount = static_cast<unsigned short>(storage.size());
}

// The console's font and map as they are now.
bool saveFont(ConsoleFont& font) {
    font.glyphs.assign(kernelFontCapacity, 0);
    console_font_op op{KD_FONT_OP_GET, 0, largestGlyphSide, largestGlyphSide, largestGlyphCount, font.glyphs.data()};
    if (ioctl(state.fd, KDFONTOP, &op) != 0) {
        keepErrno(errno == ENOSPC || errno == EINVAL ? "its font could not be read (larger than 32x32?)"
                                                      : "its font could not be read",
                  errno);
        return false;
    }
    font.width = op.width;
    font.height = op.height;
    font.count = op.charcount;
    font.glyphs.resize(static_cast<std::size_t>(font.count) * rowBytes(font.width) * kernelGlyphRows);
    // The first call gives the count, the second the entries.
    unimapdesc map{0, nullptr};
    if (ioctl(state.fd, GIO_UNIMAP, &map) != 0 && errno != ENOMEM) {
        keepErrno("its Unicode map could not be read", errno);
        return false;
    }
    font.map.assign(map.entry_ct, FontMapEntry{0, 0});
    map.entries = reinterpret_cast<unipair*>(font.map.data());
    if (map.entry_ct != 0 && ioctl(state.fd, GIO_UNIMAP, &map) != 0) {
        keepErrno("its Unicode map could not be read", errno);
        return false;
    }
    font.map.resize(map.entry_ct);
    return true;
}

// The virtual console behind fd: its number, or 0 where fd is none.
int virtualConsoleNumber(int fd) {
    unsigned int device = 0;
    if (ioctl(fd, TIOCGDEV, &device) != 0) {
        struct stat status {};
        if (fstat(fd, &status) != 0) return 0;
        device = static_cast<unsigned int>(status.st_rdev);
    }
    const unsigned minorNumber = minor(device);
    if (major(device) != virtualConsoleMajor || minorNumber == 0 || minorNumber > lastVirtualConsole) return 0;
    return static_cast<int>(minorNumber);
}

bool isTextConsole(int fd) {
    char keyboardType = 0;
    int mode = -1;
    return ioctl(fd, KDGKBTYPE, &keyboardType) == 0 && ioctl(fd, KDGETMODE, &mode) == 0 && mode == KD_TEXT;
}

// A recovery file left by a run that never saw its end: its font and map
// back on the console first, then the file removed. False where it is there
// and cannot be given back (it is kept for the user).
bool giveBackRecoveryFile(const char* path) {
    if (access(path, F_OK) != 0) return true;
    std::vector<std::uint8_t> bytes;
    ConsoleFont font;
    if (!readFontFile(path, bytes) || !readScreenFont(bytes.data(), bytes.size(), font)) {
        keepFailure("a font left by an earlier run could not be read, load it with setfont", path);
        return false;
    }
    PreparedFont& prepared = userFont;
    prepareGlyphs(prepared, font);
    prepareMap(prepared, userMap, font.map);
    if (applyFont(prepared) != 0) {
        keepErrno("a font left by an earlier run could not be loaded", errno);
        return false;
    }
    unlink(path);
    return true;
}

bool makeFolders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string folder = path.substr(0, slash);
        if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

// The saved font as a file the user can load, written whole before it
// takes its name.
bool writeRecoveryFile(const std::string& path, const ConsoleFont& font) {
    if (path.empty() || !makeFolders(path)) return false;
    const std::vector<std::uint8_t> bytes = writeScreenFont(font);
    const std::string temporary = path + ".new";
    unlink(temporary.c_str());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) break;
        done += static_cast<std::size_t>(wrote);
    }
    const bool whole = done == bytes.size() && fsync(fd) == 0;
    close(fd);
    if (!whole || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

// The run's font: the kernel's own of the console's cell size where the
// console has default fonts (the framebuffer console), else a code page 437
// screen font of the system of that size. Loads it; false where none could be.
bool loadRunFont(const ConsoleFont& saved) {
    prepareMap(runFont, runMap, cp437FontMap());
    if (const char* name = kernelFontFor(saved.width, saved.height)) {
        std::strncpy(runFont.kernelName, name, sizeof runFont.kernelName - 1);
        runFont.op = console_font_op{KD_FONT_OP_SET_DEFAULT, 0, 0, 0, 0,
                                     reinterpret_cast<unsigned char*>(runFont.kernelName)};
        state.active = 1;
        state.runShown = 1;
        if (applyFont(runFont) == 0) return true;
        const int error = errno;
        if (error != ENOSYS) {
            (void)applyFont(userFont);
            state.active = 0;
            state.runShown = 0;
            keepErrno("the kernel's font could not be loaded", error);
            return false;
        }
        // The VGA text console has no default fonts: nothing was changed.
        state.active = 0;
        state.runShown = 0;
    }
    if (saved.width != 8) {
        keepFailure("no code page 437 font of the console's cell size");
        return false;
    }
    const std::string name = "default8x" + std::to_string(saved.height);
    std::vector<std::uint8_t> bytes;
    ConsoleFont font;
    bool found = false;
    for (const char* folder : fontFolders) {
        for (const char* suffix : fontSuffixes) {
            const std::string path = folder + name + suffix;
            if (!found && access(path.c_str(), R_OK) == 0) {
                found = true;
                if (!readFontFile(path.c_str(), bytes) || !readScreenFont(bytes.data(), bytes.size(), font) ||
                    font.width != saved.width || font.height != saved.height || !isCp437Font(font)) {
                    keepFailure("no code page 437 font could be read from", path.c_str());
                    return false;
                }
            }
        }
    }
    if (!found) {
        keepFailure("no code page 437 font of the console's cell size is installed (console-data has them)");
        return false;
    }
    prepareGlyphs(runFont, font);
    state.active = 1;
    state.runShown = 1;
    if (applyFont(runFont) == 0) return true;
    const int error = errno;
    (void)applyFont(userFont);
    state.active = 0;
            state.runShown = 0;
    keepErrno("the font could not be loaded", error);
    return false;
}

}  // namespace

bool readScreenFont(const std::uint8_t* bytes, std::size_t length, ConsoleFont& font) {
    if (length >= psf1HeaderSize && bytes[0] == psf1Magic[0] && bytes[1] == psf1Magic[1]) {
        return readPsf1(bytes, length, font);
    }
    if (length >= sizeof psf2Magic && std::memcmp(bytes, psf2Magic, sizeof psf2Magic) == 0) {
        return readPsf2(bytes, length, font);
    }
    return false;
}

std::vector<std::uint8_t> writeScreenFont(const ConsoleFont& font) {
    const unsigned row = rowBytes(font.width);
    const bool version1 = font.width == 8 && (font.count == 256 || font.count == 512);
    std::vector<std::uint8_t> out;
    if (version1) {
        out = {psf1Magic[0], psf1Magic[1],
               static_cast<std::uint8_t>(psf1ModeHasTable | (font.count == 512 ? psf1Mode512 : 0)),
               static_cast<std::uint8_t>(font.height)};
    } else {
        out.assign(psf2Magic, psf2Magic + sizeof psf2Magic);
        for (std::uint32_t field : {0U, static_cast<std::uint32_t>(psf2HeaderSize), psf2HasTable, font.count,
                                    row * font.height, font.height, font.width}) {
            put32(out, field);
        }
    }
    for (unsigned i = 0; i < font.count; ++i) {
        const std::uint8_t* glyph = font.glyphs.data() + static_cast<std::size_t>(i) * row * kernelGlyphRows;
        out.insert(out.end(), glyph, glyph + static_cast<std::size_t>(row) * font.height);
    }
    for (unsigned position = 0; position < font.count; ++position) {
        for (const FontMapEntry& entry : font.map) {
            if (entry.position != position) continue;
            if (version1) {
                out.push_back(static_cast<std::uint8_t>(entry.unicode));
                out.push_back(static_cast<std::uint8_t>(entry.unicode >> 8));
            } else {
                char utf8[4];
                const std::size_t used = encodeUtf8(entry.unicode, utf8);
                out.insert(out.end(), utf8, utf8 + used);
            }
        }
        if (version1) {
            out.push_back(0xFF);
            out.push_back(0xFF);
        } else {
            out.push_back(psf2Separator);
        }
    }
    return out;
}

std::vector<FontMapEntry> cp437FontMap() {
    std::vector<FontMapEntry> map;
    for (unsigned byte = 1; byte < 256; ++byte) {
        map.push_back({static_cast<std::uint16_t>(cp437ToUnicode[byte]), static_cast<std::uint16_t>(byte)});
    }
    return map;
}

bool isCp437Font(const ConsoleFont& font) {
    if (font.count < 256) return false;
    for (unsigned byte = 1; byte < 256; ++byte) {
        bool found = false;
        for (const FontMapEntry& entry : font.map) {
            if (entry.position == byte && entry.unicode == cp437ToUnicode[byte]) found = true;
        }
        if (!found) return false;
    }
    return true;
}

const char* kernelFontFor(unsigned width, unsigned height) {
    if (width == 8 && height == 16) return "VGA8x16";
    if (width == 16 && height == 32) return "TER16x32";
    if (width == 8 && height == 8) return "VGA8x8";
    return nullptr;
}

std::string recoveryFilePath(const char* runtimeDir, const char* home, int vt) {
    if (vt <= 0) return {};
    const std::string name = "/tolvar/console-font-tty" + std::to_string(vt) + ".psf";
    if (runtimeDir != nullptr && runtimeDir[0] == '/') return runtimeDir + name;
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.local/state" + name;
    return {};
}

void loadConsoleFont(int fd) {
    const char* wanted = std::getenv(variableName);
    if (wanted == nullptr || wanted[0] == '\0') return;
    if (std::strcmp(wanted, variableValue) != 0) {
        keepFailure("the only value known is cp437, not", wanted);
        return;
    }
    // Only a virtual console in text mode has a font of its own to change.
    if (fd < 0 || !isTextConsole(fd)) return;
    const int vt = virtualConsoleNumber(fd);
    if (vt == 0) return;
    state.fd = fd;
    const std::string device = "/dev/tty" + std::to_string(vt);
    std::strncpy(state.path, device.c_str(), sizeof state.path - 1);

    const std::string recovery = recoveryFilePath(std::getenv("XDG_RUNTIME_DIR"), std::getenv("HOME"), vt);
    if (recovery.empty()) {
        keepFailure("there is no folder for the file that keeps the font (neither XDG_RUNTIME_DIR nor HOME is set)");
        return;
    }
    if (!giveBackRecoveryFile(recovery.c_str())) return;
    ConsoleFont saved;
    if (!saveFont(saved)) return;
    if (saved.glyphs.size() > kernelFontCapacity) {
        keepFailure("its font is larger than 512 glyphs of 32x32");
        return;
    }
    prepareGlyphs(userFont, saved);
    prepareMap(userFont, userMap, saved.map);
    if (!writeRecoveryFile(recovery, saved)) {
        keepErrno("the file that keeps the font could not be written", errno);
        return;
    }
    std::strncpy(state.recoveryPath, recovery.c_str(), sizeof state.recoveryPath - 1);
    if (!loadRunFont(saved)) {
        unlink(state.recoveryPath);
        state.recoveryPath[0] = '\0';
    }
}

void showUserFont() {
    if (!state.active || !state.runShown) return;
    state.runShown = 0;
    const int savedErrno = errno;
    (void)applyFont(userFont);
    errno = savedErrno;
}

void showRunFont() {
    if (!state.active || state.runShown) return;
    state.runShown = 1;
    const int savedErrno = errno;
    (void)applyFont(runFont);
    errno = savedErrno;
}

void endConsoleFont() {
    showUserFont();
    state.active = 0;
    if (state.recoveryPath[0] != '\0') {
        const int savedErrno = errno;
        unlink(state.recoveryPath);
        errno = savedErrno;
        state.recoveryPath[0] = '\0';
    }
}

void reportConsoleFontFailure() {
    if (state.failureLength == 0 || state.failureReported) return;
    state.failureReported = 1;
    const int savedErrno = errno;
    [[maybe_unused]] const ssize_t ignored = write(2, state.failure, state.failureLength);
    errno = savedErrno;
}

}  // namespace platform
