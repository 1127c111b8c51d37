// SPDX-License-Identifier: GPL-2.0-or-later
// Runs inside the test machine: reads what the console holds, for the
// runner to compare.
//   console_probe font TTY FILE   the font (KDFONTOP get): "W H N\n" and the glyphs
//   console_probe map TTY FILE    the Unicode map (GIO_UNIMAP) as the kernel lists it
//   console_probe screen TTY      the screen (/dev/vcsaN) as hex on one line
//   console_probe hangup TTY      hangs TTY up (TIOCVHANGUP), as the end of a login does
//   console_probe run TTY PIDFILE PROGRAM ARG...
//                                 PROGRAM in a session of its own on TTY, in the
//                                 foreground, as a job-control shell starts it (so
//                                 that a stop signal stops it); its process id in
//                                 PIDFILE; exits with its status, 128 + N for signal N
//   console_probe run-unprivileged UID TTY PIDFILE PROGRAM ARG...
//                                 the same as user UID, with TTY as standard input
//                                 and output but not its controlling terminal
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr unsigned fontCapacity = 512 * 32 * 4;

int openConsole(const char* path) {
    const int fd = open(path, O_RDWR | O_NOCTTY);
    if (fd < 0) std::perror(path);
    return fd;
}

bool writeFile(const char* path, const std::string& header, const void* data, std::size_t length) {
    FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return false;
    std::fputs(header.c_str(), file);
    std::fwrite(data, 1, length, file);
    return std::fclose(file) == 0;
}

int dumpFont(const char* tty, const char* path) {
    const int fd = openConsole(tty);
    if (fd < 0) return 1;
    std::vector<unsigned char> glyphs(fontCapacity);
    console_font_op op{KD_FONT_OP_GET, 0, 32, 32, 512, glyphs.data()};
    if (ioctl(fd, KDFONTOP, &op) != 0) {
        std::perror("KDFONTOP");
        return 1;
    }
    const std::string header =
        std::to_string(op.width) + " " + std::to_string(op.height) + " " + std::to_string(op.charcount) + "\n";
    return writeFile(path, header, glyphs.data(), op.charcount * 32 * ((op.width + 7) / 8)) ? 0 : 1;
}

int dumpMap(const char* tty, const char* path) {
    const int fd = openConsole(tty);
    if (fd < 0) return 1;
    unimapdesc map{0, nullptr};
    if (ioctl(fd, GIO_UNIMAP, &map) != 0 && errno != ENOMEM) {
        std::perror("GIO_UNIMAP");
        return 1;
    }
    std::vector<unipair> pairs(map.entry_ct);
    map.entries = pairs.data();
    if (map.entry_ct != 0 && ioctl(fd, GIO_UNIMAP, &map) != 0) {
        std::perror("GIO_UNIMAP");
        return 1;
    }
    std::string text;
    for (unsigned i = 0; i < map.entry_ct; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "%04X %u\n", pairs[i].unicode, pairs[i].fontpos);
        text += line;
    }
    return writeFile(path, text, nullptr, 0) ? 0 : 1;
}

int dumpScreen(const char* tty) {
    // /dev/ttyN's screen is /dev/vcsaN.
    const char* digits = tty + std::strcspn(tty, "0123456789");
    const std::string path = std::string("/dev/vcsa") + digits;
    const int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::perror(path.c_str());
        return 1;
    }
    std::vector<unsigned char> bytes(4 + 2 * 200 * 100);
    ssize_t length = 0;
    for (;;) {
        const ssize_t got = read(fd, bytes.data() + length, bytes.size() - static_cast<std::size_t>(length));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        length += got;
    }
    for (ssize_t i = 0; i < length; ++i) std::printf("%02x", bytes[static_cast<std::size_t>(i)]);
    std::printf("\n");
    return 0;
}

int hangUp(const char* tty) {
    const int fd = openConsole(tty);
    if (fd < 0) return 1;
    if (ioctl(fd, TIOCVHANGUP) != 0) {
        std::perror("TIOCVHANGUP");
        return 1;
    }
    return 0;
}

void writePid(const char* pidFile, pid_t pid) {
    FILE* file = std::fopen(pidFile, "w");
    if (file != nullptr) {
        std::fprintf(file, "%d\n", static_cast<int>(pid));
        std::fclose(file);
    }
}

int statusOf(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return WEXITSTATUS(status);
}

int runUnprivileged(const char* user, const char* tty, const char* pidFile, char** argv) {
    const auto uid = static_cast<uid_t>(std::strtoul(user, nullptr, 10));
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        setsid();
        const int fd = open(tty, O_RDWR | O_NOCTTY);
        if (fd < 0 || setgid(uid) != 0 || setuid(uid) != 0) _exit(125);
        dup2(fd, 0);
        dup2(fd, 1);
        close(fd);
        execv(argv[0], argv);
        _exit(126);
    }
    writePid(pidFile, child);
    return statusOf(child);
}

int runOnConsole(const char* tty, const char* pidFile, char** argv) {
    if (setsid() < 0) return 125;
    const int fd = open(tty, O_RDWR);
    if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0) return 125;
    const pid_t child = fork();
    if (child < 0) return 125;
    if (child == 0) {
        // A process group of its own, in the foreground: its parent, this
        // one, stays in the session, so the group is not orphaned.
        setpgid(0, 0);
        signal(SIGTTOU, SIG_IGN);
        tcsetpgrp(fd, getpid());
        signal(SIGTTOU, SIG_DFL);
        dup2(fd, 0);
        dup2(fd, 1);
        close(fd);
        execv(argv[0], argv);
        _exit(126);
    }
    setpgid(child, child);
    writePid(pidFile, child);
    return statusOf(child);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "font" && argc == 4) return dumpFont(argv[2], argv[3]);
    if (command == "map" && argc == 4) return dumpMap(argv[2], argv[3]);
    if (command == "screen" && argc == 3) return dumpScreen(argv[2]);
    if (command == "hangup" && argc == 3) return hangUp(argv[2]);
    if (command == "run-unprivileged" && argc >= 6) return runUnprivileged(argv[2], argv[3], argv[4], argv + 5);
    if (command == "run" && argc >= 5) return runOnConsole(argv[2], argv[3], argv + 4);
    std::fprintf(stderr, "usage: console_probe font TTY FILE | map TTY FILE | screen TTY\n");
    return 2;
}
