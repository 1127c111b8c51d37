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

#include "platform/cp437.h"
#include "platform/psf.h"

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
constexpr unsigned virtualConsoleMajor = 4;
constexpr unsigned lastVirtualConsole = 63;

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
